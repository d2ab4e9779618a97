#include "ui/element/measured_list.h"

#include <algorithm>
#include <span>
#include <unordered_map>
#include <vector>

#include "ui/element/row_heights.h"

namespace ui {

// What the list has measured of its rows, and at which width.
struct MeasuredList::Measurements {
    float width = 0;
    RowHeights heights;
    // The key of each row when the rows were last counted, for a list with keys.
    std::vector<uint64_t> keys;
};

namespace {

// The rows now `count`: measurements of rows whose key is still there move to its new index;
// without keys, the splices told move them, as long as they add up to `count` rows.
void recount(MeasuredList::Measurements& measured, size_t count,
             const std::function<uint64_t(size_t)>& key, const std::vector<RowSplice>& splices) {
    RowHeights next(count, measured.heights.estimate());
    if (!key) {
        RowHeights spliced = measured.heights;
        const bool moved = std::ranges::all_of(splices, [&](const RowSplice& splice) {
            return spliced.splice(splice.at, splice.removed, splice.inserted);
        });
        measured.heights = moved && spliced.count() == count ? std::move(spliced) : next;
        return;
    }
    std::unordered_map<uint64_t, float> by_key;
    for (size_t row = 0; row < measured.keys.size() && row < measured.heights.count(); ++row) {
        if (auto height = measured.heights.measured(row)) by_key.emplace(measured.keys[row], *height);
    }
    measured.keys.resize(count);
    for (size_t row = 0; row < count; ++row) {
        measured.keys[row] = key(row);
        if (auto found = by_key.find(measured.keys[row]); found != by_key.end()) {
            next.set(row, found->second);
        }
    }
    measured.heights = next;
}

// Builds and lays out row `index` alone at `width`; none when the list answers no row.
std::optional<std::pair<AnyElement, float>> build_row(const RenderRows& render, size_t index,
                                                      float width, Window& window, App& app) {
    std::vector<AnyElement> built = render(index, index + 1, window, app);
    if (built.empty()) return std::nullopt;
    AnyElement row = std::move(built.front());
    const float height = detail::lay_out_row(row, width, std::nullopt, window, app);
    return std::pair{std::move(row), height};
}

}  // namespace

MeasuredList::MeasuredList(ElementId id, size_t count, RenderRows render)
    : id_(std::move(id)), count_(count), render_(std::move(render)) {
    // The rows' box spans the list's width, as rows of a column do.
    style_.flex_direction = FlexDirection::Column;
    style_.overflow_y = Overflow::Scroll;
}

MeasuredList measured_list(ElementId id, size_t count, RenderRows render) {
    return MeasuredList(std::move(id), count, std::move(render));
}

std::pair<LayoutId, MeasuredList::RequestLayoutState> MeasuredList::request_layout(Window& window,
                                                                                   App&) {
    const std::vector<RowSplice> splices =
        handle_ ? handle_->take_splices() : std::vector<RowSplice>{};
    auto measurements = window.with_element_state<std::shared_ptr<Measurements>>(
        window.global_element_id(), [&](std::optional<std::shared_ptr<Measurements>> kept) {
            auto shared = kept.value_or(std::make_shared<Measurements>());
            const bool keyed_anew = row_key_ && shared->keys.size() != count_;
            // Without keys, a splice that leaves the count alone still forgets the rows it
            // replaced, whose content changed.
            const bool spliced = !row_key_ && !splices.empty();
            if (shared->heights.count() != count_ || keyed_anew || spliced) {
                recount(*shared, count_, row_key_, splices);
            }
            return std::pair{shared, shared};
        });
    Style rows_style;
    rows_style.flex_shrink = 0;
    const auto height = static_cast<float>(measurements->heights.total());
    const LayoutId rows = window.request_measured_layout(
        rows_style, [height](KnownDimensions known, AvailableSpace, AvailableSpace) {
            return Size{known.width.value_or(0), known.height.value_or(height)};
        });
    const LayoutId outer = window.request_layout(style_, std::span<const LayoutId>(&rows, 1));
    return {outer, {.outer = outer, .rows = rows, .measurements = std::move(measurements)}};
}

MeasuredList::PrepaintState MeasuredList::prepaint(Bounds bounds, RequestLayoutState& layout,
                                                   Window& window, App& app) {
    PrepaintState state;
    ListScrollHandle handle = detail::list_scroll_handle(handle_, window);
    state.scroll = handle.scroll();
    const Size content = window.layout_content_size(layout.outer);
    state.scroll.set_viewport(bounds, {0, content.height - bounds.size.height});
    if (style_.display == Display::None || style_.visibility == Visibility::Hidden) return state;

    const Bounds rows = window.layout_bounds(layout.rows);
    Measurements& measured = *layout.measurements;
    RowHeights& heights = measured.heights;
    const double total_before = heights.total();
    window.with_text_style(style_.text, [&] {
        // Rows wrap anew at another width; their mean stays the best guess until remeasured.
        if (rows.size.width != measured.width) {
            measured.width = rows.size.width;
            heights = RowHeights(count_, heights.estimate());
        }
        // The first row gives the first estimate.
        if (count_ > 0 && heights.measured_count() == 0) {
            if (auto first = build_row(render_, 0, rows.size.width, window, app)) {
                heights.set(0, first->second);
            }
        }
    });
    const std::optional<RowRequest> revealing = handle.pending_row();
    handle.reveal_pending_row(
        detail::inside_padding(bounds, rows, content.height), count_,
        [&](size_t index) { return rows.top() + static_cast<float>(heights.top(index)); },
        [&](size_t index) { return heights.height(index); });
    state.hitbox = window.insert_hitbox(bounds);

    // Rows outside the window's clip are out of view too, as in a list scrolled by its parent.
    const Bounds seen = bounds.intersect(window.content_mask().bounds);
    const double origin = static_cast<double>(rows.top()) + state.scroll.offset().y;
    // The first row drawn, and where: measuring may move it, and the view follows it.
    std::optional<std::pair<size_t, double>> anchor;
    if (count_ > 0 && !seen.is_empty()) {
        size_t index = heights.row_at(seen.top() - origin);
        double top = origin + heights.top(index);
        anchor.emplace(index, top);
        // Rows of no height never fill the view: a pixel's worth of them is plenty.
        const auto most = static_cast<size_t>(seen.size.height) + 1;
        window.with_text_style(style_.text, [&] {
            window.with_content_mask({bounds}, [&] {
                while (index < count_ && top < seen.bottom() && state.rows.size() < most) {
                    auto row = build_row(render_, index, rows.size.width, window, app);
                    if (!row) break;
                    heights.set(index, row->second);
                    detail::prepaint_row(row->first, {rows.left(), static_cast<float>(top)}, window,
                                         app);
                    state.rows.push_back(std::move(row->first));
                    top += row->second;
                    ++index;
                }
            });
        });
    }
    if (const double total = heights.total(); total != total_before) {
        const double grown = total - total_before;
        state.scroll.set_viewport(
            bounds, {0, static_cast<float>(content.height + grown) - bounds.size.height});
        // Rows above that changed their estimate must not move what is in view.
        if (anchor) {
            const double moved = origin + heights.top(anchor->first) - anchor->second;
            const Point offset = state.scroll.offset();
            state.scroll.set_offset({offset.x, static_cast<float>(offset.y - moved)});
        }
        // A row revealed by estimates is revealed again by what was measured on the way.
        if (revealing) handle.scroll_to_row(revealing->index, revealing->strategy);
        window.refresh();
    }
    return state;
}

void MeasuredList::paint(Bounds bounds, RequestLayoutState&, PrepaintState& state, Window& window,
                         App& app) {
    detail::paint_list(bounds, state, style_.text, window, app);
}

}  // namespace ui
