// Toggle: the focusable on/off control that check boxes and switches are made of: a row of
// children that, when clicked or when Enter or Space is pressed while it holds the keyboard,
// calls its handler with the state it asks for (the opposite of `checked`). Tab stops at it
// unless it is disabled, and a ring shows round it while it holds the keyboard; without a focus
// handle of its owner's it keeps one of its own. The owner
// keeps the state and passes it in each frame. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "ui/element/div.h"
#include "ui/kit/component.h"

namespace ui {

class Toggle : public Component<Toggle> {
public:
    using ToggleHandler = std::function<void(bool checked, Window&, App&)>;

    explicit Toggle(ElementId id) : id_(std::move(id)) {}

    Toggle&& checked(bool checked) && {
        checked_ = checked;
        return self();
    }
    Toggle&& disabled(bool disabled) && {
        disabled_ = disabled;
        return self();
    }
    Toggle&& track_focus(FocusHandle focus) && {
        focus_ = focus;
        return self();
    }
    Toggle&& on_click(ToggleHandler handler) && {
        on_click_ = std::move(handler);
        return self();
    }
    // What assistive technology is told the toggle is (a check box, a switch) and calls it.
    Toggle&& accessible(AccessRole role, std::string name) && {
        role_ = role;
        accessible_name_ = std::move(name);
        return self();
    }
    Toggle&& child(AnyElement child) && {
        children_.push_back(std::move(child));
        return self();
    }

    Div render(Window& window, App& app) &&;

private:
    ElementId id_;
    bool checked_ = false;
    bool disabled_ = false;
    std::optional<FocusHandle> focus_;
    ToggleHandler on_click_;
    std::vector<AnyElement> children_;
    AccessRole role_ = AccessRole::check_box;
    std::string accessible_name_;
};

}  // namespace ui
