// Popover: a trigger that opens a floating panel of content below itself when clicked (above it,
// or shifted, where the window has no room below). The panel takes the keyboard while open; Escape,
// a press outside or another click on the trigger closes it and gives the keyboard back. Its open
// state is kept across frames under its id, or follows the owner's flag when one is given.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "ui/element/div.h"
#include "ui/kit/popup_menu.h"
#include "ui/kit/popup_trigger.h"

namespace ui {

class Popover {
public:
    using RequestLayoutState = std::optional<AnyElement>;
    using PrepaintState = bool;
    using ContentBuilder = std::function<AnyElement(Window&, App&)>;
    // What the popover shows: content built afresh each frame, or a menu the owner keeps, which
    // holds the keyboard while the popover is open and closes the popover once it is dismissed (an
    // entry chosen, Escape).
    using Content = std::variant<ContentBuilder, Entity<PopupMenu>>;
    struct State;

    Popover(ElementId id, PopupTrigger trigger, Content content)
        : id_(std::move(id)), trigger_(std::move(trigger)), content_(std::move(content)) {}

    // The owner's open flag: the popover opens and closes as it changes from frame to frame.
    // Whatever else closes the popover is reported to on_open_change, and the owner's flag is to
    // follow; a flag left open opens the popover again at the next frame.
    Popover&& open(bool open) && {
        owner_open_ = open;
        return std::move(*this);
    }
    // While open, the pointer still reaches what lies beneath (hover styles, mouse moves), so that
    // a row of menus can open each in turn as the pointer slides along it; a press there still only
    // closes the popover.
    Popover&& hover_beneath() && {
        hover_beneath_ = true;
        return std::move(*this);
    }
    Popover&& on_open_change(OpenChangeHandler handler) && {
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
    Content content_;
    std::optional<bool> owner_open_;
    bool hover_beneath_ = false;
    OpenChangeHandler on_open_change_;
    std::shared_ptr<State> state_;
};

inline constexpr std::string_view kPopoverContext = "Popover";

}  // namespace ui
