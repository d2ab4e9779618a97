// PopupMenu: a menu of entries, shown by the context-menu wrapper, the dropdown menu and the
// popover. An entry dispatches an action to the menu's action context (or runs a handler) and
// closes the menu; a disabled entry is greyed and inert. Separators are never added at the top nor
// after another separator. Entries that carry an action show the keys bound to it where the action
// context sits. An entry may be checked (a tick before it), and may open a submenu beside it, on
// hover, Right or Enter; Left or Escape closes the submenu, and choosing in it closes every menu
// it hangs from. As with a div, a setter called on a named menu changes it in place. Up and Down
// move the highlight over the enabled entries, round; Enter chooses; Escape and a press outside
// close the menu, which emits MenuDismissed. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/core/app.h"
#include "ui/element/div.h"
#include "ui/input/action.h"

namespace ui {

struct MenuDismissed {};

class PopupMenu : public EventEmitter<MenuDismissed> {
public:
    using Handler = std::function<void(Window&, App&)>;
    using Builder = std::function<PopupMenu(PopupMenu, Window&, App&)>;
    // Called with 1 for Right and -1 for Left where they open or close no submenu.
    using SidewaysHandler = std::function<void(int step, Window&, App&)>;

    struct Item {
        enum class Kind { separator, entry, disabled, submenu };
        Kind kind = Kind::entry;
        std::string label;
        std::shared_ptr<const Action> action;
        Handler handler;
        // The keys bound to the action where the action context sat when the menu opened.
        std::optional<std::string> keys;
        // For a checkable entry, whether it shows its tick.
        std::optional<bool> checked;
        // For a submenu, what fills it each time it opens.
        Builder submenu;
    };

    // A menu filled by `build`; it takes the keyboard of `window` until it is dismissed, and then
    // gives it back.
    static Entity<PopupMenu> make(Window& window, App& app, const Builder& build);
    // A menu filled by `build` that is not shown yet (it reads as dismissed) and leaves the
    // keyboard alone, for an owner to keep and a popover to show through `reopen`.
    static Entity<PopupMenu> make_closed(Window& window, App& app, const Builder& build);

    PopupMenu(PopupMenu&&) = default;
    // A menu is never assigned: `menu = std::move(menu).entry(...)` would move it onto itself
    // and leave it empty. The setters change a named menu in place.
    PopupMenu& operator=(PopupMenu&&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;

    PopupMenu&& entry(std::string label, const Action& action) &&;
    PopupMenu&& entry(std::string label, Handler handler) &&;
    PopupMenu&& disabled_entry(std::string label) &&;
    PopupMenu&& separator() &&;
    // Makes the entry added last checkable, showing a tick before it when `checked`.
    PopupMenu&& checked(bool checked) &&;
    // An entry that opens the menu `build` fills beside this one; it shares this menu's action
    // context unless it sets its own.
    PopupMenu&& submenu(std::string label, Builder build) &&;
    // Where chosen actions are dispatched and whose key bindings the entries show.
    PopupMenu&& action_context(FocusHandle focus) &&;
    // What Left and Right do where they open or close no submenu: a menu bar moves to the
    // neighbouring menu.
    PopupMenu&& on_sideways(SidewaysHandler handler) &&;
    // What assistive technology calls the menu: a submenu is named after its entry, a menu bar's
    // menu after its title; others are unnamed unless set.
    PopupMenu&& accessible_name(std::string name) &&;

    const std::vector<Item>& items() const { return items_; }
    const std::optional<FocusHandle>& context_focus() const { return action_context_; }
    std::optional<size_t> highlighted() const { return highlighted_; }
    bool is_dismissed() const { return dismissed_; }
    // The submenu open beside this menu, if any.
    const std::optional<Entity<PopupMenu>>& open_submenu() const { return submenu_; }

    AnyElement render(Window& window, Context<PopupMenu>& cx);

    // Moves the highlight `step` enabled entries on, round the menu.
    void move_highlight(int step, Context<PopupMenu>& cx);
    // Dismisses the menu, and the submenu open beside it.
    void dismiss(Window& window, Context<PopupMenu>& cx);
    // Opens the submenu of entry `index` (nothing for another kind of entry), with its first
    // entry highlighted when `highlight_first`; it takes the keyboard.
    void open_submenu(size_t index, bool highlight_first, Window& window, Context<PopupMenu>& cx);
    void close_submenu(Window& window, Context<PopupMenu>& cx);
    // Shows a menu kept across openings (a popover's) anew: no entry highlighted, and the keyboard
    // of `window` taken until it is dismissed again.
    void reopen(Window& window, Context<PopupMenu>& cx);

private:
    friend void choose_menu_entry(const Entity<PopupMenu>&, size_t, Window&, App&);

    // Where a menu took the keyboard from, and whether it has given it back. A menu that took it
    // from another menu, which then closed (one menu of a bar for another), gives it back where
    // that one took it from.
    struct KeyboardLoan {
        std::optional<FocusId> from;
        std::shared_ptr<const KeyboardLoan> from_menu;
        bool closed = false;
    };
    // The loans of the menus, by the focus each holds the keyboard with: an App global.
    struct Loans;

    PopupMenu() : focus_(FocusHandle::create()) {}
    // The menu as an element, whose rows carry their entry's tick, label and keys or chevron.
    Div row(size_t index, const WeakEntity<PopupMenu>& self, bool checkable, Window& window,
            App& app);
    static PopupMenu built(Window& window, App& app, const Builder& build);
    void take_keyboard(Window& window, App& app);
    // Where the keyboard goes back to when this menu, holding it, closes.
    std::optional<FocusId> keyboard_return() const;
    // Prepaint phase: draws the open submenu beside the row at `row`.
    void draw_submenu(Bounds row, Window& window) const;
    // Right (1) or Left (-1) pressed while the menu holds the keyboard.
    static void go_sideways(const WeakEntity<PopupMenu>& self, int step, Window& window, App& app);

    std::vector<Item> items_;
    std::optional<FocusHandle> action_context_;
    FocusHandle focus_;
    std::shared_ptr<KeyboardLoan> loan_;
    std::optional<size_t> highlighted_;
    bool dismissed_ = false;
    std::optional<Entity<PopupMenu>> submenu_;
    size_t submenu_index_ = 0;
    // The menu this one is a submenu of.
    std::optional<WeakEntity<PopupMenu>> parent_;
    SidewaysHandler sideways_;
    std::string accessible_name_;
};

// Chooses entry `index` of `menu`: dismisses it and the menus it hangs from, then gives the
// keyboard to its action context and dispatches the entry's action there, or runs its handler.
// A submenu entry opens its submenu with the first entry highlighted. Nothing for a separator or
// a disabled entry.
void choose_menu_entry(const Entity<PopupMenu>& menu, size_t index, Window& window, App& app);

}  // namespace ui
