// DropdownMenu: a trigger (a button, usually) that opens a PopupMenu below itself when clicked
// (above it, or shifted, where the window has no room below), built afresh by `build` at each
// opening; it keeps the open menu across frames under its id, and a button trigger shows selected
// while the menu is open. Main thread only.
#pragma once

#include <memory>
#include <optional>

#include "ui/element/div.h"
#include "ui/kit/popup_layer.h"
#include "ui/kit/popup_menu.h"

namespace ui {

class DropdownMenu {
public:
    using RequestLayoutState = std::optional<AnyElement>;
    using PrepaintState = bool;

    DropdownMenu(ElementId id, PopupTrigger trigger, PopupMenu::Builder build)
        : id_(std::move(id)), trigger_(std::move(trigger)), build_(std::move(build)) {}

    DropdownMenu&& on_open_change(OpenChangeHandler handler) && {
        on_open_change_ = std::move(handler);
        return std::move(*this);
    }

    std::optional<ElementId> id() const { return id_; }

    std::pair<LayoutId, RequestLayoutState> request_layout(Window& window, App& app);
    PrepaintState prepaint(Bounds bounds, RequestLayoutState& wrapper, Window& window, App& app);
    void paint(Bounds bounds, RequestLayoutState& wrapper, PrepaintState&, Window& window,
               App& app);

private:
    ElementId id_;
    std::optional<PopupTrigger> trigger_;
    PopupMenu::Builder build_;
    OpenChangeHandler on_open_change_;
    std::shared_ptr<detail::OpenMenu> open_;
};

}  // namespace ui
