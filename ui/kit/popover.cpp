/*
 * Draws a trigger and, while open, hands a floating panel or the owner's menu to the popup layer.
 * What must outlast a frame sits in a shared `State` kept under the element's id. Clicks, closing
 * from the popup layer, Cancel, a dismissed menu and the owner's flag all go through `set_open`,
 * which moves the keyboard, shows or hides the menu and reports the change. `request_layout`
 * settles that state before the trigger is built, and `prepaint` then places the popup by the
 * trigger's bounds.
 */
#include "ui/kit/popover.h"

#include "ui/kit/actions.h"
#include "ui/kit/popup_layer.h"

namespace ui {

struct Popover::State : std::enable_shared_from_this<State> {
    bool open = false;
    Bounds anchor;
    FocusHandle focus = FocusHandle::create();
    // Empty when nothing had the keyboard at opening; closing then leaves it with nothing.
    std::optional<FocusId> focus_before;
    OpenChangeHandler on_open_change;
    std::optional<Entity<PopupMenu>> menu;
    Subscription menu_dismissed;
    // Where the popover was opened, to close it there should it stop being drawn while open.
    struct Opened {
        WindowId window;
        AsyncApp app;
        PlatformDispatcher* dispatcher;
    };
    std::optional<Opened> opened;

    ~State() {
        // The owner stopped drawing the popover while it was open: the keyboard would stay with
        // a panel that is gone. Closed once the frame that dropped it has ended.
        if (!open || !opened || !opened->app.is_alive()) return;
        // The task runs after this object is gone, so it carries copies of what it needs. The menu
        // goes along as a weak handle, so that the waiting task does not keep it alive.
        opened->dispatcher->dispatch_on_main(
            [app = opened->app, window = opened->window,
             menu = menu ? std::optional(menu->downgrade()) : std::nullopt, focus = focus,
             focus_before = focus_before, handler = on_open_change] {
                // Asked again because the app may have ended between the dispatch and this call.
                if (!app.is_alive()) return;
                (void)app.update_window(window, [&](Window& w, App& a) {
                    if (menu) {
                        (void)menu->update(a, [&](PopupMenu& shown, Context<PopupMenu>& cx) {
                            shown.dismiss(w, cx);
                        });
                    }
                    give_keyboard_back(focus, focus_before, w);
                    if (handler) handler(false, w, a);
                });
            });
    }

    static void give_keyboard_back(const FocusHandle& focus, std::optional<FocusId> before,
                                   Window& window) {
        // If the keyboard has already moved elsewhere, it stays there and is not pulled back.
        if (!focus.is_focused(window.focus())) return;
        if (before) {
            window.focus().focus(*before);
        } else {
            window.focus().blur();
        }
    }

    void set_open(bool opening, Window& window, App& app) {
        // The owner's flag arrives at every frame and a close can be asked for twice; only a real
        // change goes further, so each is reported once.
        if (open == opening) return;
        open = opening;
        if (open) {
            opened = Opened{
                .window = window.id(), .app = app.to_async(), .dispatcher = &app.dispatcher()};
            // Read before the next line moves the focus, or it would record the popover's own
            // handle.
            focus_before = window.focus().focused();
            focus.focus(window.focus());
            show_menu(window, app);
        } else {
            // The menu lets go first, and only then is it checked whether the popover's handle has
            // the keyboard to give back.
            hide_menu(window, app);
            give_keyboard_back(focus, focus_before, window);
        }
        // Reported last, so that the handler finds the menu and the keyboard already settled.
        detail::report_open_change(on_open_change, open, window, app);
        window.refresh();
    }

