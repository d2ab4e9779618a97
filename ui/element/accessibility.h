// What assistive technology is told of an element: its role, its accessible name and its state.
// Elements that carry them form the window's accessible tree, built with each frame; the
// platform hands it to the desktop's accessibility service. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/geometry.h"

namespace ui {

enum class AccessRole : uint8_t {
    window,
    group,
    label,
    button,
    check_box,
    switch_button,
    text_input,
    list,
    list_item,
    tree,
    tree_item,
    menu_bar,
    menu,
    menu_item,
    dialog,
};

struct AccessState {
    bool focusable = false;
    bool focused = false;
    bool disabled = false;
    // For check boxes, switches, toggle buttons and checked menu entries.
    std::optional<bool> checked;
    bool selected = false;
    // For tree items and menus that open: whether their children show.
    std::optional<bool> expanded;
    friend bool operator==(const AccessState&, const AccessState&) = default;
};

struct Accessible {
    AccessRole role = AccessRole::group;
    std::string name;
    AccessState state;
    // What a text input holds, or a control's value as text.
    std::string value;
    friend bool operator==(const Accessible&, const Accessible&) = default;
};

// One element of the accessible tree: where it was drawn, in window coordinates, and the
// elements inside it that carry an accessible role.
struct AccessNode {
    Accessible accessible;
    Bounds bounds;
    std::vector<AccessNode> children;
    friend bool operator==(const AccessNode&, const AccessNode&) = default;
};

// The first node under `root` (itself included), depth first, with `role` and `name`.
const AccessNode* find_accessible(const AccessNode& root, AccessRole role, std::string_view name);

}  // namespace ui
