// Dialog: a modal box that the window's Root shows over its content: a title, a close button,
// content, and footer buttons to confirm or cancel, over a dimmed overlay. It holds the keyboard
// while open, given first to the first control of its content, else (or when it opens on its
// confirm) to its confirm button:
// Escape closes it, Enter confirms (in a field of its content too), Tab and Shift+Tab move round
// the controls of its content, then its footer buttons and its close button, and never out of
// it. Its
// `on_close` runs once however it closes (close button, Escape, overlay, cancel, a confirm that
// does not keep it open, or `close_dialog`). The builder given to `open_dialog` makes it anew
// each frame. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/element/div.h"
#include "ui/kit/component.h"

namespace ui {

using DialogId = uint64_t;

// What the Root gives each frame's dialog: which dialog it is and its focus handles.
struct DialogSlot {
    DialogId id = 0;
    FocusHandle focus;
    FocusHandle cancel_focus;
    FocusHandle confirm_focus;
    FocusHandle close_focus;
};

class Dialog : public Component<Dialog> {
public:
    using CloseHandler = std::function<void(Window&, App&)>;
    // Answers whether the dialog closes; false keeps it open (a form with an error, say).
    using ConfirmHandler = std::function<bool(Window&, App&)>;

    explicit Dialog(DialogSlot slot) : slot_(std::move(slot)) {}

    Dialog&& title(std::string title) && {
        title_ = std::move(title);
        return self();
    }
    Dialog&& width(Pixels width) && {
        width_ = width;
        return self();
    }
    Dialog&& child(AnyElement child) && {
        content_.push_back(std::move(child));
        return self();
    }
    Dialog&& close_button(bool shown) && {
        close_button_ = shown;
        return self();
    }
    // Whether a click on the overlay around the dialog closes it; it does unless told not to.
    Dialog&& overlay_closable(bool closable) && {
        overlay_closable_ = closable;
        return self();
    }
    Dialog&& confirm(std::string label, ConfirmHandler handler) && {
        confirm_ = Footer{std::move(label), std::move(handler)};
        return self();
    }
    // The confirm button drawn as dangerous, for a confirm that destroys something.
    Dialog&& danger(bool danger) && {
        danger_ = danger;
        return self();
    }
    Dialog&& cancel(std::string label) && {
        cancel_label_ = std::move(label);
        return self();
    }
    // Element ids of the footer buttons in place of "dialog-cancel" and "dialog-confirm".
    Dialog&& footer_ids(ElementId cancel, ElementId confirm) && {
        cancel_id_ = std::move(cancel);
        confirm_id_ = std::move(confirm);
        return self();
    }
    // The keyboard starts on the confirm button though the content has controls: for a sheet a
    // writer may type into at once, whose controls are to be reached on purpose.
    Dialog&& opens_on_confirm(bool opens) && {
        opens_on_confirm_ = opens;
        return self();
    }
    // A disabled confirm button; Enter still reaches the confirm handler, which decides.
    Dialog&& confirm_disabled(bool disabled) && {
        confirm_disabled_ = disabled;
        return self();
    }
    Dialog&& on_close(CloseHandler handler) && {
        on_close_ = std::move(handler);
        return self();
    }

    // Which dialog this is and its focus handles, to give its footer buttons the keyboard, say.
    const DialogSlot& slot() const { return slot_; }
    const CloseHandler& close_handler() const { return on_close_; }
    bool is_overlay_closable() const { return overlay_closable_; }
    bool is_opening_on_confirm() const { return opens_on_confirm_; }

    Div render(Window& window, App& app) &&;

private:
    struct Footer {
        std::string label;
        ConfirmHandler handler;
    };

    DialogSlot slot_;
    std::optional<std::string> title_;
    Pixels width_{420};
    std::vector<AnyElement> content_;
    bool close_button_ = true;
    bool overlay_closable_ = true;
    std::optional<Footer> confirm_;
    bool danger_ = false;
    std::optional<std::string> cancel_label_;
    ElementId cancel_id_{"dialog-cancel"};
    ElementId confirm_id_{"dialog-confirm"};
    bool confirm_disabled_ = false;
    bool opens_on_confirm_ = false;
    CloseHandler on_close_;
};

using DialogBuilder = std::function<Dialog(Dialog, Window&, App&)>;

namespace detail {
// For the Root, after a frame that drew the dialog of `slot`: moves the keyboard `step` places
// round the dialog's controls (from outside them, forward to the first and back to the last),
// or gives it to the control a dialog opens on.
void cycle_dialog_focus(const DialogSlot& slot, int step, Window& window);
void focus_first_dialog_control(const DialogSlot& slot, bool on_confirm, Window& window);
}  // namespace detail

// Opens a dialog over the window's content; the window's root view must be a Root. The dialog
// takes the keyboard, which goes back where it was when the dialog closes.
DialogId open_dialog(Window& window, App& app, DialogBuilder build);
// Closes the topmost dialog, running its `on_close`; nothing when none is open.
void close_dialog(Window& window, App& app);
// Closes the dialog `id` if it is still open, running its `on_close`.
void close_dialog(DialogId id, Window& window, App& app);
// Whether a dialog is open over the window; false for a window whose root is no Root.
bool has_open_dialog(Window& window, App& app);

}  // namespace ui
