// BTree: the engine's ordered sequence of elements with caches. Every ordered structure of the
// container states (text elements, style runs, the tracker's spans, delta items, list items,
// sibling lists) is one of these, told apart only by its trait. A plain value, used by one
// thread at a time.
//
// Shape. Each element sits in a leaf of its own, addressed by a LeafIndex that stays valid for
// as long as that leaf exists, whatever happens to the nodes above it (splits, merges,
// rebalancing). Removing a leaf makes its handle stale, recognisably: every call below that
// takes a LeafIndex treats a stale one as a fatal error, except get() and contains(), which
// answer "absent". All leaves hang at the same depth below internal nodes of at most
// kMaxChildren children (at least kMinChildren, the root excepted); every internal node keeps,
// next to each child, the Cache of that child's subtree. n is the number of leaves; the height
// is O(log n) and nothing recurses deeper than the height.
//
// The trait. A type with
//     using Elem = ...;        // the element
//     using Cache = ...;       // default-constructed: the cache of no elements
//     static Cache leaf_cache(const Elem&);
//     static Cache combine(std::span<const Cache> children);  // a node's cache, in order
//     static uint64_t length(const Elem&);    // the element's extent in cursor offsets
// and optionally
//     using CacheDiff = ...;   // cheap re-propagation of a cache that adds up:
//     static CacheDiff cache_diff(const Cache& before, const Cache& after);
//     static void apply_diff(Cache&, const CacheDiff&);
//     // merging (all three or none; without them nothing merges):
//     static bool can_merge(const Elem& left, const Elem& right);
//     static void merge_right(Elem& self, Elem&& next);   // self followed by next
//     static void merge_left(Elem& self, Elem&& prev);    // prev followed by self
//     // splitting (without it, a cursor strictly inside an element cannot be split):
//     static Elem split(Elem& self, uint64_t offset);    // self keeps [0, offset)
//     static constexpr size_t max_children = 16;         // even, at least 4
// When CacheDiff is given, combine(caches) with one child's cache changed from a to b must
// equal the old combination with cache_diff(a, b) applied; check() verifies it.
//
// Cursors. A BTreeCursor names a place inside the sequence: a leaf and an offset from 0 to the
// element's length, the place before that unit of the element. What an offset counts is the
// trait's. A cursor stays meaningful until its element changes (a merge in front of an element
// moves every offset in it).
//
// Validity. A LeafIndex stays valid until its leaf is removed (remove, remove_range, drain,
// clear). Iterators, cursors obtained from queries and caches read by reference are valid only
// until the next mutating call. A copy of a tree resolves the same handles to its own copies of
// the elements; a handle of one tree given to another unrelated tree is not detected.
#pragma once

#include <array>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "vorn/btree/gen_arena.h"
#include "vorn/common/debug.h"
#include "vorn/common/fatal.h"

