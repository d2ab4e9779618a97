// HistoryCache: the map-set ops of every Map container, the move and set ops of every
// MovableList container, and the ops of every Tree container, kept in ordered sets so that a
// diff finds the op visible at a version with a short backward scan. Each part is built from
// the whole history on first use and then kept up to date as changes enter the op log. Lives
// in the op log behind its own mutex, which every caller holds.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "vorn/common/container_idx.h"
#include "vorn/common/ids.h"
#include "vorn/common/internal_string.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/op.h"
#include "vorn/common/value.h"
#include "vorn/common/version.h"
#include "vorn/oplog/change.h"
#include "vorn/oplog/change_store.h"

namespace vorn {

class TreeDiffCache;      // vorn/diff_calc/tree_diff_cache.h
struct ShallowRootStore;  // vorn/state/store/shallow_root_store.h

// A key's value in the state at the shallow root of a trimmed history: no op in the change
// store stands behind it, and every version sees it.
struct RootValue {
    std::optional<VornValue> value;  // none: deleted
};

// A map-set op: (peer, counter) names it in the change store, unless `root` holds its value.
struct MapOpEntry {
    Counter counter = 0;
    PeerID peer = 0;
    ContainerIdx container = ContainerIdx::from_u32(0);
    uint32_t key = 0;  // position in the checkout index's key table
    Lamport lamport = 0;
    std::optional<RootValue> root;

    // By container, key, lamport, then peer.
    friend std::strong_ordering operator<=>(const MapOpEntry& a, const MapOpEntry& b) {
        if (const auto c = a.container <=> b.container; c != 0) return c;
        if (const auto c = a.key <=> b.key; c != 0) return c;
        if (const auto c = a.lamport <=> b.lamport; c != 0) return c;
        return a.peer <=> b.peer;
    }
    friend bool operator==(const MapOpEntry& a, const MapOpEntry& b) { return (a <=> b) == 0; }
};

// A move of a movable-list element.
struct MoveEntry {
    IdLp elem;
    IdLp op;
    Counter counter = 0;  // of the move op

    friend std::strong_ordering operator<=>(const MoveEntry& a, const MoveEntry& b) {
        if (const auto c = a.elem <=> b.elem; c != 0) return c;
        return a.op <=> b.op;
    }
    friend bool operator==(const MoveEntry& a, const MoveEntry& b) { return (a <=> b) == 0; }
};

// A value set on a movable-list element.
struct SetEntry {
    Counter counter = 0;  // of the set op
    IdLp elem;
    IdLp op;

    friend std::strong_ordering operator<=>(const SetEntry& a, const SetEntry& b) {
        if (const auto c = a.elem <=> b.elem; c != 0) return c;
        return a.op <=> b.op;
    }
    friend bool operator==(const SetEntry& a, const SetEntry& b) { return (a <=> b) == 0; }
};

struct TreeOpEntry {
    TreeOpRef op;
    PeerID peer = 0;
    Lamport lamport = 0;
    Counter counter = 0;

    friend std::strong_ordering operator<=>(const TreeOpEntry& a, const TreeOpEntry& b) {
        if (const auto c = a.lamport <=> b.lamport; c != 0) return c;
        return a.peer <=> b.peer;
    }
    friend bool operator==(const TreeOpEntry& a, const TreeOpEntry& b) { return (a <=> b) == 0; }
};

struct CheckoutIndex {
    std::vector<InternalString> keys;
    HashMap<InternalString, uint32_t> key_positions;
    std::set<MapOpEntry> map_ops;
    std::set<MoveEntry> moves;
    std::set<SetEntry> sets;

    // The key's position, appending the key when it is new.
    uint32_t register_key(const InternalString& key);
};

struct TreeTableEntry {
    std::set<TreeOpEntry> ops;
    // The tree diff's replay of these ops, made by the diff on first use and kept between
    // diffs; guarded by the history cache's mutex like the rest of the entry.
    std::shared_ptr<TreeDiffCache> diff_cache;
};

// A map key's value at a version and the op that set it; no value when that op deleted it.
struct MapValueAt {
    std::optional<VornValue> value;
    IdLp id;
};

// The op that last placed a movable-list element.
struct ElementPositionOp {
    PeerID peer = 0;
    Lamport lamport = 0;
    Counter counter = 0;
    bool operator==(const ElementPositionOp&) const = default;
};

struct ElementValueAt {
    VornValue value;
    IdLp id;
};

class HistoryCache {
public:
    explicit HistoryCache(ChangeStore change_store);

    const std::optional<CheckoutIndex>& checkout_index() const { return checkout_index_; }
    const std::optional<HashMap<ContainerIdx, TreeTableEntry>>& tree_table() const {
        return tree_table_;
    }

    // The Tree container's entry; null when the tree part is not built or the container has
    // no op.
    TreeTableEntry* tree_entry(ContainerIdx container);

    // Records a new change into the parts that exist.
    void record_new_change(const Change& change);
    // Whether a change holds an op of a kind the cache keeps (map, movable-list or tree);
    // one that holds none need not be recorded.
    static bool keeps_any_op_of(const Change& change);
    // Creates the missing parts and fills them from the history.
    void ensure_built();
    // Fills the chosen parts from every change of the store.
    void build_from_history(bool checkout_index, bool tree_table);
    // Drops both parts.
    void clear();

    // The states at the shallow root of a trimmed history; null when nothing is trimmed.
    // Parts built afterwards take the root's content as entries that every version sees.
    const std::shared_ptr<ShallowRootStore>& shallow_root() const { return shallow_root_; }
    void set_shallow_root(std::shared_ptr<ShallowRootStore> root) {
        shallow_root_ = std::move(root);
    }

    // Every key of the Map container at the version.
    HashMap<InternalString, MapValueAt> map_state_at(ContainerIdx container,
                                                     const VersionVector& vv);
    // One key of the Map container at two versions, from one look-up of the key's writes; each
    // none when no write of the key is visible there.
    struct MapValuesAt {
        std::optional<MapValueAt> at_a;
        std::optional<MapValueAt> at_b;
    };
    MapValuesAt map_values_at(ContainerIdx container, const InternalString& key,
                              const VersionVector& a, const VersionVector& b);
    // Whether an insert of the version, or the shallow root, made the element: moves and sets of
    // a forged change may name elements that no insert made, and those never exist.
    bool movable_list_element_made(IdLp elem, const VersionVector& vv);
    // The op that last placed the element at the version (its last visible move, else its
    // creation); none when the element does not exist there.
    std::optional<ElementPositionOp> movable_list_position_op_at(IdLp elem, const VersionVector& vv,
                                                                 Lamport lamport_bound);
    // The element's value at the version (its last visible set, else the value it was
    // created with).
    std::optional<ElementValueAt> movable_list_value_at(IdLp elem, const VersionVector& vv,
                                                        Lamport lamport_bound);

private:
    void record_change(const Change& change, bool checkout_index, bool tree_table);
    // The id of the movable-list insert of the version that made the element.
    std::optional<ID> movable_list_creation_at(IdLp elem, const VersionVector& vv);
    // The keys of every map at the shallow root, as entries seen at every version.
    void record_root_maps();
    // The value the entry's op wrote, read off the change store unless the root holds it.
    std::optional<VornValue> value_of(const MapOpEntry& entry);

    std::optional<CheckoutIndex> checkout_index_;
    std::optional<HashMap<ContainerIdx, TreeTableEntry>> tree_table_;
    ChangeStore change_store_;
    std::shared_ptr<ShallowRootStore> shallow_root_;
};

}  // namespace vorn