    // An open popover hands the keyboard on to the owner's menu when that changes.
    void set_menu(std::optional<Entity<PopupMenu>> shown, Window& window, App& app) {
        // This is called at each layout, mostly with the same menu, which must not be dismissed
        // and reopened every time.
        if (shown == menu) return;
        if (open) hide_menu(window, app);
        menu = std::move(shown);
        if (open) show_menu(window, app);
    }

private:
    void show_menu(Window& window, App& app) {
        // A popover with built content has no menu, and opening it needs nothing more here.
        if (!menu) return;
        menu->update(app,
                     [&](PopupMenu& shown, Context<PopupMenu>& cx) { shown.reopen(window, cx); });
        // The state owns this subscription, so the callback holds the state weakly; a strong
        // pointer would keep both alive for good. Once the state is gone, a late dismissal does
        // nothing.
        menu_dismissed = app.subscribe<MenuDismissed>(
            *menu, [weak = weak_from_this(), id = window.id()](const Entity<PopupMenu>&,
                                                               const MenuDismissed&, App& later) {
                (void)later.update_window(id, [&](Window& w, App& a) {
                    if (auto state = weak.lock()) state->set_open(false, w, a);
                });
            });
    }
    void hide_menu(Window& window, App& app) {
        if (!menu) return;
        // Dropped first: this dismissal is the popover's own doing.
        menu_dismissed = Subscription();
        menu->update(app,
                     [&](PopupMenu& shown, Context<PopupMenu>& cx) { shown.dismiss(window, cx); });
    }
};

std::pair<LayoutId, Popover::RequestLayoutState> Popover::request_layout(Window& window, App& app) {
    // The same pointer goes to this frame's element and back into the window's store, so the
    // handlers made below act on the state the next frame will find.
    state_ = window.with_element_state<std::shared_ptr<State>>(
        window.global_element_id(), [](std::optional<std::shared_ptr<State>> kept) {
            auto state = kept ? *kept : std::make_shared<State>();
            return std::pair{state, state};
        });
    // Set before anything that may open or close, so that a change made in this layout reaches the
    // current handler.
    state_->on_open_change = on_open_change_;
    const auto* menu = std::get_if<Entity<PopupMenu>>(&content_);
    // The menu is settled before the owner's flag, so that opening in this same frame shows the
    // current menu.
    state_->set_menu(menu ? std::optional(*menu) : std::nullopt, window, app);
    if (owner_open_) state_->set_open(*owner_open_, window, app);
    // Built after the state is settled, so the trigger already shows whether the popover is open.
    // The trigger is moved out here, so an element can be laid out only once.
    AnyElement element(div()
                           .id("trigger")
                           .child(detail::trigger_element(std::move(*trigger_), state_->open))
                           .on_click([state = state_](const ClickEvent&, Window& w, App& a) {
                               state->set_open(!state->open, w, a);
                           }));
    const LayoutId layout = element.request_layout(window, app);
    return {layout, std::move(element)};
}

Popover::PrepaintState Popover::prepaint(Bounds bounds, RequestLayoutState& wrapper, Window& window,
                                         App& app) {
    wrapper->prepaint(window, app);
    state_->anchor = bounds;
    if (!state_->open) return true;
    // Shared by each way of closing from the popup; it holds the state, which therefore lives as
    // long as the callback does.
    auto close = [state = state_](Window& w, App& a) { state->set_open(false, w, a); };
    // A menu goes to the popup layer as it is, without the surface and the Cancel handler below;
    // its dismissal closes the popover through the subscription.
    if (const auto* menu = std::get_if<Entity<PopupMenu>>(&content_)) {
        detail::defer_popup(window, AnyElement(*menu), detail::popup_anchor(bounds), close,
                            hover_beneath_);
        return true;
    }
    // The panel tracks the handle that `set_open` focused, so that key presses are heard in its
    // context and Cancel reaches the handler here. The content is built anew at each frame, and
    // only while open.
    AnyElement panel(
        detail::popup_surface(app)
            .flex_col()
            .p(Pixels{8})
            .track_focus(state_->focus)
            .key_context(KeyContext(kPopoverContext))
            .on_action<Cancel>([close](const Cancel&, Window& w, App& a) { close(w, a); })
            .child(std::get<ContentBuilder>(content_)(window, app)));
    detail::defer_popup(window, std::move(panel), detail::popup_anchor(bounds), close,
                        hover_beneath_);
    return true;
}

void Popover::paint(Bounds, RequestLayoutState& wrapper, PrepaintState&, Window& window, App& app) {
    // Only the trigger is painted here, since the open panel was handed to the popup layer in
    // `prepaint`.
    wrapper->paint(window, app);
}

}  // namespace ui
