/*
 * Puts popups over the rest of a frame and looks after the menu an anchor has open. OpenMenu::open
 * builds the menu and records the box it lies beside, draw hands it to defer_popup in each frame
 * it is called for, and a press on the backdrop dismisses it. That dismissal only marks the menu,
 * so the entity stays in place until the next draw finds it dismissed and lets it go.
 */
#include "ui/kit/popup_layer.h"

#include <string>
#include <variant>

#include "ui/element/div.h"
#include "ui/element/popup_placement.h"
#include "ui/kit/theme.h"

namespace ui::detail {

Div popup_surface(App& app) {
    const Theme& current = theme(app);
    const ThemeColors& colors = current.colors;
    return div()
        .bg(colors.popover_background)
        .text_color(colors.popover_foreground)
        .font_family(current.font_family)
        .text_size(current.font_size)
        .border(Pixels{1})
        .border_color(colors.border)
        .rounded(Pixels{6})
        // Two shadows, a tight one that outlines the popup and a wide one that lifts it; darker
        // in the dark theme, where a faint one would not show against the page.
        .shadow({BoxShadow{.color = black().opacity(current.is_dark() ? 0.5f : 0.14f),
                           .offset = {0, 1},
                           .blur_radius = 3,
                           .spread_radius = 0},
                 BoxShadow{.color = black().opacity(current.is_dark() ? 0.6f : 0.22f),
                           .offset = {0, 8},
                           .blur_radius = 24,
                           .spread_radius = -2}})
        .occlude();
}

void defer_popup(Window& window, AnyElement content, Bounds anchor,
                 std::function<void(Window&, App&)> on_outside, bool hover_beneath) {
    const Size viewport = window.viewport_size();
    auto outside = [on_outside](const MouseDown&, Window& w, App& a) {
        w.stop_propagation();
        on_outside(w, a);
    };
    Div backdrop = div()
                       .w(Pixels{viewport.width})
                       .h(Pixels{viewport.height})
                       .on_mouse_down(MouseButton::left, outside)
                       .on_mouse_down(MouseButton::right, outside);
    // Drawn last, its press listeners run first and stop the press either way.
    if (!hover_beneath) std::move(backdrop).occlude();
    // Backdrop first, popup second, so that the popup lies above it and a press inside the popup
    // is not taken for one outside.
    window.defer_draw(AnyElement(std::move(backdrop)), Point{0, 0});
    window.defer_draw(AnyElement(PlacedPopup(std::move(content), anchor)), Point{0, 0});
}

// A trigger with its top at 100 and a height of 24 gives a box from 96 to 128, which is 4 beyond
// the trigger at either end. Left edge and width stay as they are.
Bounds popup_anchor(Bounds trigger) {
    constexpr float kGap = 4;
    return {{trigger.left(), trigger.top() - kGap},
            {trigger.size.width, trigger.size.height + 2 * kGap}};
}

void OpenMenu::draw(Window& window, App& app) {
    if (!menu) return;
    if (menu->read(app).is_dismissed()) {
        menu.reset();
        return;
    }
    // The listener holds the menu weakly, so it does not keep a dropped menu alive, and the result
    // is ignored because a menu already gone needs no closing.
    defer_popup(window, AnyElement(*menu), opened_beside,
                [weak = menu->downgrade()](Window& w, App& a) {
                    (void)weak.update(
                        a, [&](PopupMenu& state, Context<PopupMenu>& cx) { state.dismiss(w, cx); });
                },
                hover_beneath);
}

void OpenMenu::open(Window& window, App& app, const PopupMenu::Builder& build, Bounds beside) {
    // The old menu goes first: its dismissal hands the keyboard back, and the new menu records
    // whoever holds the keyboard while it is being made.
    dismiss(window, app);
    menu = PopupMenu::make(window, app, build);
    opened_beside = beside;
    if (on_open_change) {
        // The window is remembered by id rather than by reference, as the dismissal may come long
        // after this call has returned.
        dismissed = app.subscribe<MenuDismissed>(
            *menu, [handler = on_open_change, id = window.id()](const Entity<PopupMenu>&,
                                                                const MenuDismissed&, App& later) {
                (void)later.update_window(id, [&](Window& w, App& a) { handler(false, w, a); });
            });
        report_open_change(on_open_change, true, window, app);
    }
    window.refresh();
}

void OpenMenu::dismiss(Window& window, App& app) {
    if (!menu) return;
    // For a menu that has already dismissed itself this call returns at once, and only the entity
    // is dropped.
    menu->update(app, [&](PopupMenu& state, Context<PopupMenu>& cx) { state.dismiss(window, cx); });
    menu.reset();
    window.refresh();
}

std::string debug_form(const ElementId& id) {
    // A name is returned unchanged and a number in decimal, so the number 7 reads as 7.
    if (const auto* name = std::get_if<std::string>(&id.value)) return *name;
    return std::to_string(std::get<uint64_t>(id.value));
}

}  // namespace ui::detail
