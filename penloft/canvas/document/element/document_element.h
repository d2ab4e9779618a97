// DocumentElement: the element that lays out and paints a document view's columns (the main
// column, an optional second column and an optional take stack). The view's render makes one
// every frame and fills its inputs; everything that outlives the frame lives in the shared cells
// it is given (the layout, the frame geometry, the shape cache, the last width, the reveal
// requests). It follows the framework's element protocol: request_layout prepares the columns
// and asks for a measured layout whose measure shapes them, prepaint computes and publishes the
// frame's geometry, paint draws it. Offsets are UTF-8 bytes into a column's text. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "penloft/canvas/document/element/column_spelling.h"
#include "penloft/canvas/document/element/element_layout.h"
#include "penloft/canvas/document/element/frame_geometry.h"
#include "penloft/canvas/palette.h"
#include "penloft/canvas/peer_caret.h"
#include "ui/element/element.h"
#include "ui/element/hitbox.h"
#include "ui/element/input_handler.h"
#include "ui/element/scroll_handle.h"
#include "ui/input/focus.h"

namespace penloft::canvas {

inline constexpr const char* kDocumentElementId = "penloft-document";

struct CaretPlace {
    uint64_t offset = 0;
    // An offset at a wrap belongs to the next visual line.
    bool at_line_start = false;
};

using ByteRange = std::pair<uint64_t, uint64_t>;

struct StackPanel {
    core::Ulid take_id;
    std::optional<std::string> label;
    std::shared_ptr<const shared::DocumentText> shown;
    // The take in use.
    bool current = false;
};

struct TakeStack {
    core::Ulid alternative;
    // The choice point's range in the main text.
    std::optional<ByteRange> anchor;
    std::vector<StackPanel> panels;
};

struct TypingWord {
    ColumnKind column = ColumnKind::Main;
    uint64_t start = 0;
    uint64_t end = 0;
};

struct Highlight {
    ByteRange range;
    ui::Hsla fill;
};

// One-shot requests to scroll something into view, served by the next prepaint.
struct RevealRequests {
    bool caret = false;
    std::optional<core::Ulid> node;
    // A character index in the main text.
    std::optional<uint64_t> offset;
    bool match = false;
};

// Where a pointer fell: its column, that column's blocks and the point in its coordinates.
struct ColumnHit {
    Column column;
    std::shared_ptr<const PlacedBlocks> placed;
    ui::Point point;
};

// What the element tells the view; each may be left empty.
struct ElementCallbacks {
    // After the frame: the view should draw again (the stack moved, a scroll changed).
    std::function<void(ui::App&)> redraw;
    // After the frame: texts wait for the checker, or blocks have no fresh answer.
    std::function<void(AnswerQueue, ui::App&)> spelling_follow_up;
    // A press over the element: where it fell and the offset under it, if any.
    std::function<void(const ColumnHit&, std::optional<uint64_t>, const ui::InputEvent&, ui::Window&,
                       ui::App&)>
        pointer_down;
};

class DocumentElement {
public:
    using RequestLayoutState = std::shared_ptr<ElementLayout>;
    using PrepaintState = ui::Hitbox;

    // Inputs, filled by the view every frame.
    std::optional<core::Ulid> previewed_alternative;
    Column caret_column;
    std::optional<CaretPlace> caret;
    std::optional<CaretPlace> other_caret;
    std::optional<ByteRange> selection;
    std::optional<TakeStack> stack;
    std::optional<size_t> current_match;
    std::vector<PeerCaret> anchors;
    // Byte offsets in the main text whose blocks stay shaped exactly.
    std::vector<uint64_t> comment_offsets;
    ElementStyle style;
    std::shared_ptr<const shared::DocumentText> shown;
    std::shared_ptr<const shared::DocumentText> second;
    core::Ulid second_id;
    std::vector<ByteRange> find_matches;
    std::vector<Highlight> highlights;
    std::optional<std::pair<core::Ulid, std::string>> hover_label;
    std::optional<std::pair<core::Ulid, float>> flash;
    std::optional<core::Ulid> caret_span;
    std::optional<TypingWord> typing_word;
    std::optional<ByteRange> marked_range;
    std::shared_ptr<const WordChecker> checker;
    std::shared_ptr<SpellingAnswers> spelling_cache;
    std::optional<ui::FocusHandle> focus;
    std::shared_ptr<ui::InputHandler> input_handler;
    // 0 no caret, 1 full colour, any other dimmed.
    uint8_t caret_style = 1;
    uint8_t pointer_mode = 0;
    float bottom_inset = 0;
    float end_inset = 0;
    ElementCallbacks callbacks;

    // Shared cells that outlive the frame.
    ui::ScrollHandle scroll;
    std::shared_ptr<FrameGeometry> frame = std::make_shared<FrameGeometry>();
    std::shared_ptr<ElementLayout> layout = std::make_shared<ElementLayout>();
    std::shared_ptr<ShapeCache> shape_cache = std::make_shared<ShapeCache>();
    std::shared_ptr<std::optional<float>> last_width = std::make_shared<std::optional<float>>();
    std::shared_ptr<RevealRequests> reveal = std::make_shared<RevealRequests>();

    std::optional<ui::ElementId> id() const { return ui::ElementId(kDocumentElementId); }

    std::pair<ui::LayoutId, RequestLayoutState> request_layout(ui::Window& window, ui::App& app);
    PrepaintState prepaint(ui::Bounds bounds, RequestLayoutState& layout_state, ui::Window& window,
                           ui::App& app);
    void paint(ui::Bounds bounds, RequestLayoutState& layout_state, PrepaintState& hitbox,
               ui::Window& window, ui::App& app);

    // Sorted block indices of the main (or second) column that stay exact wherever it scrolls.
    std::vector<size_t> pinned_blocks(ColumnKind column) const;

    // The column under `point` (window coordinates) in a frame.
    static ColumnHit column_at_point(const FrameGeometry& frame, ui::Point point);
    // Rectangles of per-block ranges over blocks first .. last − 1 (clamped), skipping ranges
    // that overlap `excluded` (document offsets), moved by `origin`.
    static void range_rects(std::vector<ui::Bounds>& out, std::span<const BlockLayout> blocks,
                            std::span<const std::optional<SharedRanges>> ranges, size_t first,
                            size_t last, std::optional<ByteRange> excluded, ui::Point origin);
    // A bar 14 px left of the column beside each block holding text of `node`'s spans.
    static void margin_bar(std::vector<ui::Bounds>& out, std::span<const BlockLayout> blocks,
                           std::span<const shared::AlternativeRegion> spans, const core::Ulid& node,
                           ui::Point origin);
    // Scrolls the least that shows [top, top + height) with `margin` around it; answers whether
    // the offset moved.
    bool scroll_into_view(float top, float height, const FrameGeometry& frame, float margin,
                          float content_height);
};

// The half-open range of blocks whose extent meets [top, bottom] (column coordinates).
std::pair<size_t, size_t> visible_blocks(std::span<const BlockLayout> blocks, float top, float bottom);

}  // namespace penloft::canvas
