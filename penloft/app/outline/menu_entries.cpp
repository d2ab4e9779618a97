/*
 * Chooses a row's menu entries from its kind, and from whether it has text or a given name, and
 * words each one. Every entry carries the nodes it acts on, so Outline::run_menu_entry can carry
 * it out without the row. The order of the pushes is the order of the menu.
 */
#include "penloft/app/outline/menu_entries.h"

namespace penloft::app::outline {

namespace {

// The node goes into the target's `alternative` field whatever its kind, since that is where
// MenuEntry::node() reads it.
MenuEntry on_node(MenuEntry::Kind kind, const core::Ulid& node) {
    return {kind, NameTarget{false, node, {}}, false};
}

}  // namespace

std::string menu_label(const MenuEntry& entry) {
    using Kind = MenuEntry::Kind;
    switch (entry.kind) {
        case Kind::Select: return "Select";
        case Kind::AddTake: return "Add Take";
        case Kind::Name: return entry.target.take ? "Name Take…" : "Name Takes…";
        case Kind::RemoveName: return "Remove Name";
        case Kind::DeleteTake: return "Delete Take";
        case Kind::Fork: return entry.heading ? "Fork Heading" : "Fork Paragraph";
        case Kind::DeleteSection: return "Delete Section";
        case Kind::DeleteParagraph: return "Delete Paragraph";
        case Kind::DeleteList: return "Delete List";
        case Kind::MoveCursor: return "Move Cursor";
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // when a new kind lacks a label.
    return {};
}

std::vector<MenuEntry> context_menu_entries(const OutlineEntry& row) {
    using Kind = MenuEntry::Kind;
    std::vector<MenuEntry> entries;
    // Fork is left out for a heading, paragraph or item without text.
    const bool has_text = !node_text(row).empty();
    if (row.kind.is<EntryKind::Heading>()) {
        if (has_text) entries.push_back({Kind::Fork, NameTarget{false, row.node, {}}, true});
        entries.push_back(on_node(Kind::MoveCursor, row.node));
        entries.push_back(on_node(Kind::DeleteSection, row.node));
    } else if (row.kind.is<EntryKind::Paragraph>() || row.kind.is<EntryKind::Item>()) {
        if (has_text) entries.push_back(on_node(Kind::Fork, row.node));
        entries.push_back(on_node(Kind::MoveCursor, row.node));
        entries.push_back(on_node(Kind::DeleteParagraph, row.node));
    } else if (row.kind.is<EntryKind::List>()) {
        entries.push_back(on_node(Kind::MoveCursor, row.node));
        entries.push_back(on_node(Kind::DeleteList, row.node));
    } else if (const auto* alternative = row.kind.get<EntryKind::Alternative>()) {
        entries.push_back(on_node(Kind::AddTake, alternative->node));
        entries.push_back(on_node(Kind::Name, alternative->node));
        if (row.named) entries.push_back(on_node(Kind::RemoveName, alternative->node));
        entries.push_back(on_node(Kind::MoveCursor, alternative->node));
    } else if (const auto* take = row.kind.get<EntryKind::Take>()) {
        // Both nodes are needed: the choice point the take belongs to, and the take, which is the
        // row's own node. An unnamed take gets three entries, a named one four.
        const NameTarget target{true, take->alternative, row.node};
        entries.push_back({Kind::Select, target, false});
        entries.push_back({Kind::Name, target, false});
        if (row.named) entries.push_back({Kind::RemoveName, target, false});
        entries.push_back({Kind::DeleteTake, target, false});
    }
    return entries;
}

}  // namespace penloft::app::outline
