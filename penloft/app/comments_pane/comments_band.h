// The comments band: comment entries beside the document, each a little above the line that holds
// its anchor, pushed down when the entry above would overlap it. The framework lays the entries
// out; the band moves each one vertically in its prepaint, and an entry whose anchor finds no line
// is neither prepainted nor painted that frame. Built afresh every frame. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "penloft/canvas/document/document_view.h"
#include "ui/element/element.h"
#include "ui/element/styled.h"

namespace penloft::app::comments_pane {

struct BandEntry {
    // A character offset in the document's text, as the view's caret offsets count.
    uint64_t anchor = 0;
    ui::AnyElement element;
};

// The window y of the top of the line holding an offset; none before the view has lines.
using LineTop = std::function<std::optional<float>(uint64_t anchor, const ui::App& app)>;

// How far above its anchor's line an entry stands.
inline constexpr float kBandLift = 6;

class CommentsBand : public ui::Styled<CommentsBand> {
public:
    using RequestLayoutState = std::vector<ui::LayoutId>;
    // Per entry, whether it was placed.
    using PrepaintState = std::vector<bool>;

    // `entries` in ascending anchor order, which the band relies on and never checks.
    CommentsBand(std::vector<BandEntry> entries, LineTop line_top)
        : entries_(std::move(entries)), line_top_(std::move(line_top)) {}

    ui::Style& style() { return style_; }

    std::pair<ui::LayoutId, RequestLayoutState> request_layout(ui::Window& window, ui::App& app);
    PrepaintState prepaint(ui::Bounds bounds, RequestLayoutState& nodes, ui::Window& window,
                           ui::App& app);
    void paint(ui::Bounds bounds, RequestLayoutState& nodes, PrepaintState& shown,
               ui::Window& window, ui::App& app);

private:
    ui::Style style_;
    std::vector<BandEntry> entries_;
    LineTop line_top_;
};

// The band over the window's document view: anchors are placed by the view's latest layout.
// The view must not be in its own update while the band prepaints.
CommentsBand comments_band(std::vector<BandEntry> entries,
                           const ui::Entity<canvas::document::DocumentView>& view);

}  // namespace penloft::app::comments_pane
