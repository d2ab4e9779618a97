// NodeTable: what a tree state records of each node it knows, by the node's id. The records
// sit one after another in blocks that never move, found through an open-addressing index of
// record numbers: a tree may hold hundreds of thousands of nodes, and a node-based map spent a
// link, an allocation and a bucket on each. A long run of creates under one parent is kept as
// that run, its nodes' entries made from it when read, until a node of it gets a record of
// its own (when it moves) or leaves (then the whole run becomes records): a document opened
// and only read keeps no record for them. A plain value, used by the thread that holds the
// document state's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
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
    NodePosition sibling_position() const& {
        return {position.value_or(FractionalIndex()), last_move_id.idlp()};
    }
    // The same from an entry read by value, whose key it takes.
    NodePosition sibling_position() && {
        return {std::move(position).value_or(FractionalIndex()), last_move_id.idlp()};
    }
    bool operator==(const TreeNodeEntry&) const = default;
};

class NodeTable {
public:
    using Record = std::pair<TreeID, TreeNodeEntry>;
    class Iter;

    // Runs shorter than this are kept as records: a run costs a look-up step for every node
    // sought, and saves little on a few nodes.
    static constexpr size_t kShortestRun = 64;

    // The node's entry, made a record of its own when a run held it; nullptr when the table
    // does not know the node. Valid until the table changes.
    TreeNodeEntry* find(TreeID id);
    // The node's entry; none when the table does not know it.
    std::optional<TreeNodeEntry> entry_of(TreeID id) const;
    std::optional<TreeParent> parent_of(TreeID id) const;
    std::optional<IdFull> last_move_of(TreeID id) const;
    bool contains(TreeID id) const;
    // Adds the node with `entry` when it is not known yet; either way, the node's entry and
    // whether it was added. Entries already held stay where they are.
    std::pair<TreeNodeEntry*, bool> try_emplace(TreeID id, TreeNodeEntry entry);
    // Adds the nodes of `run` under `parent`, each placed by the create that made it. None of
    // them may be known yet: the caller makes sure.
    void add_run(const TreeParent& parent, CreateRun run);
    // Forgets the node; nothing happens when it is not known. The last record takes its place.
    void erase(TreeID id);
    // Room in the index for `count` records in all, so that adding up to that many rebuilds
    // nothing.
    void reserve(size_t count);

    size_t size() const { return records_.size() + run_nodes_ - overridden_; }
    // Every node once: the records in the order the nodes were added (an erased node's place
    // is taken by the last one), then the nodes of the runs.
    Iter begin() const;
    Iter end() const;

    // The same nodes with equal entries, in any order.
    friend bool operator==(const NodeTable& a, const NodeTable& b);

private:
    struct Run {
        TreeParent parent;
        CreateRun nodes;
        TreeNodeEntry entry_at(size_t index) const {
            return {parent, (*nodes.keys)[index], nodes.op_at(index)};
        }
    };
    // A run node: its run and place in it.
    struct RunPlace {
        const Run* run;
        size_t index;
    };

    static constexpr uint32_t kEmpty = UINT32_MAX;

    // The index slot holding `id`'s record number, or the empty slot where it would go.
    size_t slot_of(TreeID id) const;
    size_t home_slot(TreeID id) const;
    void rebuild_index(size_t slots);
    const Record* record_of(TreeID id) const;
    std::optional<RunPlace> run_place_of(TreeID id) const;
    // The order of runs_: whether `id` sorts before the run's first node.
    static bool sorts_before_run(TreeID id, const Run& run);
    TreeNodeEntry* append(TreeID id, TreeNodeEntry entry, size_t slot);
    // Gives every node of the run that has none a record, and forgets the run.
    void turn_into_records(const Run& run);

    std::deque<Record> records_;
    // Record numbers by hash, linear probing; at most half full, so that a search for a node
    // not there (every node created) ends within a step or two.
    std::vector<uint32_t> index_;
    // log2 of the index's size.
    int index_bits_ = 0;
    // By peer, then first counter; no two hold one node.
    std::vector<Run> runs_;
    // The nodes the runs hold, and how many of them have a record too (which wins).
    size_t run_nodes_ = 0;
    size_t overridden_ = 0;
};

// The walk of every node of a table, giving each node's id and entry; the record of a run
// node is made when the walk reaches it and valid until the next step. Invalidated by any
// change of the table.
class NodeTable::Iter {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Record;
    using difference_type = std::ptrdiff_t;
    using pointer = const Record*;
    using reference = const Record&;

    Iter() = default;

    const Record& operator*() const;
    const Record* operator->() const { return &**this; }
    Iter& operator++();
    void operator++(int) { ++*this; }
    friend bool operator==(const Iter& a, const Iter& b) {
        return a.record_ == b.record_ && a.run_ == b.run_ && a.index_ == b.index_;
    }

private:
    friend class NodeTable;
    Iter(const NodeTable& table, size_t record, size_t run);
    // Past the records: skips the run nodes that have one, and reads the node reached.
    void settle();

    const NodeTable* table_ = nullptr;
    // The record reached, then, past the records, the run and the place in it.
    size_t record_ = 0;
    size_t run_ = 0;
    size_t index_ = 0;
    std::optional<Record> current_;
};

// A record is its id and entry with no room to spare.
static_assert(sizeof(NodeTable::Record) == 64);

}  // namespace vorn
