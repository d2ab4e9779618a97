// The kit's own actions: moving through and choosing in lists and menus, confirming and
// dismissing dialogs and popups. `ui::init` binds their keys in the kit's key contexts.
#pragma once

#include <string_view>

#include "ui/input/action.h"

namespace ui {

struct SelectUp : ActionOf<SelectUp> {
    static constexpr std::string_view kName = "ui::SelectUp";
    bool operator==(const SelectUp&) const = default;
};
struct SelectDown : ActionOf<SelectDown> {
    static constexpr std::string_view kName = "ui::SelectDown";
    bool operator==(const SelectDown&) const = default;
};
// Opens the highlighted entry's submenu, or closes the submenu that holds the keyboard.
struct OpenSubmenu : ActionOf<OpenSubmenu> {
    static constexpr std::string_view kName = "ui::OpenSubmenu";
    bool operator==(const OpenSubmenu&) const = default;
};
struct CloseSubmenu : ActionOf<CloseSubmenu> {
    static constexpr std::string_view kName = "ui::CloseSubmenu";
    bool operator==(const CloseSubmenu&) const = default;
};
// Expands or collapses the selected item of a tree.
struct Expand : ActionOf<Expand> {
    static constexpr std::string_view kName = "ui::Expand";
    bool operator==(const Expand&) const = default;
};
struct Collapse : ActionOf<Collapse> {
    static constexpr std::string_view kName = "ui::Collapse";
    bool operator==(const Collapse&) const = default;
};
struct Confirm : ActionOf<Confirm> {
    static constexpr std::string_view kName = "ui::Confirm";
    bool operator==(const Confirm&) const = default;
};
struct Cancel : ActionOf<Cancel> {
    static constexpr std::string_view kName = "ui::Cancel";
    bool operator==(const Cancel&) const = default;
};
// Space on a focused check box or switch. Enter is not it: in a dialog Enter confirms the dialog.
struct ToggleChecked : ActionOf<ToggleChecked> {
    static constexpr std::string_view kName = "ui::ToggleChecked";
    bool operator==(const ToggleChecked&) const = default;
};
// Moves the keyboard to the next or previous control of the window, or of its top dialog.
struct FocusNext : ActionOf<FocusNext> {
    static constexpr std::string_view kName = "ui::FocusNext";
    bool operator==(const FocusNext&) const = default;
};
struct FocusPrevious : ActionOf<FocusPrevious> {
    static constexpr std::string_view kName = "ui::FocusPrevious";
    bool operator==(const FocusPrevious&) const = default;
};

// Key contexts the kit's components declare.
inline constexpr std::string_view kListContext = "List";
inline constexpr std::string_view kMenuContext = "PopupMenu";
inline constexpr std::string_view kDialogContext = "Dialog";
inline constexpr std::string_view kInputContext = "Input";
inline constexpr std::string_view kSelectContext = "Select";
// Focused check boxes and switches.
inline constexpr std::string_view kToggleContext = "Toggle";

}  // namespace ui
