// PopupMenu: a menu of entries, shown by the context-menu wrapper, the dropdown menu and the
// popover. An entry dispatches an action to the menu's action context (or runs a handler) and
// closes the menu; a disabled entry is greyed and inert. Separators are never added at the top nor
// after another separator. Entries that carry an action show the keys bound to it where the action
// context sits. As with a div, a setter called on a named menu changes it in place. Up and Down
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

    struct Item {
        enum class Kind { separator, entry, disabled };
        Kind kind = Kind::entry;
        std::string label;
        std::shared_ptr<const Action> action;
        Handler handler;
        // The keys bound to the action where the action context sat when the menu opened.
        std::optional<std::string> keys;
    };

    // A menu filled by `build`; it takes the keyboard of `window` until it is dismissed, and then
    // gives it back.
    static Entity<PopupMenu> make(Window& window, App& app, const Builder& build);
    // A menu filled by `build` that is not shown yet (it reads as dismissed) and leaves the
    // keyboard alone, for an owner to keep and a popover to show through `reopen`.
    static Entity<PopupMenu> make_closed(Window& window, App& app, const Builder& build);

    PopupMenu&& entry(std::string label, const Action& action) &&;
    PopupMenu&& entry(std::string label, Handler handler) &&;
    PopupMenu&& disabled_entry(std::string label) &&;
    PopupMenu&& separator() &&;
    // Where chosen actions are dispatched and whose key bindings the entries show.
    PopupMenu&& action_context(FocusHandle focus) &&;

    const std::vector<Item>& items() const { return items_; }
    const std::optional<FocusHandle>& context_focus() const { return action_context_; }
    std::optional<size_t> highlighted() const { return highlighted_; }
    bool is_dismissed() const { return dismissed_; }

    AnyElement render(Window& window, Context<PopupMenu>& cx);

    // Moves the highlight `step` enabled entries on, round the menu.
    void move_highlight(int step, Context<PopupMenu>& cx);
    void dismiss(Window& window, Context<PopupMenu>& cx);
    // Shows a menu kept across openings (a popover's) anew: no entry highlighted, and the keyboard
    // of `window` taken until it is dismissed again.
    void reopen(Window& window, Context<PopupMenu>& cx);

private:
    PopupMenu() : focus_(FocusHandle::create()) {}
    static PopupMenu built(Window& window, App& app, const Builder& build);
    void take_keyboard(Window& window);

    std::vector<Item> items_;
    std::optional<FocusHandle> action_context_;
    FocusHandle focus_;
    std::optional<FocusId> focus_before_;
    std::optional<size_t> highlighted_;
    bool dismissed_ = false;
};

// Chooses entry `index` of `menu`: dismisses it, then gives the keyboard to its action context
// and dispatches the entry's action there, or runs its handler. Nothing for a separator or a
// disabled entry.
void choose_menu_entry(const Entity<PopupMenu>& menu, size_t index, Window& window, App& app);

}  // namespace ui
