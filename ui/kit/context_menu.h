// ContextMenu: wraps an element so that a right press on it opens a PopupMenu at the pointer
// (towards the left or up where the window has no room), built afresh by `build` at each opening;
// a menu built without entries is not shown.
// Its element id is "context-menu-" followed by the given id, under which it keeps the open menu
// across frames. Styled like a div (the wrapper's box). Main thread only.
#pragma once

#include <memory>
#include <optional>

#include "ui/element/div.h"
#include "ui/element/styled.h"
#include "ui/kit/popup_layer.h"
#include "ui/kit/popup_menu.h"

namespace ui {

class ContextMenu : public Styled<ContextMenu> {
public:
    using RequestLayoutState = std::optional<AnyElement>;
    using PrepaintState = bool;

    ContextMenu(ElementId id, AnyElement content, PopupMenu::Builder build);

    Style& style() { return style_; }
    std::optional<ElementId> id() const { return id_; }

    std::pair<LayoutId, RequestLayoutState> request_layout(Window& window, App& app);
    PrepaintState prepaint(Bounds bounds, RequestLayoutState& wrapper, Window& window, App& app);
    void paint(Bounds bounds, RequestLayoutState& wrapper, PrepaintState&, Window& window,
               App& app);

private:
    ElementId id_;
    std::optional<AnyElement> content_;
    PopupMenu::Builder build_;
    Style style_;
    std::shared_ptr<detail::OpenMenu> open_;
};

}  // namespace ui
