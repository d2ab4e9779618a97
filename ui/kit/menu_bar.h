// MenuBar: a window's row of menu titles ("File", "Edit"). A press on a title opens its menu
// below it and a second press closes it; while one is open, pointing at another title opens that
// one instead, and Left and Right in the open menu, where they open or close no submenu, move to
// the neighbouring title's menu, round the bar. Each menu is built afresh when it opens; which is
// open is kept under the bar's id. Assistive technology sees a menu bar of entries named by their
// titles, each expanded while its menu is open, and the open menu named by its title. Main
// thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/element/div.h"
#include "ui/kit/popup_menu.h"

namespace ui {

class MenuBar {
public:
    using RequestLayoutState = std::optional<AnyElement>;
    using PrepaintState = bool;

    explicit MenuBar(ElementId id) : id_(std::move(id)) {}

    MenuBar&& menu(std::string title, PopupMenu::Builder build) && {
        titles_.push_back(std::move(title));
        builds_.push_back(std::move(build));
        return std::move(*this);
    }

    std::optional<ElementId> id() const { return id_; }

    std::pair<LayoutId, RequestLayoutState> request_layout(Window& window, App& app);
    PrepaintState prepaint(Bounds bounds, RequestLayoutState& row, Window& window, App& app);
    void paint(Bounds bounds, RequestLayoutState& row, PrepaintState&, Window& window, App& app);

    // What the bar keeps across frames.
    struct State;

private:
    ElementId id_;
    std::vector<std::string> titles_;
    std::vector<PopupMenu::Builder> builds_;
    std::shared_ptr<State> state_;
};

}  // namespace ui