namespace vorn {

using LeafIndex = GenIndex;

struct BTreeCursor {
    LeafIndex leaf;
    uint64_t offset = 0;
    bool operator==(const BTreeCursor&) const = default;
};

// BTreeCursor { leaf: GenIndex { slot: 3, generation: 0 }, offset: 2 }
void debug_fmt(DebugOut& out, const BTreeCursor& cursor);

// The answer to a query: the place found, and whether every step of the descent found a child
// (or an element) that holds the position rather than falling back on the last one.
struct QueryResult {
    BTreeCursor cursor;
    bool found = false;
};

// One step of a query inside an internal node: the child to descend into.
struct ChildPick {
    size_t index = 0;
    bool found = true;
};

// The last step of a query, inside the element reached.
struct LeafPick {
    uint64_t offset = 0;
    bool found = true;
};

// The place where inserted content begins, and the leaf that took the right part of an
// element split to make room (absent when nothing was split).
struct InsertResult {
    BTreeCursor cursor;
    std::optional<LeafIndex> split_off;
};

// Which child takes a position that falls on the boundary between two children.
enum class Bias : uint8_t {
    Left,   // the earlier one: passes a child only while the position exceeds its measure
    Right,  // the later one: passes a child while the position reaches its measure
};

// The query step most traits use: visits `caches` in order, subtracting from `remaining` the
// measure of every child passed, and picks the first child that holds the remaining position.
// When none does it picks the last child (not found) with the remainder after the children
// before it. `caches` must not be empty.
template <class Cache, class Measure>
ChildPick pick_child_by_measure(std::span<const Cache> caches, uint64_t& remaining,
                                Measure&& measure, Bias bias = Bias::Right);

template <class T>
concept BTreeTrait = std::default_initializable<typename T::Cache> &&
    requires(const typename T::Elem& elem, std::span<const typename T::Cache> children) {
    { T::leaf_cache(elem) } -> std::same_as<typename T::Cache>;
    { T::combine(children) } -> std::same_as<typename T::Cache>;
    { T::length(elem) } -> std::convertible_to<uint64_t>;
};

namespace detail {

template <class T>
concept BTreeCacheDiff = requires(typename T::Cache& cache, const typename T::CacheDiff& diff) {
    {
        T::cache_diff(std::as_const(cache), std::as_const(cache))
        } -> std::same_as<typename T::CacheDiff>;
    T::apply_diff(cache, diff);
};

template <class T>
concept BTreeMerge = requires(typename T::Elem& self, typename T::Elem&& other) {
    { T::can_merge(std::as_const(self), std::as_const(self)) } -> std::same_as<bool>;
    T::merge_right(self, std::move(other));
    T::merge_left(self, std::move(other));
};

template <class T>
concept BTreeSplit = requires(typename T::Elem& self, uint64_t offset) {
    { T::split(self, offset) } -> std::same_as<typename T::Elem>;
};

template <class T>
constexpr size_t btree_max_children() {
    if constexpr (requires { T::max_children; })
        return T::max_children;
    else
        return 16;
}

}  // namespace detail

template <BTreeTrait Trait>
class BTree {
public:
    using Elem = typename Trait::Elem;
    using Cache = typename Trait::Cache;

    static constexpr size_t kMaxChildren = detail::btree_max_children<Trait>();
    static constexpr size_t kMinChildren = kMaxChildren / 2;
    static_assert(kMaxChildren >= 4 && kMaxChildren % 2 == 0 && kMaxChildren < 256);

    class Iter;

    // An empty tree holds no node at all.
    BTree() = default;
    BTree(const BTree&) = default;
    BTree& operator=(const BTree&) = default;
    // The source is left empty.
    BTree(BTree&& other) noexcept;
    BTree& operator=(BTree&& other) noexcept;

    // A tree of `values` in order, built in one pass without merging: O(n). Its leaves are
    // read back in order by iterating it.
    static BTree from_elems(std::vector<Elem> values);

    bool empty() const { return leaves_.empty(); }
    // The number of leaves.
    size_t size() const { return leaves_.size(); }
    // Internal nodes and leaves together: the tree's size for cost estimates.
    size_t node_count() const { return nodes_.size() + leaves_.size(); }
    // The cache of the whole sequence; Cache{} when empty.
    const Cache& root_cache() const { return root_cache_; }

    // --- Leaves ---

    const Elem& elem(LeafIndex leaf) const { return live_leaf(leaf).elem; }
    // The element, or nullptr when the leaf was removed.
    const Elem* get(LeafIndex leaf) const;
    bool contains(LeafIndex leaf) const { return leaves_.contains(leaf); }

    // O(log n).
    std::optional<LeafIndex> first_leaf() const;
    std::optional<LeafIndex> last_leaf() const;
    // The neighbours in order: O(1) amortized over a walk, O(log n) at worst.
    std::optional<LeafIndex> next_leaf(LeafIndex leaf) const;
    std::optional<LeafIndex> prev_leaf(LeafIndex leaf) const;
    // The first leaf after `after` (from the start when absent) that is reached without
    // entering any subtree whose cache fails `keep` (a predicate on const Cache&); the leaf's
    // own cache must pass too. With a predicate that holds for a node whenever it holds for one
    // of its descendants (a count above zero), this finds the next marked leaf in O(log n)
    // per leaf skipped over in whole subtrees.
    template <class Keep>
    std::optional<LeafIndex> next_leaf_where(std::optional<LeafIndex> after, Keep&& keep) const;
    // The order of two leaves in the sequence. O(log n).
    std::strong_ordering compare_order(LeafIndex a, LeafIndex b) const;
    // Whether the two leaves hang from the same internal node.
    bool same_parent(LeafIndex a, LeafIndex b) const;

