#include "ui/kit/root.h"

#include <algorithm>
#include <vector>

#include "ui/kit/actions.h"
#include "ui/kit/theme.h"
#include "ui/window/window.h"

namespace ui {
namespace {

// Moves the keyboard `step` places round every tab stop of the window's last frame; from none
// of them, forward to the first and back to the last.
void cycle_window_focus(int step, Window& window) {
    const std::vector<FocusId> order = window.dispatch_tree().tab_order();
    if (order.empty()) return;
    const int count = static_cast<int>(order.size());
    const auto at = std::ranges::find(order, window.focus().focused());
    const int next = at == order.end()
                         ? (step > 0 ? 0 : count - 1)
                         : (static_cast<int>(at - order.begin()) + step + count) % count;
    window.focus().focus(order[static_cast<size_t>(next)]);
    window.refresh();
}

}  // namespace

void Root::listen_for_tab(Window& window, Context<Root>& cx) {
    if (listening_for_tab_) return;
    listening_for_tab_ = true;
    // The window owns its listeners, so it outlives them; the app outlives the window.
    auto move = [root = cx.weak_entity(), w = &window, a = &cx.app()](int step,
                                                                      DispatchContext& dispatch) {
        if (dispatch.phase() != DispatchPhase::Bubble) return;
        const auto self = root.upgrade();
        if (self && self->read(*a).has_open_dialog()) {
            detail::cycle_dialog_focus(self->read(*a).dialogs_.back().slot, step, *w);
        } else {
            cycle_window_focus(step, *w);
        }
    };
    window.on_action<FocusNext>([move](const FocusNext&, DispatchContext& d) { move(1, d); });
    window.on_action<FocusPrevious>(
        [move](const FocusPrevious&, DispatchContext& d) { move(-1, d); });
}

AnyElement Root::render(Window& window, Context<Root>& cx) {
    App& app = cx.app();
    listen_for_tab(window, cx);
    const Theme& current = theme(app);
    Div root = div()
                   .size_full()
                   .flex_col()
                   .bg(current.colors.background)
                   .text_color(current.colors.foreground)
                   .font_family(current.font_family)
                   .text_size(current.font_size)
                   .child(view_(window, app));
    for (OpenDialog& open : dialogs_) {
        Dialog dialog = open.build(Dialog(open.slot), window, app);
        // The builder may change the handler from frame to frame; the last one built runs.
        open.on_close = dialog.close_handler();
        open.opens_on_confirm = dialog.is_opening_on_confirm();
        const bool closable = dialog.is_overlay_closable();
        std::move(root).child(
            div()
                .absolute(Pixels{0}, Pixels{0})
                .size_full()
                .flex_col()
                .items_center()
                .justify_center()
                .bg(current.colors.overlay)
                .occlude()
                .on_mouse_down(MouseButton::left,
                               [id = open.slot.id, closable](const MouseDown&, Window& w, App& a) {
                                   if (closable) close_dialog(id, w, a);
                               })
                .child(std::move(dialog)));
    }
    if (!dialogs_.empty()) {
        const bool first_frame = !dialogs_.back().drawn;
        dialogs_.back().drawn = true;
        // Once the frame is whole: a dialog drawn the first time gives the keyboard to its first
        // control, and a keyboard that is nowhere in it (its element went, or nothing holds it)
        // comes back to the top dialog, whose keys would be dead otherwise.
        app.defer([window_id = window.id(), top = dialogs_.back().slot, first_frame,
                   on_confirm = dialogs_.back().opens_on_confirm](App& later) {
            (void)later.update_window(window_id, [&](Window& w, App& a) {
                const auto kit_root = w.root<Root>();
                if (!kit_root || !kit_root->read(a).has_open_dialog() ||
                    kit_root->read(a).dialogs_.back().slot.id != top.id) {
                    return;
                }
                if (first_frame && top.focus.is_focused(w.focus())) {
                    detail::focus_first_dialog_control(top, on_confirm, w);
                    return;
                }
                if (!w.dispatch_tree().focus_path(w.focus().focused()).empty()) return;
                top.focus.focus(w.focus());
                w.refresh();
            });
        });
    }
    return root;
}

DialogId open_dialog(Window& window, App& app, DialogBuilder build) {
    auto root = window.root<Root>();
    if (!root) fatal("a dialog was opened in a window whose root view is no Root");
    DialogSlot slot{.id = root->read(app).next_dialog_,
                    .focus = FocusHandle::create(),
                    .cancel_focus = FocusHandle::create(),
                    .confirm_focus = FocusHandle::create(),
                    .close_focus = FocusHandle::create()};
    // Built once now so that a dialog closed before its first frame still runs its on_close.
    Dialog::CloseHandler on_close = build(Dialog(slot), window, app).close_handler();
    root->update(app, [&](Root& state, Context<Root>& cx) {
        ++state.next_dialog_;
        state.dialogs_.push_back(Root::OpenDialog{.slot = slot,
                                                  .build = std::move(build),
                                                  .on_close = std::move(on_close),
                                                  .focus_before = window.focus().focused()});
        cx.notify();
    });
    slot.focus.focus(window.focus());
    return slot.id;
}

void close_dialog(DialogId id, Window& window, App& app) {
    auto root = window.root<Root>();
    if (!root) return;
    auto closed = root->update(app, [&](Root& state, Context<Root>& cx) {
        std::optional<Root::OpenDialog> found;
        for (auto it = state.dialogs_.begin(); it != state.dialogs_.end(); ++it) {
            if (it->slot.id != id) continue;
            found = std::move(*it);
            state.dialogs_.erase(it);
            cx.notify();
            break;
        }
        return found;
    });
    if (!closed) return;
    if (closed->focus_before) {
        window.focus().focus(*closed->focus_before);
    } else {
        window.focus().blur();
    }
    // After the Root's update, so that the handler may open another dialog.
    if (closed->on_close) closed->on_close(window, app);
}

void close_dialog(Window& window, App& app) {
    auto root = window.root<Root>();
    if (!root || root->read(app).dialogs_.empty()) return;
    close_dialog(root->read(app).dialogs_.back().slot.id, window, app);
}

bool has_open_dialog(Window& window, App& app) {
    auto root = window.root<Root>();
    return root && root->read(app).has_open_dialog();
}

}  // namespace ui
