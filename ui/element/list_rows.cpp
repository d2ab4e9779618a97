/*
 * Lays out, places and paints list rows apart from the list's own layout, and scrolls the list by
 * the wheel. In prepaint a row is wrapped in a slot that is computed as a root of its own, which
 * gives its height, and is then prepainted at a point the caller picks. Painting comes last and
 * works on the rows, hitbox and scroll position gathered in the frame.
 */
#include "ui/element/list_rows.h"

#include <span>

#include "ui/element/wheel_scroll.h"

namespace ui::detail {

ListScrollHandle list_scroll_handle(const std::optional<ListScrollHandle>& tracked,
                                    Window& window) {
    if (tracked) return *tracked;
    return window.with_element_state<ListScrollHandle>(
        window.global_element_id(), [](std::optional<ListScrollHandle> kept) {
            // The first of the pair goes to the caller and the second back to the store for the
            // next frame.
            auto shared = kept.value_or(ListScrollHandle{});
            return std::pair{shared, shared};
        });
}

Bounds inside_padding(Bounds bounds, Bounds rows, float content_height) {
    // With bounds at top 100 and 200 tall, rows at top 110 and 500 tall, and content 530 tall, the
    // paddings are 10 and 20, so the answer starts at 110 and is 170 tall.
    const float padding_top = rows.top() - bounds.top();
    const float padding_bottom = content_height - padding_top - rows.size.height;
    return {{bounds.left(), bounds.top() + padding_top},
            {bounds.size.width, bounds.size.height - padding_top - padding_bottom}};
}

LayoutId request_row_layout(AnyElement& row, float width, std::optional<float> height,
                            Window& window, App& app) {
    Style slot;
    slot.flex_direction = FlexDirection::Column;
    slot.width = Pixels{width};
    if (height) slot.height = Pixels{*height};
    // The row goes first because the slot needs its layout id as a child.
    const LayoutId row_layout = row.request_layout(window, app);
    return window.request_layout(slot, std::span<const LayoutId>(&row_layout, 1));
}

float lay_out_row(AnyElement& row, float width, std::optional<float> height, Window& window,
                  App& app) {
    const LayoutId row_slot = request_row_layout(row, width, height, window, app);
    window.compute_layout(
        row_slot, AvailableSpace::definite(width),
        height ? AvailableSpace::definite(*height) : AvailableSpace::max_content());
    return window.layout_bounds(row_slot).size.height;
}

void prepaint_row(AnyElement& row, Point at, Window& window, App& app) {
    // The offset is given relative to the current one: at 100 under an offset of 30, it passes 70.
    window.with_element_offset(at - window.element_offset(), [&] { row.prepaint(window, app); });
}

void paint_list(Bounds bounds, ListFrame& frame, const TextStyleRefinement& text, Window& window,
                App& app, const std::function<void(size_t, AnyElement&)>& paint_row) {
    if (!frame.hitbox) return;
    // The listener outlives this call, so it holds its own hitbox and scroll handle rather than
    // references into the frame.
    window.on_mouse_event(
        [hitbox = *frame.hitbox, scroll = frame.scroll](
            const InputEvent& event, DispatchPhase phase, Window& over, App&) mutable {
            const auto* wheel = std::get_if<Wheel>(&event);
            if (!wheel || phase != DispatchPhase::Bubble || !over.is_hovered(hitbox)) return;
            // At its end the list lets the wheel move what lies around it.
            if (!scroll_by_wheel(scroll, *wheel)) return;
            over.stop_propagation();
            over.refresh();
        });
    window.with_text_style(text, [&] {
        window.with_content_mask({bounds}, [&] {
            // `k` counts within the frame's rows, not the whole list: when rows 40 to 49 were
            // built, `paint_row` gets 0 to 9.
            for (size_t k = 0; k < frame.rows.size(); ++k) {
                if (paint_row) {
                    paint_row(k, frame.rows[k]);
                } else {
                    frame.rows[k].paint(window, app);
                }
            }
        });
    });
}

}  // namespace ui::detail
