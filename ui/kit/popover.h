// Popover: a trigger that opens a floating panel of content below itself when clicked (above it,
// or shifted, where the window has no room below). The panel takes the keyboard while open; Escape,
// a press outside or another click on the trigger closes it and gives the keyboard back. Its open
// state is kept across frames under its id. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "ui/element/div.h"

namespace ui {

class Popover {
public:
    using RequestLayoutState = std::optional<AnyElement>;
    using PrepaintState = bool;
    using ContentBuilder = std::function<AnyElement(Window&, App&)>;
    struct State;

    Popover(ElementId id, AnyElement trigger, ContentBuilder content)
        : id_(std::move(id)), trigger_(std::move(trigger)), content_(std::move(content)) {}

    std::optional<ElementId> id() const { return id_; }

    std::pair<LayoutId, RequestLayoutState> request_layout(Window& window, App& app);
    PrepaintState prepaint(Bounds bounds, RequestLayoutState& wrapper, Window& window, App& app);
    void paint(Bounds bounds, RequestLayoutState& wrapper, PrepaintState&, Window& window,
               App& app);

private:
    ElementId id_;
    std::optional<AnyElement> trigger_;
    ContentBuilder content_;
    std::shared_ptr<State> state_;
};

inline constexpr std::string_view kPopoverContext = "Popover";

}  // namespace ui
