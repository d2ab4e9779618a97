// Checkbox: a box with a tick when checked and an optional label beside it; a click on either,
// or Enter or Space while it holds the keyboard, calls its handler with the state it asks for.
// The owner keeps the state and passes it in each frame. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "ui/element/div.h"
#include "ui/kit/component.h"

namespace ui {

class Checkbox : public Component<Checkbox> {
public:
    // Called with the state the user asks for: the opposite of the one drawn.
    using ToggleHandler = std::function<void(bool checked, Window&, App&)>;

    explicit Checkbox(ElementId id) : id_(std::move(id)) {}

    Checkbox&& checked(bool checked) && {
        checked_ = checked;
        return self();
    }
    Checkbox&& label(std::string label) && {
        label_ = std::move(label);
        return self();
    }
    Checkbox&& disabled(bool disabled) && {
        disabled_ = disabled;
        return self();
    }
    Checkbox&& track_focus(FocusHandle focus) && {
        focus_ = focus;
        return self();
    }
    Checkbox&& on_click(ToggleHandler handler) && {
        on_click_ = std::move(handler);
        return self();
    }

    Div render(Window& window, App& app) &&;

private:
    ElementId id_;
    bool checked_ = false;
    std::optional<std::string> label_;
    bool disabled_ = false;
    std::optional<FocusHandle> focus_;
    ToggleHandler on_click_;
};

}  // namespace ui
