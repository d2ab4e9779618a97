// SiblingList: the children of one tree parent, ordered by NodePosition. Small families live
// in a sorted array of at most 16; the 17th child turns the list into a B-tree with per-node
// counts and a child-to-leaf map, made when a child is first looked up, and it stays one. A
// family built whole stays as it was built until its first change: a document opened and only
// read never pays for the tree. Built from one run of creates, it keeps the children's keys
// alone; otherwise it is a sorted array of any length. A plain value, used by the thread that
// holds the document state's lock.
#pragma once

#include <compare>
#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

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

// Children that one run of creates made under one parent, each still where its create placed
// it: one peer, counters and lamports rising by one from the first child, so that a child costs
// its key alone. The keys are immutable and shared by copies.
struct CreateRun {
    PeerID peer = 0;
    Counter first_counter = 0;
    Lamport first_lamport = 0;
    std::shared_ptr<const std::vector<FractionalIndex>> keys;

    // The run of `children`, in order, when they are one; none otherwise (or when empty).
    static std::optional<CreateRun> of(std::span<const TreeChildElem> children);

    size_t size() const { return keys->size(); }
    // The place of node `id` in the run, when the run made it.
    std::optional<size_t> index_of(TreeID id) const;
    TreeID id_at(size_t index) const {
        return {peer, first_counter + static_cast<Counter>(index)};
    }
    // The create that made the child at `index`.
    IdFull op_at(size_t index) const {
        return {peer, first_lamport + static_cast<Lamport>(index), id_at(index).counter};
    }
    TreeChildElem at(size_t index) const;
    // How the child at `index` sorts against `pos`.
    std::strong_ordering compare(size_t index, const NodePosition& pos) const;
    // The first child that does not sort before `pos`.
    size_t lower_bound(const NodePosition& pos) const;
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

    class Iter;

    // The list of `children`, given in strictly ascending order (anything else is a fatal
    // error), kept as built until its first change: the state decoder's path.
    static SiblingList from_sorted(std::vector<TreeChildElem> children);
    // The list of the run's children, kept as that run until its first change.
    static SiblingList from_run(CreateRun run);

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
    // The child at an index; none past the end.
    std::optional<TreeChildElem> get(size_t index) const;
    std::optional<TreeChildElem> last() const;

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

    // A run turned into the array it stands for, before a change.
    void unpack_run();
    BTreeForm& to_btree();
    static HashMap<TreeID, LeafIndex>& leaves_of(const BTreeForm& btree);

    std::variant<std::vector<TreeChildElem>, CreateRun, BTreeForm> form_;
};

// The forward walk of a list's children, whichever form it holds. The child read from a run
// is made when the walk reaches it and valid until the next step. Invalidated by any change
// of the list.
class SiblingList::Iter {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = TreeChildElem;
    using difference_type = std::ptrdiff_t;
    using pointer = const TreeChildElem*;
    using reference = const TreeChildElem&;

    Iter() = default;

    const TreeChildElem& operator*() const;
    const TreeChildElem* operator->() const { return &**this; }
    Iter& operator++();
    void operator++(int) { ++*this; }
    friend bool operator==(const Iter& a, const Iter& b) {
        return a.array_ == b.array_ && a.run_ == b.run_ && a.at_ == b.at_ && a.tree_ == b.tree_;
    }

private:
    friend class SiblingList;
    explicit Iter(const TreeChildElem* array) : array_(array) {}
    Iter(const CreateRun& run, size_t at);
    explicit Iter(Tree::Iter tree) : tree_(tree) {}

    const TreeChildElem* array_ = nullptr;
    const CreateRun* run_ = nullptr;
    size_t at_ = 0;
    std::optional<TreeChildElem> current_;
    Tree::Iter tree_;
};

}  // namespace vorn
