// What the kit's menus and popovers share: drawing a popup over the rest of the frame with a
// transparent backdrop that closes it when pressed, and the menu an anchor keeps open across
// frames. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ui/element/div.h"
#include "ui/kit/popup_menu.h"
#include "ui/kit/popup_trigger.h"

namespace ui::detail {

// The box popups are drawn in: the popover colours and the interface font, a border, rounded
// corners and a shadow, taking the mouse from what lies beneath.
Div popup_surface(App& app);

// Prepaint or paint phase: defers `content` beside `anchor` where it stays inside the window (see
// popup_origin), over a backdrop covering the window whose left or right press runs
// `on_outside` and reaches nothing beneath. The backdrop hides the pointer from what lies beneath
// unless `hover_beneath`.
void defer_popup(Window& window, AnyElement content, Bounds anchor,
                 std::function<void(Window&, App&)> on_outside, bool hover_beneath = false);

// A trigger's box grown by the gap that the popup it opens keeps from it, above and below.
Bounds popup_anchor(Bounds trigger);

// The menu an anchor (a context-menu wrapper, a dropdown) has open, kept in its element state.
struct OpenMenu {
    std::optional<Entity<PopupMenu>> menu;
    // What the open menu lies beside: the trigger's box, or the point pressed as an empty box.
    Bounds opened_beside;
    // Where the anchor was drawn last.
    Bounds anchor;
    // Told when a menu opens and when it is dismissed.
    OpenChangeHandler on_open_change;
    // Whether the pointer still reaches what lies beneath while the menu is open (a menu bar's
    // other titles).
    bool hover_beneath = false;
    Subscription dismissed;

    bool is_open(App& app) const { return menu && !menu->read(app).is_dismissed(); }
    // Prepaint phase: draws the menu while it is open, and forgets it once dismissed.
    void draw(Window& window, App& app);
    void open(Window& window, App& app, const PopupMenu::Builder& build, Bounds beside);
    void dismiss(Window& window, App& app);
};

// How an element id reads in debug output and in the ids the kit derives from it.
std::string debug_form(const ElementId& id);

}  // namespace ui::detail
