// What a check box and a switch share: the state their owner passes in each frame, an optional
// label, and the Toggle that takes their clicks and keys. Each draws only its indicator.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "ui/element/div.h"
#include "ui/element/text.h"
#include "ui/kit/component.h"
#include "ui/kit/toggle.h"

namespace ui {

template <class Derived>
class LabelledToggle : public Component<Derived> {
public:
    // Called with the state the user asks for: the opposite of the one drawn.
    using ToggleHandler = std::function<void(bool checked, Window&, App&)>;

    explicit LabelledToggle(ElementId id) : id_(std::move(id)) {}

    Derived&& checked(bool checked) && {
        checked_ = checked;
        return this->self();
    }
    Derived&& label(std::string label) && {
        label_ = std::move(label);
        return this->self();
    }
    Derived&& disabled(bool disabled) && {
        disabled_ = disabled;
        return this->self();
    }
    Derived&& track_focus(FocusHandle focus) && {
        focus_ = focus;
        return this->self();
    }
    // What assistive technology calls the toggle; its label unless given.
    Derived&& accessible_name(std::string name) && {
        accessible_name_ = std::move(name);
        return this->self();
    }
    Derived&& on_click(ToggleHandler handler) && {
        on_click_ = std::move(handler);
        return this->self();
    }

protected:
    // The Toggle around `indicator`, followed by the label.
    Div render_toggle(Div indicator, Window& window, App& app,
                      AccessRole role = AccessRole::check_box) {
        Toggle toggle = Toggle(std::move(id_))
                            .checked(checked_)
                            .disabled(disabled_)
                            .on_click(std::move(on_click_))
                            .accessible(role, accessible_name_.value_or(label_.value_or("")))
                            .child(std::move(indicator));
        if (focus_) std::move(toggle).track_focus(*focus_);
        if (label_) std::move(toggle).child(text(std::move(*label_)));
        return std::move(toggle).render(window, app);
    }

    ElementId id_;
    bool checked_ = false;
    std::optional<std::string> label_;
    bool disabled_ = false;
    std::optional<FocusHandle> focus_;
    ToggleHandler on_click_;
    std::optional<std::string> accessible_name_;
};

}  // namespace ui