    // --- Queries ---

    // Descends from the root, asking `query` at every internal node
    //     ChildPick find_child(std::span<const Cache> children)
    // and at the element reached
    //     LeafPick find_in_leaf(const Elem&)
    // The query object carries its own state (the remaining position, sums of what it passed).
    // Absent for an empty tree; `found` is the conjunction of every step's flag. A picked index
    // past the children is a fatal error. O(height) calls of find_child.
    template <class Query>
    std::optional<QueryResult> query(Query&& search) const;
    // The element holding position `pos` of `measure` (const Cache& -> uint64_t): right-biased
    // descent with pick_child_by_measure, offset = what remains at the element. A position at
    // or beyond the total lands at the end of the last element, not found.
    template <class Measure>
    std::optional<QueryResult> find_by_measure(uint64_t pos, Measure&& measure) const;
    // Calls `visit` (const Cache&) for subtrees that together hold exactly the leaves before
    // `leaf`: at every level, the siblings to the left of the path, the nearest level first.
    // O(height * kMaxChildren).
    template <class Visit>
    void for_each_cache_before(LeafIndex leaf, Visit&& visit) const;
    // The sum of `measure` over the leaves before `leaf`: its path index in that measure.
    template <class Measure>
    uint64_t sum_before(LeafIndex leaf, Measure&& measure) const;

    // --- Iteration ---

    // Walks the leaves in order; dereferences to the element, leaf() gives its handle.
    Iter begin() const;
    Iter end() const;
    // The walk starting at `leaf`.
    Iter iter_at(LeafIndex leaf) const;

    // --- Mutation ---
    // Every mutation keeps the caches exact along the paths it touches.

    // Adds `value` as the last leaf, without merging. O(log n).
    LeafIndex push_back(Elem value);
    // Adds `value` as a new leaf right before or after `leaf`, without merging. O(log n).
    LeafIndex insert_before(LeafIndex leaf, Elem value);
    LeafIndex insert_after(LeafIndex leaf, Elem value);

    // Appends `value`, merging it into the last element when can_merge(last, value) holds.
    // Returns the cursor where `value`'s content begins.
    BTreeCursor push(Elem value);
    // Inserts `value` at `at` (offset at most the length of E, the element there) by the
    // trait's rules:
    //  1. offset 0 and can_merge(value, E): merged in front of E (merge_left); cursor (E, 0);
    //  2. offset = length of E and can_merge(E, value): merged after E; cursor (E, old length);
    //  3. otherwise a new leaf for `value`: before E at offset 0, after E at its end, and
    //     between the two parts of E split at the offset in between (the right part takes
    //     another new leaf, reported as split_off); cursor (new leaf, 0).
    // An offset past the element, or inside it without a split rule, is a fatal error.
    InsertResult insert(BTreeCursor at, Elem value);
    // Splits the element at an offset strictly inside it: the element keeps [0, offset), a new
    // leaf right after it takes the rest; returns that leaf. At 0 or at the element's end (or
    // past it) nothing changes and the result is absent.
    std::optional<LeafIndex> split(BTreeCursor at);

    // Calls `change` (Elem&) on the element, then re-propagates its cache: one diff applied per
    // level with a CacheDiff, one combine of a node's children per level without. Returns what
    // `change` returns. `change` must not touch the tree.
    template <class Change>
    decltype(auto) update(LeafIndex leaf, Change&& change);
    // Calls `change` (Elem&) on every element from `first` up to `end` (excluded; absent: to
    // the last leaf), in order, and re-propagates the caches once per node touched:
    // O(k + height * kMaxChildren) for k elements. `end` lying before `first` is a fatal error.
    template <class Change>
    void update_range(LeafIndex first, std::optional<LeafIndex> end, Change&& change);

    // Removes one leaf and returns its element. O(log n).
    Elem remove(LeafIndex leaf);
    // Removes every leaf from `first` up to `end` (excluded; absent: to the last leaf), handing
    // each element to `collect` (Elem&&) in order, then rebalances once: O(k + log^2 n).
    // `end` lying before `first` is a fatal error.
    template <class Collect>
    void remove_range(LeafIndex first, std::optional<LeafIndex> end, Collect&& collect);
    // Removes the content between two cursors (`end` not before `start`): elements cut by a
    // cursor are split there first, so only the parts inside go; the parts left on either side
    // stay separate elements. Each removed element or part goes to `collect` in order. A
    // cursor past its element is a fatal error.
    template <class Collect>
    void drain(BTreeCursor start, BTreeCursor end, Collect&& collect);
    // Removes everything; every handle becomes stale.
    void clear();

