/*
 * Gives kit controls a focus handle that lasts across frames, and draws the ring that marks the
 * focused one.
 */
#include "ui/kit/control_focus.h"

#include "ui/kit/theme.h"
#include "ui/window/window.h"

namespace ui {

FocusHandle control_focus(Window& window, const ElementId& id) {
    GlobalElementId global = window.global_element_id();
    // The id extends the current path, so controls under one parent keep separate handles.
    global.path.push_back(id);
    return window.with_element_state<FocusHandle>(global, [](std::optional<FocusHandle> kept) {
        const FocusHandle handle = kept.value_or(FocusHandle::create());
        return std::pair{handle, handle};
    });
}

Div focus_ring(App& app, float corner_radius, float parent_border) {
    constexpr float kWidth = 2;
    // Absolute boxes are placed from inside their parent's border.
    const Length outside = Pixels{-(kWidth + parent_border)};
    // With a 1-pixel parent border the inset is -3: one pixel crosses the border, two hold the
    // ring. A corner radius of 4 becomes 6, keeping the curves concentric.
    return div()
        .with_style([outside](Style& style) {
            style.position = Position::Absolute;
            style.inset = {outside, outside, outside, outside};
        })
        .rounded(Pixels{corner_radius + kWidth})
        .border(Pixels{kWidth})
        .border_color(theme(app).colors.ring);
}

}  // namespace ui
