// SiblingList: the children of one tree parent, ordered by NodePosition. Small families live
// in a sorted array of at most 16; the 17th child turns the list into a B-tree with per-node
// counts and a child-to-leaf map, made when a child is first looked up, and it stays one. A
// family built whole stays a sorted array of any length until its first change: a document
// opened and only read never pays for the tree. A plain value, used by the thread that holds
// the document state's lock.
#pragma once

#include <compare>
#include <cstddef>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "vorn/btree/array_or_tree_iter.h"
#include "vorn/btree/btree.h"
#include "vorn/common/debug.h"
#include "vorn/common/ids.h"
#include "vorn/common/key_hasher.h"
#include "vorn/fractional_index/fractional_index.h"

namespace vorn {

// The sort key of a child among its siblings: its position key (the default key for a node
// placed without one), then the lamport, then the peer of the op that last placed it.
struct NodePosition {
    FractionalIndex position;
    IdLp idlp;
    friend std::strong_ordering operator<=>(const NodePosition&, const NodePosition&) = default;
    friend bool operator==(const NodePosition&, const NodePosition&) = default;
};

// One child of a parent.
struct TreeChildElem {
    NodePosition pos;
    TreeID id;
    bool operator==(const TreeChildElem&) const = default;
};

// NodePosition { position: FractionalIndex([128]), idlp: L4@7 }
void debug_fmt(DebugOut& out, const NodePosition& pos);
// Elem { pos, id }
void debug_fmt(DebugOut& out, const TreeChildElem& elem);

namespace detail {

// Each node caches the last child below it, for the sorted descent, and the number of
// children, for indexes. `last` means nothing while `count` is 0: a node of a long family
// keeps seventeen of these, and an optional would make each a word longer.
struct SiblingCache {
    NodePosition last;
    uint64_t count = 0;
    bool operator==(const SiblingCache& other) const {
        return count == other.count && (count == 0 || last == other.last);
    }
};

static_assert(sizeof(SiblingCache) == sizeof(NodePosition) + sizeof(uint64_t));

struct SiblingTrait {
    using Elem = TreeChildElem;
    using Cache = SiblingCache;
    static Cache leaf_cache(const TreeChildElem& elem) { return {elem.pos, 1}; }
    static Cache combine(std::span<const Cache> children);
    static uint64_t length(const TreeChildElem&) { return 1; }
};

}  // namespace detail

class SiblingList {
public:
    static constexpr size_t kMaxArrayLen = 16;
    using Tree = BTree<detail::SiblingTrait>;

    using Iter = ArrayOrTreeIter<Tree>;

    // The list of `children`, given in strictly ascending order (anything else is a fatal
    // error), kept as that array: the state decoder's path.
    static SiblingList from_sorted(std::vector<TreeChildElem> children);

    // Adds a child at its sorted place. A child with an equal NodePosition already in the
    // list is a fatal error.
    void insert(NodePosition pos, TreeID id);
    // Takes the child out; nothing happens when no child `id` stands at `pos`, the position
    // its node records.
    void remove(TreeID id, const NodePosition& pos);

    // The 0-based place of child `id` at `pos`, the position its node records; none when no
    // such child is in the list.
    std::optional<size_t> index_of(TreeID id, const NodePosition& pos) const;
    // Whether a child with exactly this NodePosition is present.
    bool contains_position(const NodePosition& pos) const;
    // The child at an index, or nullptr past the end. Valid until the list changes.
    const TreeChildElem* get(size_t index) const;
    const TreeChildElem* last() const;

    size_t size() const;
    bool empty() const { return size() == 0; }
    bool is_btree() const { return std::holds_alternative<BTreeForm>(form_); }

    Iter begin() const;
    Iter end() const;

private:
    struct BTreeForm {
        Tree tree;
        // None until a lookup needs it: a document read in whole lays out long families that
        // nothing asks a child of, and the map would be as large as the tree.
        mutable std::optional<HashMap<TreeID, LeafIndex>> leaves;
    };

    BTreeForm& to_btree();
    static HashMap<TreeID, LeafIndex>& leaves_of(const BTreeForm& btree);

    std::variant<std::vector<TreeChildElem>, BTreeForm> form_;
};

}  // namespace vorn
