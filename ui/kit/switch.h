// Switch: an on/off toggle drawn as a track with a knob that slides over when toggled, with an
// optional label; a click, or Enter or Space while it holds the keyboard, calls its handler with
// the state it asks for. The owner keeps the state and passes it in each frame. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "ui/element/div.h"
#include "ui/kit/component.h"

namespace ui {

class Switch : public Component<Switch> {
public:
    using ToggleHandler = std::function<void(bool checked, Window&, App&)>;

    explicit Switch(ElementId id) : id_(std::move(id)) {}

    Switch&& checked(bool checked) && {
        checked_ = checked;
        return self();
    }
    Switch&& label(std::string label) && {
        label_ = std::move(label);
        return self();
    }
    Switch&& disabled(bool disabled) && {
        disabled_ = disabled;
        return self();
    }
    Switch&& track_focus(FocusHandle focus) && {
        focus_ = focus;
        return self();
    }
    Switch&& on_click(ToggleHandler handler) && {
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
