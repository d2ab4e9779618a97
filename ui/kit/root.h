// Root: the root view of a window that uses the kit. It draws the window's main view in the
// theme's colours and font, and over it the dialogs open in the window, the last opened on top.
// Tab and Shift+Tab move the keyboard round every control of the window in the order they are
// drawn, or round the top dialog's while one is open. A dialog takes the keyboard to its first
// control once drawn; while it is open, a keyboard that is nowhere in the frame goes back to it.
// Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "ui/core/app.h"
#include "ui/kit/dialog.h"

namespace ui {

class Root {
public:
    // A Root around `view`, an entity whose type renders.
    template <class V>
    static Entity<Root> wrap(App& app, Entity<V> view) {
        return app.new_entity<Root>([view](Context<Root>&) {
            return Root([view](Window&, App&) { return AnyElement(view); });
        });
    }

    AnyElement render(Window& window, Context<Root>& cx);

    bool has_open_dialog() const { return !dialogs_.empty(); }

private:
    friend DialogId open_dialog(Window&, App&, DialogBuilder);
    friend void close_dialog(DialogId, Window&, App&);
    friend void close_dialog(Window&, App&);

    struct OpenDialog {
        DialogSlot slot;
        DialogBuilder build;
        Dialog::CloseHandler on_close;
        std::optional<FocusId> focus_before;
        // Whether a frame drew it, so that it has given the keyboard to its first control.
        bool drawn = false;
        bool opens_on_confirm = false;
    };

    // Tab and Shift+Tab where no control nearer the keyboard took them.
    void listen_for_tab(Window& window, Context<Root>& cx);

    explicit Root(std::function<AnyElement(Window&, App&)> view) : view_(std::move(view)) {}

    std::function<AnyElement(Window&, App&)> view_;
    std::vector<OpenDialog> dialogs_;
    DialogId next_dialog_ = 1;
    bool listening_for_tab_ = false;
};

}  // namespace ui
