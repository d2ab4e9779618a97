/*
 * Sizes a list as one measured box as tall as all its rows, then draws the few rows in view at
 * positions worked out from the scroll offset. request_layout must come first, since prepaint
 * reads the layout ids and the row height it returns; prepaint picks the range of rows and
 * prepaints them, and paint draws what prepaint left in its state. With row keys, a KeptRows held
 * in the window's element state links the frames: draw_row takes entries out of it during
 * prepaint, and paint empties it and puts this frame's rows in.
 */
#include "ui/element/uniform_list.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <unordered_map>

namespace ui {

namespace detail {

// The rows a list drew in the last frame that it may draw again, by key, at the width they
// were laid out at, with what drawing each left and where.
struct KeptRows {
    struct Row {
        AnyElement element;
        LaidOutTree layout;
        std::shared_ptr<DrawRecord> drawn;
        Point at;
    };
    float width = 0;
    std::unordered_map<std::string, Row> rows;
};

}  // namespace detail

namespace {

// A row number bounded to [0, count]; in double, since a long list's offsets are large.
size_t clamp_row(double row, size_t count) {
    // Written as not greater than zero so that NaN lands on 0 too, before the cast to an unsigned
    // type.
    if (!(row > 0)) return 0;
    return static_cast<size_t>(std::min(row, static_cast<double>(count)));
}

}  // namespace

UniformList::UniformList(ElementId id, size_t count, RenderRows render)
    : id_(std::move(id)), count_(count), render_(std::move(render)) {
    // The rows' box spans the list's width, as rows of a column do.
    style_.flex_direction = FlexDirection::Column;
    style_.overflow_y = Overflow::Scroll;
}

UniformList uniform_list(ElementId id, size_t count, RenderRows render) {
    return UniformList(std::move(id), count, std::move(render));
}

Size UniformList::measure_first_row(Window& window, App& app) {
    // Built for its size only and then dropped; if row 0 is in view, prepaint gets it separately.
    std::vector<AnyElement> first = render_(0, 1, window, app);
    if (first.empty()) return {};
    const LayoutId layout = first.front().request_layout(window, app);
    window.compute_layout(layout, AvailableSpace::max_content(), AvailableSpace::max_content());
    return window.layout_bounds(layout).size;
}

std::pair<LayoutId, UniformList::RequestLayoutState> UniformList::request_layout(Window& window,
                                                                                 App& app) {
    Size row{0, row_height_.value_or(0)};
    if (count_ > 0 && !row_height_) {
        row = window.with_text_style(style_.text, [&] { return measure_first_row(window, app); });
    }
    Style rows_style;
    // Without this the column could squeeze the rows' box towards the list's own height, and the
    // overflow to scroll through would be lost.
    rows_style.flex_shrink = 0;
    const auto height = static_cast<float>(static_cast<double>(row.height) * count_);
    const LayoutId rows = window.request_measured_layout(
        rows_style,
        [width = row.width, height](KnownDimensions known, AvailableSpace, AvailableSpace) {
            return Size{known.width.value_or(width), known.height.value_or(height)};
        });
    const LayoutId outer = window.request_layout(style_, std::span<const LayoutId>(&rows, 1));
    return {outer, {.outer = outer, .rows = rows, .row_height = row.height}};
}

UniformList::PrepaintState UniformList::prepaint(Bounds bounds, RequestLayoutState& layout,
                                                 Window& window, App& app) {
    PrepaintState state;
    ListScrollHandle handle = detail::list_scroll_handle(handle_, window);
    state.scroll = handle.scroll();
    const Size content = window.layout_content_size(layout.outer);
    state.scroll.set_viewport(bounds, {0, content.height - bounds.size.height});
    if (style_.display == Display::None || style_.visibility == Visibility::Hidden) return state;

    const Bounds rows = window.layout_bounds(layout.rows);
    const float height = layout.row_height;
    // Row tops are given without the scroll offset: with rows 20 high, row 3 starts 60 below the
    // top of the rows' box. A pending reveal is handled before the offset is read below to choose
    // the rows.
    handle.reveal_pending_row(
        detail::inside_padding(bounds, rows, content.height), count_,
        [&](size_t index) { return rows.top() + static_cast<float>(index) * height; },
        [&](size_t) { return height; });
    state.hitbox = window.insert_hitbox(bounds);
    // The height divides below, so zero, negative, infinite and NaN heights stop here, with the
    // hitbox already in place.
    if (count_ == 0 || !(height > 0) || !std::isfinite(height)) return state;

    // Rows outside the window's clip are out of view too, as in a list scrolled by its parent.
    const Bounds seen = bounds.intersect(window.content_mask().bounds);
    if (seen.is_empty()) return state;
    const double top = static_cast<double>(rows.top()) + state.scroll.offset().y;
    // With rows 20 high, top at 50 and a view from 100 to 200, first is floor(2.5) = 2 and end is
    // ceil(7.5) = 8, so rows 2 to 7 are drawn, the partly hidden ones included.
    const size_t first = clamp_row(std::floor((seen.top() - top) / height), count_);
    const size_t end = clamp_row(std::ceil((seen.bottom() - top) / height), count_);
    if (keys_) {
        state.kept = window.with_element_state<std::shared_ptr<detail::KeptRows>>(
            window.global_element_id(), [](std::optional<std::shared_ptr<detail::KeptRows>> kept) {
                // The same pointer goes both to this frame's state and back to the window, so what
                // paint stores there is found by the next frame.
                auto shared = kept.value_or(std::make_shared<detail::KeptRows>());
                return std::pair{shared, shared};
            });
        state.width = rows.size.width;
        if (state.kept->width != state.width) state.kept->rows.clear();
    } else {
        state.rows = render_(first, end, window, app);
        // Surplus rows are cut so that none is placed past the range; when too few come, the loop
        // below stops after the last one.
        if (state.rows.size() > end - first) {
            state.rows.erase(state.rows.begin() + static_cast<ptrdiff_t>(end - first),
                             state.rows.end());
        }
    }
    window.with_text_style(style_.text, [&] {
        window.with_content_mask({bounds}, [&] {
            for (size_t k = 0; k < end - first; ++k) {
                const Point at{rows.left(),
                               static_cast<float>(top + static_cast<double>(first + k) * height)};
                if (keys_) {
                    std::optional<AnyElement> row =
                        draw_row(first + k, rows.size.width, height, at, state, window, app);
                    // draw_row adds nothing to the state when it gives no row, so rows, keys,
                    // layouts and drawn stay matched by index.
                    if (!row) break;
                    state.rows.push_back(std::move(*row));
                } else if (k < state.rows.size()) {
                    detail::lay_out_row(state.rows[k], rows.size.width, height, window, app);
                    detail::prepaint_row(state.rows[k], at, window, app);
                } else {
                    break;
                }
            }
        });
    });
    return state;
}

std::optional<AnyElement> UniformList::draw_row(size_t index, float width, float height, Point at,
                                                PrepaintState& state, Window& window, App& app) {
    std::optional<std::string> key = keys_(index, window, app);
    std::optional<AnyElement> row;
    LaidOutTree layout;
    std::shared_ptr<DrawRecord> drawn;
    bool replayed = false;
    if (key) {
        // The entry is moved out and erased, so a second row with the same key in this frame finds
        // nothing and is built anew.
        if (auto found = state.kept->rows.find(*key); found != state.kept->rows.end()) {
            detail::KeptRows::Row& kept = found->second;
            row.emplace(std::move(kept.element));
            layout = std::move(kept.layout);
            drawn = std::move(kept.drawn);
            // Drawn where it was, the row leaves what it left then.
            replayed = drawn && kept.at == at && window.can_replay_prepaint(*drawn);
            state.kept->rows.erase(found);
        }
    }
    if (!row) {
        std::vector<AnyElement> built = render_(index, index + 1, window, app);
        if (built.empty()) return std::nullopt;
        row.emplace(std::move(built.front()));
    }
    if (replayed) {
        window.replay_prepaint(*drawn);
    } else {
        const LayoutId slot = detail::request_row_layout(*row, width, height, window, app);
        // A kept element still requests its layout to get a slot for this frame; the saved layout
        // is then restored into it, or computed afresh if there is none or the window cannot
        // restore it.
        if (layout.empty() || !window.restore_layout(slot, layout)) {
            window.compute_layout(slot, AvailableSpace::definite(width),
                                  AvailableSpace::definite(height));
            if (key) layout = window.laid_out_tree(slot);
        }
        if (key) {
            if (!drawn) drawn = std::make_shared<DrawRecord>();
            window.record_prepaint(*drawn, [&] { detail::prepaint_row(*row, at, window, app); });
        } else {
            drawn.reset();
            detail::prepaint_row(*row, at, window, app);
        }
    }
    state.keys.push_back(std::move(key));
    state.layouts.push_back(std::move(layout));
    state.drawn.push_back({std::move(drawn), at, replayed});
    return row;
}

void UniformList::paint(Bounds bounds, RequestLayoutState&, PrepaintState& state, Window& window,
                        App& app) {
    // Without keys, or when prepaint returned before fetching the kept rows, there is no store to
    // refill.
    if (!state.kept) {
        detail::paint_list(bounds, state, style_.text, window, app);
        return;
    }
    detail::paint_list(bounds, state, style_.text, window, app, [&](size_t k, AnyElement& row) {
        const PrepaintState::Drawn* drawn = k < state.drawn.size() ? &state.drawn[k] : nullptr;
        // A replayed prepaint does not settle the paint: if the window cannot replay that, the row
        // is painted and recorded again into the same record.
        if (!drawn || !drawn->record) {
            row.paint(window, app);
        } else if (drawn->replayed && window.can_replay_paint(*drawn->record)) {
            window.replay_paint(*drawn->record);
        } else {
            window.record_paint(*drawn->record, [&] { row.paint(window, app); });
        }
    });
    // What was not drawn again this frame is not kept for the next.
    detail::KeptRows& kept = *state.kept;
    kept.rows.clear();
    kept.width = state.width;
    for (size_t k = 0; k < state.rows.size() && k < state.keys.size(); ++k) {
        if (!state.keys[k]) continue;
        // If two rows share a key, the later one is kept.
        kept.rows.insert_or_assign(
            std::move(*state.keys[k]),
            detail::KeptRows::Row{std::move(state.rows[k]), std::move(state.layouts[k]),
                                  std::move(state.drawn[k].record), state.drawn[k].at});
    }
    // The keyed elements were moved into the store, so what is left here must not be drawn again.
    state.rows.clear();
}

}  // namespace ui
