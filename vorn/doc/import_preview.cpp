/*
 * Answers how trees and maps look before and after a batch of diffs without applying them. The
 * constructor indexes the tree and map diffs by container id. The "after" queries try that index
 * first and fall back to the stored state, which the "before" queries read directly. The index
 * keeps spans and pointers into the caller's diffs, so these must stay alive and in place as long
 * as the preview is used. Each state read takes the lock anew, so two queries are two separate
 * looks at the state.
 */
#include "vorn/doc/import_preview.h"

#include <algorithm>

#include "vorn/common/fatal.h"
#include "vorn/common/overloaded.h"
#include "vorn/doc/document_record.h"
#include "vorn/state/tree/tree_state.h"

namespace vorn {

namespace {

// Null for an entry whose diff holds another alternative; the constructor skips it, and its
// container then reads as the state has it.
const InnerDiff* inner_diff_of(const CalcContainerDiff& entry) {
    return std::get_if<InnerDiff>(&entry.diff);
}

// Where the item leaves its node.
TreeParent parent_of_item(const TreeDeltaItem& item) {
    // There is no catch-all case, so a new action kind fails to compile until its parent is
    // decided here.
    return std::visit(Overloaded{
                          [](const TreeDeltaAction::Create& a) { return a.parent; },
                          [](const TreeDeltaAction::Move& a) { return a.parent; },
                          [](const TreeDeltaAction::Delete& a) { return a.parent; },
                          [](const TreeDeltaAction::MoveInDelete& a) { return a.parent; },
                          [](const TreeDeltaAction::UnCreate&) { return TreeParent::unexist(); },
                      },
                      item.action.variant());
}

// Runs `read` on the tree's state as it stands, null when the tree is stored nowhere.
template <class F>
auto read_tree_state(DocumentRecord& record, const ContainerID& tree, F&& read) {
    const std::optional<ContainerIdx> idx = record.arena->id_to_idx(tree);
    // Held until `read` returns, so `read` must copy out what it needs and must not take the state
    // lock again.
    auto state = record.state->lock();
    const TreeState* tree_state = nullptr;
    if (idx) {
        // An error means the stored bytes are unusable and is fatal; a null success means nothing
        // is stored, and `read` gets null.
        Result<ContainerState*, VornError> stored = state->store().get_state_mut_if_exists(*idx);
        if (!stored) fatal("a stored tree state should decode");
        if (*stored) tree_state = (*stored)->get<TreeState>();
    }
    return read(tree_state);
}

}  // namespace

ImportPreview::ImportPreview(DocumentRecord& record, std::span<const CalcContainerDiff> diffs)
    : record_(record) {
    for (const CalcContainerDiff& entry : diffs) {
        const InnerDiff* inner = inner_diff_of(entry);
        if (!inner) continue;
        const std::optional<ContainerID> id = record.arena->idx_to_id(entry.idx);
        if (!id) continue;
        if (const auto* tree = std::get_if<TreeDelta>(inner)) {
            TreeChanges& changes = trees_[*id];
            changes.items = tree->diff;
            // A node the diff places twice ends at its last place.
            for (const TreeDeltaItem& item : tree->diff)
                changes.by_node[item.target] = &item;
            // Runs only after by_node is complete, so a node is listed under its final parent
            // alone: placed under A and then under B, it appears in B's list and not in A's.
            for (const auto& [node, item] : changes.by_node) {
                // Items whose parent is not a node add nothing here; parent_after still finds them
                // through by_node.
                if (const auto parent = parent_of_item(*item).as_node())
                    changes.placed_under[*parent].push_back(node);
            }
        } else if (const auto* map = std::get_if<MapDelta>(inner)) {
            maps_[*id] = map;
        }
    }
}

const ImportPreview::TreeChanges* ImportPreview::changes_of(const ContainerID& tree) const {
    const auto found = trees_.find(tree);
    return found == trees_.end() ? nullptr : &found->second;
}

const MapDelta* ImportPreview::map_delta_of(const ContainerID& map) const {
    const auto found = maps_.find(map);
    return found == maps_.end() ? nullptr : found->second;
}

std::span<const TreeDeltaItem> ImportPreview::tree_changes(const ContainerID& tree) const {
    const TreeChanges* changes = changes_of(tree);
    return changes ? changes->items : std::span<const TreeDeltaItem>();
}

std::vector<ContainerID> ImportPreview::written_maps() const {
    std::vector<ContainerID> out;
    out.reserve(maps_.size());
    for (const auto& [id, delta] : maps_)
        out.push_back(id);
    return out;
}

TreeParent ImportPreview::parent_before(const ContainerID& tree, TreeID node) const {
    return read_tree_state(record_, tree, [&](const TreeState* state) {
        const std::optional<TreeNodeEntry> entry = state ? state->get_node(node) : std::nullopt;
        return entry ? entry->parent : TreeParent::unexist();
    });
}

TreeParent ImportPreview::parent_after(const ContainerID& tree, TreeID node) const {
    if (const TreeChanges* changes = changes_of(tree)) {
        // The diff wins over the state: for a node moved from A to B this gives B, while
        // parent_before still gives A.
        if (const auto item = changes->by_node.find(node); item != changes->by_node.end())
            return parent_of_item(*item->second);
    }
    return parent_before(tree, node);
}

std::vector<TreeID> ImportPreview::children_after(const ContainerID& tree, TreeID node) const {
    const TreeChanges* changes = changes_of(tree);
    std::vector<TreeID> out = read_tree_state(record_, tree, [&](const TreeState* state) {
        std::vector<TreeID> stayed;
        const SiblingList* list = state ? state->children(TreeParent::node(node)) : nullptr;
        if (!list) return stayed;
        for (const TreeChildElem& child : *list) {
            // A child the diff places is left out even if it stays under this node, as
            // placed_under adds it back below; otherwise it would be listed twice. With stored
            // children 1, 2, 3, and a diff that moves 2 away and 4 in, 1 and 3 stay and 4 is
            // appended.
            if (!changes || !changes->by_node.contains(child.id)) stayed.push_back(child.id);
        }
        return stayed;
    });
    if (changes) {
        if (const auto placed = changes->placed_under.find(node);
            placed != changes->placed_under.end())
            out.insert(out.end(), placed->second.begin(), placed->second.end());
    }
    return out;
}

std::optional<VornValue> ImportPreview::map_value_after(const ContainerID& map,
                                                        std::string_view key) const {
    if (const MapDelta* delta = map_delta_of(map)) {
        if (const auto entry = delta->updated.find(key); entry != delta->updated.end()) {
            // An entry without a value is a removed key; falling through to the state would return
            // the old value.
            if (!entry->second) return std::nullopt;
            return entry->second->value;
        }
    }
    return map_value_before(map, key);
}

std::optional<VornValue> ImportPreview::map_value_before(const ContainerID& map,
                                                         std::string_view key) const {
    const std::optional<ContainerIdx> idx = record_.arena->id_to_idx(map);
    if (!idx) return std::nullopt;
    // The temporary lock lasts to the end of the statement, so the result is built before it is
    // released.
    return record_.state->lock()->store().map_get_value(*idx, key);
}

}  // namespace vorn
