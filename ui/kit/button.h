// Button: a labelled control, with an optional icon, that runs its handler when clicked, or when
// it holds the keyboard and Enter or Space is pressed. Tab stops at it, and a ring shows round it
// while it holds the keyboard. A disabled button shows faded, runs nothing and takes no keyboard;
// its tooltip still shows. `icon_button` makes a square button with an icon only, which keeps
// its size in a full row.
// Built fresh each frame; main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "ui/element/div.h"
#include "ui/kit/component.h"
#include "ui/kit/icons.h"
#include "ui/kit/tooltip.h"

namespace ui {

enum class ButtonVariant { primary, secondary, ghost, danger };
enum class ButtonSize { small, medium };

class Button : public Component<Button> {
public:
    using ClickHandler = std::function<void(Window&, App&)>;

    explicit Button(ElementId id) : id_(std::move(id)) {}

    Button&& label(std::string label) && {
        label_ = std::move(label);
        return self();
    }
    Button&& icon(IconName icon) && {
        icon_ = icon;
        return self();
    }
    Button&& variant(ButtonVariant variant) && {
        variant_ = variant;
        return self();
    }
    Button&& size(ButtonSize size) && {
        size_ = size;
        return self();
    }
    Button&& disabled(bool disabled) && {
        disabled_ = disabled;
        return self();
    }
    // Drawn as pressed in, for toggles such as a pane's button while the pane shows.
    Button&& selected(bool selected) && {
        selected_ = selected;
        return self();
    }
    Button&& full_width() && {
        full_width_ = true;
        return self();
    }
    Button&& tooltip(TooltipBuilder tooltip) && {
        tooltip_ = std::move(tooltip);
        return self();
    }
    // A key badge after the label: the keys that do what the button does ("Ctrl+S").
    Button&& key_badge(std::string keys) && {
        key_badge_ = std::move(keys);
        return self();
    }
    // The button takes the keyboard for `focus` (without one, for a handle of its own): a press
    // on it focuses it, and Enter or Space then clicks it.
    Button&& track_focus(FocusHandle focus) && {
        focus_ = focus;
        return self();
    }
    // What assistive technology calls the button; its label unless given (an icon button
    // needs one).
    Button&& accessible_name(std::string name) && {
        accessible_name_ = std::move(name);
        return self();
    }
    Button&& on_click(ClickHandler handler) && {
        on_click_ = std::move(handler);
        return self();
    }

    Div render(Window& window, App& app) &&;

private:
    friend Button icon_button(ElementId id, IconName icon);

    ElementId id_;
    std::optional<std::string> label_;
    std::optional<IconName> icon_;
    ButtonVariant variant_ = ButtonVariant::secondary;
    ButtonSize size_ = ButtonSize::medium;
    bool disabled_ = false;
    bool selected_ = false;
    bool full_width_ = false;
    bool square_ = false;
    TooltipBuilder tooltip_;
    std::optional<std::string> key_badge_;
    std::optional<FocusHandle> focus_;
    ClickHandler on_click_;
    std::optional<std::string> accessible_name_;
};

// A square, borderless button showing `icon`; give it a tooltip to say what it does.
Button icon_button(ElementId id, IconName icon);

// The key context of focusable buttons, where Enter and Space click.
inline constexpr std::string_view kButtonContext = "Button";

}  // namespace ui
