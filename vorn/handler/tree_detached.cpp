/*
 * Keeps a tree's content in three maps that must agree: a node has an entry in meta, an entry in
 * parents, and one place in the list that children holds under that same parent. Edits and lookups
 * go through parents to find the list a node sits in, and an edit changes list and entry together.
 * deep_value instead walks the lists down from the top level, and so leaves out nodes under the
 * deleted root.
 */
#include "vorn/handler/tree_detached.h"

#include <algorithm>
#include <deque>

#include "vorn/common/fatal.h"
#include "vorn/common/tree_op.h"

namespace vorn {

namespace {

std::optional<size_t> place_in(const std::vector<TreeID>& list, TreeID id) {
    const auto found = std::find(list.begin(), list.end(), id);
    if (found == list.end()) return std::nullopt;
    return static_cast<size_t>(found - list.begin());
}

VornValue id_text(TreeID id) {
    return VornValue::from_str(to_string(id));
}

}  // namespace

std::optional<TreeID> tree_parent_id(const TreeParent& parent) {
    switch (parent.kind()) {
        case TreeParent::Kind::Root:
            return std::nullopt;
        case TreeParent::Kind::Deleted:
            return kDeletedTreeRoot;
        case TreeParent::Kind::Node:
            return parent.as_node();
        case TreeParent::Kind::Unexist:
            break;
    }
    fatal("a tree node cannot be placed under Unexist");
}

Result<TreeID, VornError> DetachedTree::create(const TreeParent& parent, size_t index) {
    const std::optional<TreeID> stored = tree_parent_id(parent);
    // A node under a parent the tree does not hold could never be reached from the top.
    if (parent.is_node() && !meta.contains(*stored))
        return tree_error(VornTreeError::TreeNodeParentNotFound{*stored});
    std::vector<TreeID>& list = children[stored];
    if (index > list.size()) return tree_error(VornTreeError::IndexOutOfBound{list.size(), index});
    // The counter only goes up and remove does not lower it, so this tree hands out no id twice:
    // after creating 0 and 1 and removing 1, the next node gets 2.
    const TreeID id{kPeerIdMax, next_counter++};
    meta.emplace(id, MapHandler::new_detached());
    parents.emplace(id, stored);
    list.insert(list.begin() + static_cast<ptrdiff_t>(index), id);
    return id;
}

Result<void, VornError> DetachedTree::move(TreeID target, const TreeParent& parent, size_t index) {
    const std::optional<TreeID> stored = tree_parent_id(parent);
    const auto current = parents.find(target);
    if (current == parents.end()) return tree_error(VornTreeError::TreeNodeNotExist{target});
    // Only a node parent can close a cycle. The walk goes up from the destination: with b under a
    // and c under b, moving a under c visits c, b, a and is refused.
    if (parent.is_node()) {
        if (!meta.contains(*stored))
            return tree_error(VornTreeError::TreeNodeParentNotFound{*stored});
        // A node moved into its own subtree would leave the whole subtree unreachable.
        for (std::optional<TreeID> up = stored; up && *up != kDeletedTreeRoot;) {
            if (*up == target) return tree_error(VornTreeError::CyclicMoveError{});
            const auto next = parents.find(*up);
            if (next == parents.end()) break;
            up = next->second;
        }
    }
    // Checked before anything changes, so a refused move leaves the node in place.
    const auto destination = children.find(stored);
    size_t room = destination == children.end() ? 0 : destination->second.size();
    // The target's own place does not count. In [a, b, c], moving a within the list leaves room 2,
    // so index 2 makes it last and 3 is refused; a node from another parent may use 3.
    if (current->second == stored) --room;
    if (index > room) return tree_error(VornTreeError::IndexOutOfBound{room, index});

    // The erase comes before the insert because index counts the list without the target: [a, b,
    // c] with a moved to 2 becomes [b, c], then [b, c, a].
    std::vector<TreeID>& old_list = children[current->second];
    old_list.erase(std::find(old_list.begin(), old_list.end(), target));
    current->second = stored;
    std::vector<TreeID>& list = children[stored];
    list.insert(list.begin() + static_cast<ptrdiff_t>(index), target);
    return {};
}

Result<void, VornError> DetachedTree::remove(TreeID target) {
    const auto entry = parents.find(target);
    if (entry == parents.end()) return tree_error(VornTreeError::TreeNodeNotExist{target});
    std::vector<TreeID>& siblings = children[entry->second];
    siblings.erase(std::find(siblings.begin(), siblings.end(), target));
    std::vector<TreeID> pending{target};
    while (!pending.empty()) {
        const TreeID node = pending.back();
        pending.pop_back();
        // The child ids are copied to pending before their list is erased, as the list is the only
        // way down to the subtree.
        if (const auto list = children.find(std::optional<TreeID>(node)); list != children.end()) {
            pending.insert(pending.end(), list->second.begin(), list->second.end());
            children.erase(list);
        }
        meta.erase(node);
        parents.erase(node);
    }
    return {};
}

// No entry means an unknown node and gives none; an entry that holds none means the top level.
std::optional<TreeParent> DetachedTree::parent_of(TreeID target) const {
    const auto found = parents.find(target);
    if (found == parents.end()) return std::nullopt;
    if (!found->second) return TreeParent::root();
    if (*found->second == kDeletedTreeRoot) return TreeParent::deleted();
    return TreeParent::node(*found->second);
}

// Null and an empty list both mean no children, since a parent that loses its last child by a move
// keeps its emptied list.
const std::vector<TreeID>* DetachedTree::children_of(const TreeParent& parent) const {
    const auto found = children.find(tree_parent_id(parent));
    return found == children.end() ? nullptr : &found->second;
}

std::optional<size_t> DetachedTree::index_among_siblings(TreeID target) const {
    const auto parent = parents.find(target);
    if (parent == parents.end()) return std::nullopt;
    const auto list = children.find(parent->second);
    if (list == children.end()) return std::nullopt;
    return place_in(list->second, target);
}

VornValue DetachedTree::deep_value() const {
    struct Item {
        TreeID id;
        std::optional<TreeID> parent;
        size_t index;
    };
    std::deque<Item> queue;
    const auto enqueue_children = [&](const std::optional<TreeID>& parent) {
        const auto list = children.find(parent);
        if (list == children.end()) return;
        for (size_t i = 0; i < list->second.size(); ++i)
            queue.push_back(Item{list->second[i], parent, i});
    };
    enqueue_children(std::nullopt);
    std::vector<VornValue> records;
    while (!queue.empty()) {
        // Taking from the front and adding children at the back gives level order: roots a and b
        // with c under a come out as a, b, c.
        const Item item = queue.front();
        queue.pop_front();
        const auto node = meta.find(item.id);
        if (node == meta.end()) fatal("a detached tree's child has no meta map");
        ValueMap record;
        record.emplace("id", id_text(item.id));
        record.emplace("parent", item.parent ? id_text(*item.parent) : VornValue::null());
        record.emplace("meta", node->second.get_deep_value());
        record.emplace("index", VornValue::from_i64(static_cast<int64_t>(item.index)));
        records.push_back(VornValue::from_map(std::move(record)));
        enqueue_children(item.id);
    }
    return VornValue::from_list(std::move(records));
}

}  // namespace vorn
