// Tooltip: the small popover a control shows after the mouse rests on it: a title, an optional
// line of detail and an optional key hint. `tooltip(...)` gives what Div::tooltip and the kit's
// buttons take. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "ui/element/div.h"
#include "ui/input/action.h"
#include "ui/kit/component.h"

namespace ui {

class Tooltip : public Component<Tooltip> {
public:
    explicit Tooltip(std::string title) : title_(std::move(title)) {}

    Tooltip&& detail(std::string detail) && {
        detail_ = std::move(detail);
        return self();
    }
    Tooltip&& key_hint(std::string keys) && {
        key_hint_ = std::move(keys);
        return self();
    }

    Div render(Window& window, App& app) &&;

private:
    std::string title_;
    std::optional<std::string> detail_;
    std::optional<std::string> key_hint_;
};

using TooltipBuilder = std::function<AnyElement(Window&, App&)>;

// A tooltip with `title`.
TooltipBuilder tooltip(std::string title);
// A tooltip with `title` and the keys bound to `action` where `context` sits (the focused
// element when none), looked up when it shows.
TooltipBuilder tooltip(std::string title, const Action& action,
                       std::optional<FocusHandle> context = std::nullopt);

}  // namespace ui
