#include "ui/kit/root.h"

#include "ui/kit/theme.h"
#include "ui/window/window.h"

namespace ui {

AnyElement Root::render(Window& window, Context<Root>& cx) {
    App& app = cx.app();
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
        // Once the frame is whole: a keyboard that is nowhere in it (its element went, or
        // nothing holds it) comes back to the top dialog, whose keys would be dead otherwise.
        app.defer([window_id = window.id(), top = dialogs_.back().slot](App& later) {
            (void)later.update_window(window_id, [&](Window& w, App& a) {
                const auto kit_root = w.root<Root>();
                if (!kit_root || !kit_root->read(a).has_open_dialog() ||
                    kit_root->read(a).dialogs_.back().slot.id != top.id) {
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
