// The application menu: nine menus in a fixed order, built whole from a window's state (which
// panes are open, spelling, the marks and list kind at the caret) and never patched. Items name
// actions; choosing one dispatches its action. Pure; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/input/action.h"

namespace penloft::app::menus {

// The desktop's edit role of an item, in the platform menu's numbering.
enum class EditRole : uint8_t { Cut = 0, Copy = 1, Paste = 2, SelectAll = 3, Undo = 4, Redo = 5, None = 6 };

struct MenuItem {
    enum class Kind : uint8_t { Separator, Submenu, Action };

    Kind kind = Kind::Separator;
    std::string label;  // a submenu's name
    std::shared_ptr<const ui::Action> action;
    EditRole role = EditRole::None;
    bool checked = false;
    std::vector<MenuItem> items;  // a submenu's
};

struct Menu {
    std::string name;
    std::vector<MenuItem> items;
};

// The pane at the right of the document.
enum class SidePane : uint8_t { Comments = 0, ExportAll = 1, Hidden = 2 };

// What the menus follow, as a window is built.
struct MenuState {
    // Emphasis, strong, underline, deleted at the caret; in a bulleted list; in a numbered list.
    std::array<bool, 6> caret_format{};
    bool outline_shown = true;
    bool history_shown = false;
    bool spellcheck = true;
    SidePane side_pane = SidePane::Hidden;

    bool operator==(const MenuState&) const = default;
};

// "Penloft", "File", "Edit", "Format", "Takes", "Comments", "View", "Window", "Help".
std::vector<Menu> application_menus(const MenuState& state);

}  // namespace penloft::app::menus
