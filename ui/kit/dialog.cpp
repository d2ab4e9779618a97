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
    return [id, handler = std::move(handler)](Window& window, App& app) {
        if (!handler || handler(window, app)) close_dialog(id, window, app);
    };
}

// Moves the keyboard `step` places round the dialog's controls, in the order they are drawn but
// with the close button, drawn first, last. From the dialog itself Tab goes to the first and
// Shift+Tab to the last.
void cycle_focus(const DialogSlot& slot, int step, Window& window) {
    std::vector<FocusId> order = window.dispatch_tree().focus_order_within(slot.focus.id());
    if (auto close = std::ranges::find(order, slot.close_focus.id()); close != order.end()) {
        order.erase(close);
        order.push_back(slot.close_focus.id());
    }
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

Div Dialog::render(Window&, App& app) && {
    const Theme& current = theme(app);
    const ThemeColors& colors = current.colors;
    const DialogId id = slot_.id;
    auto close = [id](Window& window, App& cx) { close_dialog(id, window, cx); };

    Div header = div().flex_row().items_center().gap(Pixels{8}).padding(padding_xy(12, 16));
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
        std::move(footer).child(Button("dialog-cancel")
                                    .label(std::move(*cancel_label_))
                                    .track_focus(slot_.cancel_focus)
                                    .on_click(close));
    }
    Button::ClickHandler confirm_click;
    if (confirm_) {
        has_footer = true;
        confirm_click = confirming(id, std::move(confirm_->handler));
        std::move(footer).child(Button("dialog-confirm")
                                    .label(std::move(confirm_->label))
                                    .variant(ButtonVariant::primary)
                                    .track_focus(slot_.confirm_focus)
                                    .on_click(confirm_click));
    }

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
                  .shadow({BoxShadow{.color = black().opacity(0.25f),
                                     .offset = {0, 8},
                                     .blur_radius = 24,
                                     .spread_radius = 0}})
                  .occlude()
                  .track_focus(slot_.focus)
                  .key_context(KeyContext(kDialogContext))
                  // Presses inside the dialog stay away from the overlay, which closes it.
                  .on_mouse_down(MouseButton::left, [](const MouseDown&, Window& window,
                                                       App&) { window.stop_propagation(); })
                  .on_action<Cancel>(
                      [close](const Cancel&, Window& window, App& cx) { close(window, cx); })
                  .on_action<Confirm>([confirm_click](const Confirm&, Window& window, App& cx) {
                      if (confirm_click) confirm_click(window, cx);
                  })
                  .on_action<FocusNext>([slot = slot_](const FocusNext&, Window& window, App&) {
                      cycle_focus(slot, 1, window);
                  })
                  .on_action<FocusPrevious>([slot = slot_](const FocusPrevious&, Window& window,
                                                           App&) { cycle_focus(slot, -1, window); })
                  .child(std::move(header))
                  .child(div()
                             .flex_col()
                             .gap(Pixels{8})
                             .padding(padding_xy(0, 16))
                             .children(std::move(content_)));
    if (has_footer) {
        std::move(box).child(std::move(footer));
    } else {
        std::move(box).child(div().h(Pixels{16}));
    }
    return box;
}

}  // namespace ui
