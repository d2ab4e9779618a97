// NodeTable: what a tree state records of each node it knows, by the node's id. The records
// sit one after another in blocks that never move, found through an open-addressing index of
// record numbers: a tree may hold hundreds of thousands of nodes, and a node-based map spent a
// link, an allocation and a bucket on each. A plain value, used by the thread that holds the
// document state's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "vorn/common/ids.h"
#include "vorn/fractional_index/fractional_index.h"
#include "vorn/state/tree/sibling_list.h"
#include "vorn/state/tree/tree_parent.h"

namespace vorn {

struct TreeNodeEntry {
    TreeParent parent;
    // None when the node was placed without a key (a local delete).
    std::optional<FractionalIndex> position;
    // The op that last placed the node.
    IdFull last_move_id;
    // Where the node stands among its siblings.
    NodePosition sibling_position() const {
        return {position.value_or(FractionalIndex()), last_move_id.idlp()};
    }
    bool operator==(const TreeNodeEntry&) const = default;
};

class NodeTable {
public:
    using Record = std::pair<TreeID, TreeNodeEntry>;
    using Iter = std::deque<Record>::const_iterator;

    // The node's entry, or nullptr when the table does not know it. Valid until the table
    // changes.
    TreeNodeEntry* find(TreeID id);
    const TreeNodeEntry* find(TreeID id) const;
    // Adds the node with `entry` when it is not known yet; either way, the node's entry and
    // whether it was added. Entries already held stay where they are.
    std::pair<TreeNodeEntry*, bool> try_emplace(TreeID id, TreeNodeEntry entry);
    // Forgets the node; nothing happens when it is not known. The last record takes its place.
    void erase(TreeID id);
    // Room in the index for `count` nodes in all, so that adding up to that many rebuilds
    // nothing.
    void reserve(size_t count);

    size_t size() const { return records_.size(); }
    // Every record, in the order the nodes were added (an erased node's place is taken by the
    // last one).
    Iter begin() const { return records_.begin(); }
    Iter end() const { return records_.end(); }

    // The same nodes with equal entries, in any order.
    friend bool operator==(const NodeTable& a, const NodeTable& b);

private:
    static constexpr uint32_t kEmpty = UINT32_MAX;

    // The index slot holding `id`'s record number, or the empty slot where it would go.
    size_t slot_of(TreeID id) const;
    size_t home_slot(TreeID id) const;
    void rebuild_index(size_t slots);

    std::deque<Record> records_;
    // Record numbers by hash, linear probing; at most half full, so that a search for a node
    // not there (every node created) ends within a step or two.
    std::vector<uint32_t> index_;
    // log2 of the index's size.
    int index_bits_ = 0;
};

// A record is its id and entry with no room to spare.
static_assert(sizeof(NodeTable::Record) == 64);

}  // namespace vorn
