// Root: the root view of a window that uses the kit. It draws the window's main view in the
// theme's colours and font, and over it the dialogs open in the window, the last opened on top.
// While a dialog is open, a keyboard that is nowhere in the frame goes back to the top dialog.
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
    };

    explicit Root(std::function<AnyElement(Window&, App&)> view) : view_(std::move(view)) {}

    std::function<AnyElement(Window&, App&)> view_;
    std::vector<OpenDialog> dialogs_;
    DialogId next_dialog_ = 1;
};

}  // namespace ui
