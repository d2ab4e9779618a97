/*
 * Places a column of entries beside the document in the three steps of a frame. The layout step
 * hands its node ids to prepaint, which works out each entry's height on the page and hands one
 * flag per entry to paint. An entry without a flag must not be painted, since it was never
 * prepainted.
 */
#include "penloft/app/comments_pane/comments_band.h"

#include <utility>

namespace penloft::app::comments_pane {

std::pair<ui::LayoutId, CommentsBand::RequestLayoutState> CommentsBand::request_layout(
    ui::Window& window, ui::App& app) {
    std::vector<ui::LayoutId> nodes;
    nodes.reserve(entries_.size());
    for (BandEntry& entry : entries_) nodes.push_back(entry.element.request_layout(window, app));
    // The braces evaluate left to right, so the window reads the ids before they are moved into
    // the state.
    return {window.request_layout(style_, nodes), std::move(nodes)};
}

CommentsBand::PrepaintState CommentsBand::prepaint(ui::Bounds bounds, RequestLayoutState& nodes,
                                                   ui::Window& window, ui::App& app) {
    // Every anchor is asked before anything moves.
    std::vector<std::optional<float>> tops;
    tops.reserve(entries_.size());
    for (const BandEntry& entry : entries_) tops.push_back(line_top_(entry.anchor, app));

    PrepaintState shown(entries_.size(), false);
    // The mask clips entries that are pushed or scrolled past the band's edges.
    window.with_content_mask(ui::ContentMask{bounds}, [&] {
        std::optional<float> previous_bottom;
        const size_t count = std::min({entries_.size(), nodes.size(), tops.size()});
        for (size_t i = 0; i < count; ++i) {
            // An entry without a line leaves previous_bottom as it was, so it takes up no room.
            if (!tops[i]) continue;
            float target = *tops[i] - kBandLift;
            // Take line tops 100 and 110 and entries 40 high: the first stands at 94 and ends at
            // 134, so the second moves from 104 down to 134. This works only with anchors in
            // ascending order.
            if (previous_bottom && *previous_bottom > target) target = *previous_bottom;
            const ui::Bounds laid = window.layout_bounds(nodes[i]);
            const float shift = target - laid.origin.y;
            if (shift == 0) {
                entries_[i].element.prepaint(window, app);
            } else {
                window.with_element_offset(ui::Point{0, shift},
                                           [&] { entries_[i].element.prepaint(window, app); });
            }
            previous_bottom = target + laid.size.height;
            shown[i] = true;
        }
    });
    return shown;
}

void CommentsBand::paint(ui::Bounds bounds, RequestLayoutState&, PrepaintState& shown,
                         ui::Window& window, ui::App& app) {
    window.with_content_mask(ui::ContentMask{bounds}, [&] {
        for (size_t i = 0; i < entries_.size() && i < shown.size(); ++i) {
            if (shown[i]) entries_[i].element.paint(window, app);
        }
    });
}

CommentsBand comments_band(std::vector<BandEntry> entries,
                           const ui::Entity<canvas::document::DocumentView>& view) {
    // The lambda holds its own copy of the entity handle, so it does not depend on the caller's
    // reference.
    return CommentsBand(std::move(entries),
                        [view](uint64_t anchor, const ui::App& app) -> std::optional<float> {
                            return view.read(app).comment_hook(anchor);
                        });
}

}  // namespace penloft::app::comments_pane