    // Verifies the structure: equal leaf depth, child counts, parent links and every cache
    // against a fresh combination of its children (Cache needs ==). A violation is a fatal
    // error naming it. O(n); meant for tests.
    void check() const;

private:
    static constexpr uint32_t kNone = UINT32_MAX;

    // Leaves and nodes know their place among their parent's children, so that a walk up from
    // a leaf (cache updates, neighbours, path sums) never searches a node for the child it came
    // from.
    struct Leaf {
        Elem elem;
        uint32_t parent;
        uint8_t position;
    };

    // Children are leaf slots in a bottom node, node slots otherwise. One spare place lets a
    // node overflow by one before it is split.
    struct Node {
        uint32_t parent = kNone;
        bool bottom = true;
        uint8_t count = 0;
        uint8_t position = 0;
        std::array<uint32_t, kMaxChildren + 1> children{};
        std::array<Cache, kMaxChildren + 1> caches{};

        std::span<const Cache> child_caches() const { return {caches.data(), count}; }
    };

    const Leaf& live_leaf(LeafIndex leaf) const;
    Node& node(uint32_t slot) { return nodes_.at_slot(slot); }
    const Node& node(uint32_t slot) const { return nodes_.at_slot(slot); }
    size_t child_position(const Node& parent, uint32_t child) const;
    // Puts `child` at place i of `parent`'s children and tells the child where it hangs.
    void place_child(uint32_t parent, size_t i, uint32_t child);
    uint32_t leftmost_bottom(uint32_t slot) const;
    uint32_t rightmost_bottom(uint32_t slot) const;
    std::optional<uint32_t> next_bottom(uint32_t bottom) const;
    std::optional<uint32_t> prev_bottom(uint32_t bottom) const;

    void insert_child(uint32_t parent, size_t pos, uint32_t child, Cache cache);
    void erase_children(uint32_t parent, size_t from, size_t to);
    void propagate(uint32_t slot, const Cache& before, const Cache& after);
    void recompute_upwards(uint32_t slot);
    void split_overflowing(uint32_t slot);
    LeafIndex insert_leaf(uint32_t parent, size_t pos, Elem value);
    void refresh_levels(std::vector<GenIndex> dirty, std::vector<GenIndex>* survivors);
    void rebalance_from(uint32_t slot);
    uint32_t fix_node(uint32_t slot);
    void move_children(uint32_t from, size_t first, size_t last, uint32_t to, size_t at);
    void collapse_root();
    Cache node_cache(uint32_t slot) const;

    GenArena<Leaf> leaves_;
    GenArena<Node> nodes_;
    uint32_t root_ = kNone;
    Cache root_cache_{};
};

// Forward walk over the leaves of a tree. Invalidated by any mutation of the tree.
template <BTreeTrait Trait>
class BTree<Trait>::Iter {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Elem;
    using difference_type = std::ptrdiff_t;
    using pointer = const Elem*;
    using reference = const Elem&;

    Iter() = default;
    const Elem& operator*() const { return tree_->leaves_.at_slot(slot()).elem; }
    const Elem* operator->() const { return &**this; }
    LeafIndex leaf() const { return tree_->leaves_.index_of_slot(slot()); }
    Iter& operator++();
    Iter operator++(int) {
        Iter old = *this;
        ++*this;
        return old;
    }
    bool operator==(const Iter& other) const {
        return node_ == other.node_ && index_ == other.index_;
    }

private:
    friend class BTree;
    Iter(const BTree* tree, uint32_t node, size_t index)
        : tree_(tree), node_(node), index_(index) {}
    uint32_t slot() const { return tree_->node(node_).children[index_]; }

    const BTree* tree_ = nullptr;
    uint32_t node_ = kNone;
    size_t index_ = 0;
};

}  // namespace vorn

#include "vorn/btree/btree_impl.h"
