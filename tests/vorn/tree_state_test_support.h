// Shared pieces of the tree state tests: short builders for keys, op ids and diff items, and a
// check of every invariant that ties a state's node entries to its sibling lists.
#pragma once

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "vorn/common/debug.h"
#include "vorn/oplog/common_ancestors.h"
#include "vorn/state/tree/tree_state.h"

namespace vorn::tree_test {

using Mode = VersionMoveMode;
using A = TreeDeltaAction;
using D = TreeDiffAction;

inline const ContainerIdx kTreeIdx = ContainerIdx::from_type_and_slot(ContainerType::Tree, 1);

// The bytes are given raw, and a state's value shows them as hex: key({0x7F, 0x0A, 0x80}) reads
// back as "7F0A80".
inline FractionalIndex key(Bytes bytes) {
    return FractionalIndex::from_key_bytes(std::move(bytes));
}

inline TreeParent under(TreeID id) {
    return TreeParent::node(id);
}

// The op (peer, lamport, counter).
inline IdFull op(PeerID peer, Lamport lamport, Counter counter = 0) {
    return {peer, lamport, counter};
}

inline TreeDeltaItem create(TreeID target, TreeParent parent, FractionalIndex position, IdFull id) {
    return {target, A::Create{parent, std::move(position)}, id};
}
inline TreeDeltaItem move(TreeID target, TreeParent parent, FractionalIndex position, IdFull id) {
    return {target, A::Move{parent, std::move(position)}, id};
}
// With the defaults the node goes straight under the deleted root and carries no key, which the
// state then lists as the default FractionalIndex. A test that needs another deleted parent, or a
// key, passes them after the id.
inline TreeDeltaItem remove(TreeID target, IdFull id,
                            std::optional<FractionalIndex> position = std::nullopt,
                            TreeParent parent = TreeParent::deleted()) {
    return {target, A::Delete{parent, std::move(position)}, id};
}
inline TreeDeltaItem move_in_delete(TreeID target, TreeParent parent,
                                    std::optional<FractionalIndex> position, IdFull id) {
    return {target, A::MoveInDelete{parent, std::move(position)}, id};
}
// An UnCreate has neither parent nor position. The item still needs an id, so it gets one of
// kPeerIdMax with zero lamport and counter.
inline TreeDeltaItem uncreate(TreeID target) {
    return {target, A::UnCreate{}, {kPeerIdMax, 0, 0}};
}

// The ids of a parent's children in order.
inline std::vector<TreeID> child_ids(const TreeState& state, const TreeParent& parent) {
    std::vector<TreeID> out;
    // A parent without a list gives an empty vector, the same result as a parent whose list is
    // empty.
    if (const SiblingList* list = state.children(parent))
        for (const TreeChildElem& child : *list)
            out.push_back(child.id);
    return out;
}

// Every node is listed once, under its own parent, at the place its entry's NodePosition gives;
// the lists hold nothing else, ascend, and index both ways.
inline void expect_consistent(const TreeState& state) {
    // The ASSERT lines return from this helper alone, so a calling test runs on after a fatal
    // failure here.
    const std::vector<TreeID> ids = state.node_ids();
    for (const TreeID id : ids) {
        const std::optional<TreeNodeEntry> entry = state.get_node(id);
        const SiblingList* list = state.children(entry->parent);
        ASSERT_NE(list, nullptr) << debug(id);
        // The key falls back to the default one, as the state does for a node placed without a
        // key. The id of the last move is the second half, which keeps siblings with equal keys
        // apart.
        const NodePosition recorded{entry->position.value_or(FractionalIndex()),
                                    entry->last_move_id.idlp()};
        const std::optional<size_t> index = list->index_of(id, recorded);
        ASSERT_TRUE(index.has_value()) << debug(id);
        ASSERT_EQ(list->get(*index)->id, id);
        EXPECT_EQ(list->get(*index)->pos, recorded);
    }
    // Any node can be a parent, so the lists to visit are those of the two roots and of every
    // node, deleted ones included.
    std::vector<TreeParent> parents{TreeParent::root(), TreeParent::deleted()};
    for (const TreeID id : ids)
        parents.push_back(TreeParent::node(id));
    // The first loop shows that each node is in its parent's list; this total shows that nothing
    // is there besides. With three nodes, one of them listed twice, the total is 4 and the last
    // check fails.
    size_t listed = 0;
    for (const TreeParent& parent : parents) {
        const SiblingList* list = state.children(parent);
        if (!list) continue;
        listed += list->size();
        std::optional<TreeChildElem> previous;
        for (const TreeChildElem& child : *list) {
            ASSERT_TRUE(state.has_node(child.id))
                << debug(child.id) << " under " << debug(parent);
            EXPECT_EQ(state.get_node(child.id)->parent, parent);
            // The comparison is strict, so two siblings with the same position fail too.
            if (previous) {
                EXPECT_LT(previous->pos, child.pos);
            }
            previous = child;
        }
    }
    EXPECT_EQ(listed, ids.size());
}

}  // namespace vorn::tree_test

namespace vorn {

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads must stand in the
// namespace of the printed types, not in tree_test.
inline void PrintTo(const TreeID& value, std::ostream* out) {
    *out << debug(value);
}
inline void PrintTo(const NodePosition& value, std::ostream* out) {
    *out << debug(value);
}
inline void PrintTo(const TreeChildElem& value, std::ostream* out) {
    *out << debug(value);
}
inline void PrintTo(const TreeParent& value, std::ostream* out) {
    *out << debug(value);
}
inline void PrintTo(const TreeDiff& value, std::ostream* out) {
    *out << debug(value, true);
}
inline void PrintTo(const TreeState& state, std::ostream* out) {
    *out << debug(state.get_value()) << " with " << state.node_ids().size() << " nodes";
}

}  // namespace vorn
