// The entries of an outline row's context menu, by the row's kind, with their labels. Pure;
// main thread, like the pane.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "penloft/app/outline/rows.h"
#include "penloft/core/model/ulid.h"

namespace penloft::app::outline {

// A take and its choice point, or a choice point alone (take flag clear).
struct NameTarget {
    bool take = false;
    core::Ulid alternative;
    core::Ulid take_node;
    bool operator==(const NameTarget&) const = default;
};

struct MenuEntry {
    enum class Kind : uint8_t {
        Select = 0,
        AddTake = 1,
        Name = 2,
        RemoveName = 3,
        DeleteTake = 4,
        Fork = 5,
        DeleteSection = 6,
        DeleteParagraph = 7,
        DeleteList = 8,
        MoveCursor = 9,
    };
    Kind kind = Kind::MoveCursor;
    // Select, Delete Take and the take's naming entries: the choice point and the take; Add
    // Take and a choice point's naming entries: the choice point; the others: the row's node.
    NameTarget target;
    // Fork only: the row is a heading.
    bool heading = false;

    core::Ulid node() const { return target.alternative; }
    bool operator==(const MenuEntry&) const = default;
};

std::string menu_label(const MenuEntry& entry);
// The row's entries in menu order.
std::vector<MenuEntry> context_menu_entries(const OutlineEntry& row);

}  // namespace penloft::app::outline
