// ElementLayout: what the document element keeps between frames, owned by the view and shared
// with each frame's element: the prepared and shaped columns, the take-stack panels, the column
// geometry, the advance cache and the spelling state. Main thread; one pass at a time uses it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "penloft/canvas/document/element/column_spelling.h"
#include "penloft/canvas/document/element/shaped_column.h"
#include "penloft/canvas/palette.h"
#include "penloft/canvas/prepared_column.h"

namespace penloft::canvas {

// What the prepared columns were prepared for; texts compare by identity.
struct LayoutKey {
    std::optional<core::Ulid> previewed_alternative;
    ElementStyle style;
    std::shared_ptr<const shared::DocumentText> main;
    std::shared_ptr<const shared::DocumentText> second;
};

struct StackPanelLayout {
    std::vector<ShapeKey> keys;
    ExactShapes exact;
    std::shared_ptr<const PlacedBlocks> placed;
    std::shared_ptr<const BlockPieces> source;
    float top = 0;
    float content_top = 0;
    float height = 0;
};

struct ElementLayout {
    std::optional<LayoutKey> key;
    ReuseMap main_reuse;
    ReuseMap second_reuse;
    std::optional<ElementStyle> stack_style;
    AdvanceCache advance_cache;
    std::vector<std::shared_ptr<const PreparedColumn>> stack_columns;
    std::vector<std::shared_ptr<const shared::DocumentText>> stack_sources;
    ShapedColumn main;
    std::vector<StackPanelLayout> stack_panels;
    std::optional<ShapedColumn> second;
    float band_width = 0;
    float column_width = 0;
    float column_margin = 0;
    SpellingState spell_state;
    std::shared_ptr<const PreparedColumn> main_prepared;
    std::shared_ptr<const PreparedColumn> second_prepared;
    std::shared_ptr<const PreparedColumn> main_shaped_from;
    std::shared_ptr<const PreparedColumn> second_shaped_from;
    float shaped_width = 0;
    uint64_t prepared_total = 0;
    uint64_t shaped_total = 0;
    // The height the element can scroll through, as last measured.
    float content_height = 0;

    // Places both columns, aligning the nodes shown in both.
    void place_columns();
};

}  // namespace penloft::canvas
