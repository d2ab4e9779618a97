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
struct Confirm : ActionOf<Confirm> {
    static constexpr std::string_view kName = "ui::Confirm";
    bool operator==(const Confirm&) const = default;
};
struct Cancel : ActionOf<Cancel> {
    static constexpr std::string_view kName = "ui::Cancel";
    bool operator==(const Cancel&) const = default;
};
// Moves the keyboard to the next or previous focusable control of a dialog.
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

}  // namespace ui
