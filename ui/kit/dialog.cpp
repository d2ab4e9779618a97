/*
 * Builds a dialog's box for one frame and moves the keyboard among its controls. Rendering
 * attaches the slot's focus handles to the box and its buttons; the focus functions later look for
 * those same handles in the window's dispatch tree, so they need a frame that has drawn the
 * dialog. Buttons and key actions share the same closures, which name the dialog by its id and end
 * in `close_dialog`.
 */
#include "ui/kit/dialog.h"

#include <algorithm>
#include <vector>

#include "ui/element/text.h"
#include "ui/kit/actions.h"
#include "ui/kit/button.h"
#include "ui/kit/texts.h"
#include "ui/kit/theme.h"

namespace ui {
namespace {

// Runs the confirm handler, and closes the dialog unless it asks to stay open.
Button::ClickHandler confirming(DialogId id, Dialog::ConfirmHandler handler) {
    // A missing handler counts as consent to close. The handler runs while the dialog is still
    // open, and closing goes by id, so a handler that opens another dialog does not get that one
    // closed in its place.
    return [id, handler = std::move(handler)](Window& window, App& app) {
        if (!handler || handler(window, app)) close_dialog(id, window, app);
    };
}

// The dialog's tab stops in the order they are drawn, but with the close button, drawn first,
// last.
std::vector<FocusId> dialog_tab_order(const DialogSlot& slot, Window& window) {
    std::vector<FocusId> order = window.dispatch_tree().tab_order(slot.focus.id());
    // A drawn order of close, field, cancel, confirm becomes field, cancel, confirm, close.
    // Without a close button among the stops the order stays as it is.
    if (auto close = std::ranges::find(order, slot.close_focus.id()); close != order.end()) {
        order.erase(close);
        order.push_back(slot.close_focus.id());
    }
    return order;
}

}  // namespace

namespace detail {

void cycle_dialog_focus(const DialogSlot& slot, int step, Window& window) {
    const std::vector<FocusId> order = dialog_tab_order(slot, window);
    if (order.empty()) return;
    const int count = static_cast<int>(order.size());
    const auto at = std::ranges::find(order, window.focus().focused());
    // Adding `count` before the remainder keeps the index from going negative: with 4 stops, a
    // step of -1 from index 0 gives (0 - 1 + 4) % 4 = 3, the last. This holds for steps down to
    // -`count`. When the focus is on none of the stops, `at` is the end and must not be used as an
    // index, hence the separate case.
    const int next = at == order.end()
                         ? (step > 0 ? 0 : count - 1)
                         : (static_cast<int>(at - order.begin()) + step + count) % count;
    window.focus().focus(order[static_cast<size_t>(next)]);
    window.refresh();
}

void focus_first_dialog_control(const DialogSlot& slot, bool on_confirm, Window& window) {
    const std::vector<FocusId> order = dialog_tab_order(slot, window);
    if (order.empty()) return;
    // The content's stops come before the footer's, and the close button has been moved last, so a
    // footer or close button at the front means that the content has no stop of its own.
    const bool in_footer = order.front() == slot.cancel_focus.id() ||
                           order.front() == slot.confirm_focus.id() ||
                           order.front() == slot.close_focus.id();
    const bool confirms = std::ranges::find(order, slot.confirm_focus.id()) != order.end();
    // Falls back to the first stop when the confirm button is not among the stops: cancel, close
    // gives cancel, even if the dialog asks to open on its confirm. With cancel, confirm, close
    // the confirm button wins over the cancel button before it.
    const bool to_confirm = (in_footer || on_confirm) && confirms;
    window.focus().focus(to_confirm ? slot.confirm_focus.id() : order.front());
    window.refresh();
}

}  // namespace detail

Div Dialog::render(Window&, App& app) && {
    const Theme& current = theme(app);
    const ThemeColors& colors = current.colors;
    const DialogId id = slot_.id;
    // Captures the id and not `this`, since the `Dialog` is rebuilt each frame and its handlers
    // are called later.
    auto close = [id](Window& window, App& cx) { close_dialog(id, window, cx); };

    // Copied here because the title's text is moved into the header below; reading it after that
    // would give the box an unspecified name.
    const std::string accessible_name = title_.value_or("");
    Div header = div().flex_row().items_center().gap(Pixels{8}).padding(padding_xy(12, 16));
    // Added even without a title: it grows to fill the row and so keeps the close button at the
    // right edge.
    Div title = div().flex_grow().font_weight(600).text_size(Rems{1});
    if (title_) std::move(title).child(text(std::move(*title_)));
    std::move(header).child(std::move(title));
    if (close_button_) {
        std::move(header).child(icon_button("dialog-close", IconName::Close)
                                    .size(ButtonSize::small)
                                    .tooltip(tooltip(std::string(kit_text("Dialog.close"))))
                                    .track_focus(slot_.close_focus)
                                    .on_click(close));
    }

    bool has_footer = false;
    Div footer =
        div().flex_row().justify(JustifyContent::End).gap(Pixels{8}).padding(padding_xy(12, 16));
    if (cancel_label_) {
        has_footer = true;
        std::move(footer).child(Button(std::move(cancel_id_))
                                    .label(std::move(*cancel_label_))
                                    .track_focus(slot_.cancel_focus)
                                    .on_click(close));
    }
    // Stays empty when the dialog has no confirm, and the `Confirm` action below tests for that
    // before calling it.
    Button::ClickHandler confirm_click;
    if (confirm_) {
        has_footer = true;
        // The handler is moved out of `confirm_` once, and the wrapped closure is then copied to
        // both the button and the key action, so a click and Enter follow the same path.
        confirm_click = confirming(id, std::move(confirm_->handler));
        std::move(footer).child(Button(std::move(confirm_id_))
                                    .label(std::move(confirm_->label))
                                    .disabled(confirm_disabled_)
                                    .variant(danger_ ? ButtonVariant::danger
                                                     : ButtonVariant::primary)
                                    .track_focus(slot_.confirm_focus)
                                    .on_click(confirm_click));
    }

    // The dialog's id is also the element id, which keeps the element state of stacked dialogs
    // apart. Height stops at nine tenths of the space available.
    Div box = div()
                  .id(ElementId(id))
                  .flex_col()
                  .w(width_)
                  .max_h(Fraction{0.9f})
                  .bg(colors.popover_background)
                  .text_color(colors.popover_foreground)
                  .border(Pixels{1})
                  .border_color(colors.border)
                  .rounded(Pixels{8})
                  .shadow({BoxShadow{.color = black().opacity(current.is_dark() ? 0.6f : 0.3f),
                                     .offset = {0, 12},
                                     .blur_radius = 32,
                                     .spread_radius = -4}})
                  .occlude()
                  .track_focus(slot_.focus)
                  .key_context(KeyContext(kDialogContext))
                  .accessible(AccessRole::dialog, accessible_name)
                  // Presses inside the dialog stay away from the overlay, which closes it.
                  .on_mouse_down(MouseButton::left, [](const MouseDown&, Window& window,
                                                       App&) { window.stop_propagation(); })
                  .on_action<Cancel>(
                      [close](const Cancel&, Window& window, App& cx) { close(window, cx); })
                  .on_action<Confirm>([confirm_click](const Confirm&, Window& window, App& cx) {
                      if (confirm_click) confirm_click(window, cx);
                  })
                  .child(std::move(header))
                  .child(div()
                             .flex_col()
                             .gap(Pixels{8})
                             .padding(padding_xy(0, 16))
                             .children(std::move(content_)));
    if (has_footer) {
        std::move(box).child(std::move(footer));
    } else {
        // The content has no vertical padding of its own, so without a footer this strip keeps it
        // off the bottom edge.
        std::move(box).child(div().h(Pixels{16}));
    }
    return box;
}

}  // namespace ui
