/*
 * Turns a button's settings into an element for one frame. The variant and selection choose the
 * colours, then the icon, label and key badge are added in that order. A disabled button is
 * returned before hover, focus and handlers are attached; an enabled one runs the same handler
 * from the Confirm action and from a click. Rendering moves the settings out, so each has to be
 * read before it is moved.
 */
#include "ui/kit/button.h"

#include "ui/element/svg.h"
#include "ui/element/text.h"
#include "ui/kit/actions.h"
#include "ui/kit/control_focus.h"
#include "ui/kit/kbd.h"
#include "ui/kit/theme.h"

namespace ui {
namespace {

// An empty background or border means that none is drawn.
struct ButtonColors {
    std::optional<Hsla> background;
    Hsla foreground;
    Hsla hover;
    std::optional<Hsla> border;
};

// Selection shows only on ghost and secondary buttons, which then rest in their hover colour;
// primary and danger ignore it. Secondary leaves the switch for the final return and is the one
// variant with a border.
ButtonColors colors_for(ButtonVariant variant, bool selected, const ThemeColors& colors) {
    switch (variant) {
        case ButtonVariant::primary:
            return {colors.primary_background, colors.primary_foreground,
                    colors.primary_background.opacity(0.85f), std::nullopt};
        case ButtonVariant::danger:
            return {colors.danger, white(), colors.danger.opacity(0.85f), std::nullopt};
        case ButtonVariant::ghost:
            return {
                selected ? std::optional<Hsla>(colors.secondary_hover_background) : std::nullopt,
                colors.foreground, colors.secondary_hover_background, std::nullopt};
        case ButtonVariant::secondary:
            break;
    }
    return {selected ? colors.secondary_hover_background : colors.secondary_background,
            colors.foreground, colors.secondary_hover_background, colors.border};
}

}  // namespace

Button icon_button(ElementId id, IconName icon) {
    Button button(std::move(id));
    // Set directly as a friend, since `square_` has no setter.
    button.icon_ = icon;
    button.variant_ = ButtonVariant::ghost;
    button.square_ = true;
    return button;
}

Div Button::render(Window& window, App& app) && {
    const Theme& current = theme(app);
    const ButtonColors look = colors_for(variant_, selected_, current.colors);
    const bool small = size_ == ButtonSize::small;
    const float height = small ? 22 : 28;
    // Must come before `id_` is moved into the element below. The later uses of `focus_` don't
    // check it: they come after the disabled return and rely on the handle given by the caller or
    // obtained here.
    if (!focus_ && !disabled_) focus_ = control_focus(window, id_);

    Div button = div()
                     .id(std::move(id_))
                     .flex_row()
                     .items_center()
                     .justify_center()
                     .gap(Pixels{6})
                     .h(Pixels{height})
                     .rounded(Pixels{6})
                     .font_family(current.font_family)
                     .text_size(small ? Rems{0.75f} : current.font_size)
                     .font_weight(500)
                     .text_color(look.foreground)
                     .whitespace_nowrap();
    if (square_) {
        // Never squeezed by its neighbours in a full row.
        std::move(button).w(Pixels{height}).flex_shrink(0);
    } else {
        std::move(button).padding(padding_xy(0, small ? 8 : 12));
    }
    if (full_width_) std::move(button).w(Fraction{1});
    if (look.background) std::move(button).bg(*look.background);
    if (look.border) std::move(button).border(Pixels{1}).border_color(*look.border);
    // The name is taken while `label_` still holds its text, as the label is moved out further
    // down. With neither a name nor a label it is empty.
    std::move(button)
        .accessible(AccessRole::button, accessible_name_.value_or(label_.value_or("")))
        .accessible_state({.focusable = false,
                           .focused = false,
                           .disabled = disabled_,
                           .checked = std::nullopt,
                           .selected = selected_,
                           .expanded = std::nullopt});
    if (icon_) {
        const float side = small ? 14 : 16;
        std::move(button).child(ui::icon(*icon_).color(look.foreground).size(Pixels{side}));
    }
    if (label_) std::move(button).child(text(std::move(*label_)));
    if (key_badge_) std::move(button).child(Kbd(std::move(*key_badge_)));
    if (tooltip_) std::move(button).tooltip(std::move(tooltip_));

    // The tooltip is already attached at this point, so a disabled button keeps it.
    if (disabled_) return std::move(button).opacity(0.5f);
    if (focus_->is_focused(window.focus())) std::move(button).child(focus_ring(app, 6, look.border ? 1 : 0));
    std::move(button).cursor(CursorStyle::PointingHand).hover([hover = look.hover](Style& style) {
        style.background = hover;
    });
    // The action gets a copy of the handler because the click listener below moves the original
    // away. It is registered even without a handler, so the lambda tests for one: calling an empty
    // std::function throws.
    std::move(button)
        .track_focus(*focus_)
        .tab_stop()
        .key_context(KeyContext(kButtonContext))
        .on_action<Confirm>([handler = on_click_](const Confirm&, Window& w, App& a) {
            if (handler) handler(w, a);
        });
    // An empty handler ends here, so the click listener can call its own unchecked.
    if (!on_click_) return button;
    return std::move(button).on_click(
        [handler = std::move(on_click_)](const ClickEvent&, Window& w, App& a) { handler(w, a); });
}

}  // namespace ui
