// What the kit's check box and switch share: the row that holds the control and its label, and
// the handlers that toggle it by mouse and keyboard. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ui/element/div.h"

namespace ui::detail {

struct ToggleControl {
    ElementId id;
    bool checked = false;
    std::optional<std::string> label;
    bool disabled = false;
    std::optional<FocusHandle> focus;
    std::function<void(bool, Window&, App&)> on_click;
};

// A row of `control` and the label, taking clicks, focus, Enter and Space as `toggle` says.
Div toggle_row(ToggleControl toggle, AnyElement control, Window& window, App& app);

}  // namespace ui::detail
