// Member definitions of BTree; included by btree.h only.
#pragma once

#include <algorithm>

namespace vorn {

// Builds, searches, edits and checks a B-tree whose leaves and nodes sit in two arenas and whose
// nodes store one cache per child. Queries descend from root_ by those caches, while work that
// starts at a leaf handle climbs through the parent slot and position kept in each child. A single
// edit changes one bottom node, brings the caches above up to date and only then splits or merges
// nodes, since those steps move caches without changing totals. An arena insert may relocate
// entries, so nodes are named by slot and looked up again after one.
template <class Cache, class Measure>
ChildPick pick_child_by_measure(std::span<const Cache> caches, uint64_t& remaining,
                                Measure&& measure, Bias bias) {
    if (caches.empty()) fatal("B-tree query step over a node without children");
    for (size_t i = 0;; ++i) {
        const uint64_t size = measure(caches[i]);
        // The bias decides a position on a boundary. With sizes 3, 4, 5 and remaining 3, Right
        // goes on to child 1 with 0 left, while Left stays in child 0 with 3. Right also steps
        // over children of size zero.
        if (bias == Bias::Right ? remaining < size : remaining <= size) return {i, true};
        // The last child is taken without subtracting its size, so remaining stays relative to
        // that child's start. With sizes 3, 4, 5 and remaining 13 the result is child 2, not
        // found, with 6 left.
        if (i + 1 == caches.size()) return {i, false};
        remaining -= size;
    }
}

// Leaf handles hold a slot and a generation, and both travel with the arenas, so handles from the
// source resolve in the new tree. The source ends as a valid empty tree because its root and root
// cache are reset together with its arenas.
template <BTreeTrait Trait>
BTree<Trait>::BTree(BTree&& other) noexcept
    : leaves_(std::move(other.leaves_)),
      nodes_(std::move(other.nodes_)),
      root_(std::exchange(other.root_, kNone)),
      root_cache_(std::exchange(other.root_cache_, Cache{})) {}

template <BTreeTrait Trait>
BTree<Trait>& BTree<Trait>::operator=(BTree&& other) noexcept {
    leaves_ = std::move(other.leaves_);
    nodes_ = std::move(other.nodes_);
    root_ = std::exchange(other.root_, kNone);
    root_cache_ = std::exchange(other.root_cache_, Cache{});
    return *this;
}

// Builds bottom-up: the elements fill the bottom nodes, then each finished level is grouped under
// a new one until a single node is left. Each cache is computed once, with no splitting or
// propagating.
template <BTreeTrait Trait>
BTree<Trait> BTree<Trait>::from_elems(std::vector<Elem> values) {
    BTree tree;
    if (values.empty()) return tree;

    // Each level is cut into the fewest nodes of at most kMaxChildren children, sized evenly,
    // which leaves every node of a level of several at least kMinChildren.
    auto group_sizes = [](size_t total) {
        // Rounds up to the fewest groups, then hands the remainder out one by one. If kMaxChildren
        // were 8, a total of 17 would give 3 groups of 6, 6 and 5 instead of 8, 8 and 1.
        const size_t groups = (total + kMaxChildren - 1) / kMaxChildren;
        std::vector<size_t> sizes(groups, total / groups);
        for (size_t g = 0; g < total % groups; ++g)
            ++sizes[g];
        return sizes;
    };

    // Room for exactly the internal nodes made below, level by level: a long family's tree
    // is built whole at once, and room to spare there is as large as its nodes.
    size_t internal_nodes = 0;
    size_t width = values.size();
    // Runs at least once because even a single element needs a bottom node above it. With a
    // maximum of 8, 17 elements need 3 nodes and then 1, so 4 in all.
    do {
        width = (width + kMaxChildren - 1) / kMaxChildren;
        internal_nodes += width;
    } while (width > 1);
    tree.leaves_.reserve(values.size());
    tree.nodes_.reserve(internal_nodes);
    std::vector<uint32_t> level;
    std::vector<Cache> level_caches;
    size_t next = 0;
    for (size_t size : group_sizes(values.size())) {
        const uint32_t slot = tree.nodes_.insert(Node{}).slot;
        for (size_t i = 0; i < size; ++i, ++next) {
            // The cache has to be taken before the element is moved into the arena on the next
            // statement.
            Cache cache = Trait::leaf_cache(values[next]);
            const auto position = static_cast<uint8_t>(i);
            const uint32_t leaf =
                tree.leaves_.insert(Leaf{std::move(values[next]), slot, position}).slot;
            Node& node = tree.node(slot);
            node.children[i] = leaf;
            node.caches[i] = std::move(cache);
        }
        // The count must be set before node_cache, which combines only the caches the count covers
        // and returns an empty cache for a count of zero.
        tree.node(slot).count = static_cast<uint8_t>(size);
        level.push_back(slot);
        level_caches.push_back(tree.node_cache(slot));
    }
    while (level.size() > 1) {
        std::vector<uint32_t> upper;
        std::vector<Cache> upper_caches;
        size_t child = 0;
        for (size_t size : group_sizes(level.size())) {
            Node fresh;
            // Must be set before place_child, which reads this flag to decide whether a child slot
            // belongs to the leaf arena or the node arena.
            fresh.bottom = false;
            const uint32_t slot = tree.nodes_.insert(std::move(fresh)).slot;
            // This reference holds through the inner loop because nothing is inserted into nodes_
            // until the next group.
            Node& node = tree.node(slot);
            for (size_t i = 0; i < size; ++i, ++child) {
                tree.place_child(slot, i, level[child]);
                node.caches[i] = std::move(level_caches[child]);
            }
            node.count = static_cast<uint8_t>(size);
            upper.push_back(slot);
            upper_caches.push_back(tree.node_cache(slot));
        }
        level = std::move(upper);
        level_caches = std::move(upper_caches);
    }
    tree.root_ = level[0];
    tree.root_cache_ = std::move(level_caches[0]);
    return tree;
}

template <BTreeTrait Trait>
const typename BTree<Trait>::Elem* BTree<Trait>::get(LeafIndex leaf) const {
    const Leaf* found = leaves_.get(leaf);
    return found == nullptr ? nullptr : &found->elem;
}

// The gate for methods handed a leaf handle: a stale one is fatal here, whereas get reports it as
// nullptr. Past this check the bare slot may be used.
template <BTreeTrait Trait>
const typename BTree<Trait>::Leaf& BTree<Trait>::live_leaf(LeafIndex leaf) const {
    const Leaf* found = leaves_.get(leaf);
    if (found == nullptr) fatal("B-tree leaf handle is stale");
    return *found;
}

// Reads the position stored in the child instead of scanning the parent, so it is constant time
// but right only while every move of a child goes through place_child. The parent serves only to
// tell which arena the child slot belongs to.
template <BTreeTrait Trait>
size_t BTree<Trait>::child_position(const Node& parent, uint32_t child) const {
    return parent.bottom ? leaves_.at_slot(child).position : node(child).position;
}

// Writes both directions of the link together: the parent's child slot, and the child's parent and
// position. It leaves count and caches alone, so callers must move the matching cache and adjust
// the count themselves.
template <BTreeTrait Trait>
void BTree<Trait>::place_child(uint32_t parent, size_t i, uint32_t child) {
    Node& up = node(parent);
    up.children[i] = child;
    if (up.bottom) {
        Leaf& leaf = leaves_.at_slot(child);
        leaf.parent = parent;
        leaf.position = static_cast<uint8_t>(i);
    } else {
        Node& below = node(child);
        below.parent = parent;
        below.position = static_cast<uint8_t>(i);
    }
}

// Relies on every internal node on the way having at least one child, as entry 0 is read without
// looking at the count.
template <BTreeTrait Trait>
uint32_t BTree<Trait>::leftmost_bottom(uint32_t slot) const {
    while (!node(slot).bottom)
        slot = node(slot).children[0];
    return slot;
}

template <BTreeTrait Trait>
uint32_t BTree<Trait>::rightmost_bottom(uint32_t slot) const {
    while (!node(slot).bottom)
        slot = node(slot).children[node(slot).count - 1];
    return slot;
}

// Climbs until some ancestor has a sibling to the right, then descends along that sibling's left
// edge. Running out of parents means the given node was the last one on the bottom level.
template <BTreeTrait Trait>
std::optional<uint32_t> BTree<Trait>::next_bottom(uint32_t bottom) const {
    uint32_t child = bottom;
    for (uint32_t parent = node(child).parent; parent != kNone; parent = node(child).parent) {
        const Node& up = node(parent);
        const size_t pos = child_position(up, child);
        if (pos + 1 < up.count) return leftmost_bottom(up.children[pos + 1]);
        child = parent;
    }
    return std::nullopt;
}

template <BTreeTrait Trait>
std::optional<uint32_t> BTree<Trait>::prev_bottom(uint32_t bottom) const {
    uint32_t child = bottom;
    for (uint32_t parent = node(child).parent; parent != kNone; parent = node(child).parent) {
        const Node& up = node(parent);
        const size_t pos = child_position(up, child);
        if (pos > 0) return rightmost_bottom(up.children[pos - 1]);
        child = parent;
    }
    return std::nullopt;
}

template <BTreeTrait Trait>
std::optional<LeafIndex> BTree<Trait>::first_leaf() const {
    if (empty()) return std::nullopt;
    return leaves_.index_of_slot(node(leftmost_bottom(root_)).children[0]);
}

template <BTreeTrait Trait>
std::optional<LeafIndex> BTree<Trait>::last_leaf() const {
    if (empty()) return std::nullopt;
    const Node& bottom = node(rightmost_bottom(root_));
    return leaves_.index_of_slot(bottom.children[bottom.count - 1]);
}

template <BTreeTrait Trait>
std::optional<LeafIndex> BTree<Trait>::next_leaf(LeafIndex leaf) const {
    const uint32_t parent = live_leaf(leaf).parent;
    const Node& bottom = node(parent);
    const size_t pos = child_position(bottom, leaf.slot);
    if (pos + 1 < bottom.count) return leaves_.index_of_slot(bottom.children[pos + 1]);
    const std::optional<uint32_t> next = next_bottom(parent);
    if (!next) return std::nullopt;
    return leaves_.index_of_slot(node(*next).children[0]);
}

template <BTreeTrait Trait>
std::optional<LeafIndex> BTree<Trait>::prev_leaf(LeafIndex leaf) const {
    const uint32_t parent = live_leaf(leaf).parent;
    const Node& bottom = node(parent);
    const size_t pos = child_position(bottom, leaf.slot);
    if (pos > 0) return leaves_.index_of_slot(bottom.children[pos - 1]);
    const std::optional<uint32_t> prev = prev_bottom(parent);
    if (!prev) return std::nullopt;
    const Node& before = node(*prev);
    return leaves_.index_of_slot(before.children[before.count - 1]);
}

// Finds the first leaf after the given one, or the first of all, whose cache passes keep, skipping
// whole subtrees whose cache fails. So keep must accept an inner cache whenever it accepts a leaf
// below; accepting too much there only costs a wasted descent.
template <BTreeTrait Trait>
template <class Keep>
std::optional<LeafIndex> BTree<Trait>::next_leaf_where(std::optional<LeafIndex> after,
                                                       Keep&& keep) const {
    if (empty()) return std::nullopt;
    uint32_t at = root_;
    size_t from = 0;
    if (after) {
        at = live_leaf(*after).parent;
        // Starts one past the given leaf, so passing each result back in visits all matches
        // without repeating one.
        from = child_position(node(at), after->slot) + 1;
    }
    while (true) {
        const Node& current = node(at);
        size_t i = from;
        while (i < current.count && !keep(current.caches[i]))
            ++i;
        if (i < current.count) {
            if (current.bottom) return leaves_.index_of_slot(current.children[i]);
            at = current.children[i];
            from = 0;
            continue;
        }
        // Nothing kept here: go on after this node in its parent.
        if (current.parent == kNone) return std::nullopt;
        // Resuming one past the finished node keeps the walk moving right, so a subtree that
        // passed keep but held no match is not entered again.
        from = child_position(node(current.parent), at) + 1;
        at = current.parent;
    }
}

template <BTreeTrait Trait>
std::strong_ordering BTree<Trait>::compare_order(LeafIndex a, LeafIndex b) const {
    // Both handles are resolved before the equality test, so comparing a stale handle with itself
    // is still fatal.
    uint32_t up_a = live_leaf(a).parent;
    uint32_t up_b = live_leaf(b).parent;
    if (a == b) return std::strong_ordering::equal;
    uint32_t child_a = a.slot;
    uint32_t child_b = b.slot;
    // Leaves share one depth, so climbing in step meets at the lowest common ancestor.
    while (up_a != up_b) {
        // Remembers the node just left on each side; once the parents agree, these are two
        // different children of the common ancestor, and their positions give the order.
        child_a = up_a;
        child_b = up_b;
        up_a = node(up_a).parent;
        up_b = node(up_b).parent;
    }
    const Node& common = node(up_a);
    return child_position(common, child_a) <=> child_position(common, child_b);
}

template <BTreeTrait Trait>
bool BTree<Trait>::same_parent(LeafIndex a, LeafIndex b) const {
    return live_leaf(a).parent == live_leaf(b).parent;
}

// Calls find_child once per level from the root down and find_in_leaf once at the end, on the same
// search object, so it can carry state between levels. A miss at any level makes the whole result
// not found, yet the descent continues and still yields a leaf and offset.
template <BTreeTrait Trait>
template <class Query>
std::optional<QueryResult> BTree<Trait>::query(Query&& search) const {
    if (empty()) return std::nullopt;
    bool found = true;
    for (uint32_t at = root_;;) {
        const Node& current = node(at);
        const ChildPick pick = search.find_child(current.child_caches());
        if (pick.index >= current.count) fatal("B-tree query picked no child");
        found = found && pick.found;
        if (current.bottom) {
            const uint32_t leaf = current.children[pick.index];
            const LeafPick in_leaf = search.find_in_leaf(std::as_const(leaves_.at_slot(leaf).elem));
            return QueryResult{{leaves_.index_of_slot(leaf), in_leaf.offset},
                               found && in_leaf.found};
        }
        at = current.children[pick.index];
    }
}

// The remaining distance lives in the search object and shrinks at each level, ending as the
// offset in the leaf. Right bias puts a boundary at the start of the later leaf. A pos at or past
// the total gives the last leaf, an offset at or past its measured size, and found false.
template <BTreeTrait Trait>
template <class Measure>
std::optional<QueryResult> BTree<Trait>::find_by_measure(uint64_t pos, Measure&& measure) const {
    struct ByMeasure {
        uint64_t remaining;
        Measure& measure;
        ChildPick find_child(std::span<const Cache> caches) {
            return pick_child_by_measure(caches, remaining, measure, Bias::Right);
        }
        LeafPick find_in_leaf(const Elem&) const { return {remaining, true}; }
    };
    return query(ByMeasure{pos, measure});
}

// Visits the left siblings of the leaf, then those of each ancestor, which together cover exactly
// the leaves before it. Nearer siblings come before farther subtrees, so this is not tree order
// and suits only visitors that don't depend on order.
template <BTreeTrait Trait>
template <class Visit>
void BTree<Trait>::for_each_cache_before(LeafIndex leaf, Visit&& visit) const {
    uint32_t child = leaf.slot;
    for (uint32_t parent = live_leaf(leaf).parent; parent != kNone;) {
        const Node& up = node(parent);
        const size_t pos = child_position(up, child);
        for (size_t i = 0; i < pos; ++i)
            visit(up.caches[i]);
        child = parent;
        parent = up.parent;
    }
}

// If the leaf follows siblings measuring 2 and 3, and its bottom node follows one measuring 10,
// the sum is 2 + 3 + 10 = 15.
template <BTreeTrait Trait>
template <class Measure>
uint64_t BTree<Trait>::sum_before(LeafIndex leaf, Measure&& measure) const {
    uint64_t sum = 0;
    for_each_cache_before(leaf, [&](const Cache& cache) { sum += measure(cache); });
    return sum;
}

template <BTreeTrait Trait>
typename BTree<Trait>::Iter BTree<Trait>::begin() const {
    if (empty()) return end();
    return Iter(this, leftmost_bottom(root_), 0);
}

template <BTreeTrait Trait>
typename BTree<Trait>::Iter BTree<Trait>::end() const {
    return Iter(this, kNone, 0);
}

// An iterator keeps a bottom node and an index rather than a leaf handle, so a change to the
// tree's structure can leave it on a different leaf or on a removed node.
template <BTreeTrait Trait>
typename BTree<Trait>::Iter BTree<Trait>::iter_at(LeafIndex leaf) const {
    const uint32_t parent = live_leaf(leaf).parent;
    return Iter(this, parent, child_position(node(parent), leaf.slot));
}

template <BTreeTrait Trait>
typename BTree<Trait>::Iter& BTree<Trait>::Iter::operator++() {
    if (++index_ < tree_->node(node_).count) return *this;
    const std::optional<uint32_t> next = tree_->next_bottom(node_);
    // Stepping off the last leaf yields kNone with index 0, the same pair that end() builds.
    node_ = next ? *next : kNone;
    index_ = 0;
    return *this;
}

// --- Structure ---

template <BTreeTrait Trait>
typename BTree<Trait>::Cache BTree<Trait>::node_cache(uint32_t slot) const {
    const Node& current = node(slot);
    if (current.count == 0) return Cache{};
    return Trait::combine(current.child_caches());
}

// Leaves the caches above untouched and may bring the node to one child more than kMaxChildren, so
// callers have to propagate where the total changed and run split_overflowing.
template <BTreeTrait Trait>
void BTree<Trait>::insert_child(uint32_t parent, size_t pos, uint32_t child, Cache cache) {
    Node& up = node(parent);
    // Shifts from the right end so that no child or cache is overwritten before it has been moved.
    for (size_t i = up.count; i > pos; --i) {
        place_child(parent, i, up.children[i - 1]);
        up.caches[i] = std::move(up.caches[i - 1]);
    }
    place_child(parent, pos, child);
    up.caches[pos] = std::move(cache);
    ++up.count;
}

// Closes the gap left by the range [from, to) and unlinks those children without freeing them;
// their arena entries are the caller's job. With 5 children, erasing [1, 3) moves children 3 and 4
// to places 1 and 2 and clears caches 3 and 4.
template <BTreeTrait Trait>
void BTree<Trait>::erase_children(uint32_t parent, size_t from, size_t to) {
    Node& up = node(parent);
    const size_t gone = to - from;
    for (size_t i = to; i < up.count; ++i) {
        place_child(parent, i - gone, up.children[i]);
        up.caches[i - gone] = std::move(up.caches[i]);
    }
    for (size_t i = up.count - gone; i < up.count; ++i)
        up.caches[i] = Cache{};  // drops whatever a moved-from cache still holds
    up.count = static_cast<uint8_t>(up.count - gone);
}

// Moves children [first, last) of one node into a different one, before place at. Both nodes must
// be on the same level, and the caller then has to refresh the caches their parent holds for them.
template <BTreeTrait Trait>
void BTree<Trait>::move_children(uint32_t from, size_t first, size_t last, uint32_t to, size_t at) {
    Node& source = node(from);
    Node& target = node(to);
    const size_t moved = last - first;
    // Opens the gap from the right end. Moving 2 children to the front of a node with 3 sends
    // places 2, 1, 0 to 4, 3, 2.
    for (size_t i = target.count; i > at; --i) {
        place_child(to, i - 1 + moved, target.children[i - 1]);
        target.caches[i - 1 + moved] = std::move(target.caches[i - 1]);
    }
    for (size_t i = 0; i < moved; ++i) {
        place_child(to, at + i, source.children[first + i]);
        target.caches[at + i] = std::move(source.caches[first + i]);
    }
    target.count = static_cast<uint8_t>(target.count + moved);
    erase_children(from, first, last);
}

// Carries a change of one node's total to the root. The node's own caches must be current already,
// as this updates only its entry in its parent and the entries above. With a cache diff each level
// is adjusted in place; otherwise each node on the path is combined anew.
template <BTreeTrait Trait>
void BTree<Trait>::propagate(uint32_t slot, const Cache& before, const Cache& after) {
    if constexpr (detail::BTreeCacheDiff<Trait>) {
        const auto diff = Trait::cache_diff(before, after);
        // A node knows its parent and its place there: one arena lookup per level.
        for (const Node* child = &node(slot); child->parent != kNone;) {
            Node& up = node(child->parent);
            Trait::apply_diff(up.caches[child->position], diff);
            child = &up;
        }
        Trait::apply_diff(root_cache_, diff);
    } else {
        recompute_upwards(slot);
    }
}

template <BTreeTrait Trait>
void BTree<Trait>::recompute_upwards(uint32_t slot) {
    for (uint32_t at = slot;;) {
        Cache cache = node_cache(at);
        const uint32_t parent = node(at).parent;
        if (parent == kNone) {
            root_cache_ = std::move(cache);
            return;
        }
        Node& up = node(parent);
        up.caches[child_position(up, at)] = std::move(cache);
        at = parent;
    }
}

template <BTreeTrait Trait>
void BTree<Trait>::split_overflowing(uint32_t slot) {
    // Splitting moves caches between siblings without changing their parent's total, so the
    // caches above stay as propagate left them.
    while (node(slot).count > kMaxChildren) {
        Node fresh;
        fresh.bottom = node(slot).bottom;
        // This insert may relocate the nodes, so no reference to the node at slot is held across
        // it.
        const uint32_t right = nodes_.insert(std::move(fresh)).slot;
        const size_t keep = node(slot).count / 2;
        move_children(slot, keep, node(slot).count, right, 0);
        Cache left_cache = node_cache(slot);
        Cache right_cache = node_cache(right);
        const uint32_t parent = node(slot).parent;
        if (parent == kNone) {
            Node top;
            top.bottom = false;
            // Only here does the tree grow taller. The new root covers the same leaves as the old
            // one, so root_cache_ stays correct.
            root_ = nodes_.insert(std::move(top)).slot;
            insert_child(root_, 0, slot, std::move(left_cache));
            insert_child(root_, 1, right, std::move(right_cache));
            return;
        }
        const size_t pos = child_position(node(parent), slot);
        node(parent).caches[pos] = std::move(left_cache);
        insert_child(parent, pos + 1, right, std::move(right_cache));
        // The parent gained a child and may now overflow in turn, so the loop goes on there.
        slot = parent;
    }
}

// The shared end of every insertion that adds a leaf. The position 0 is a placeholder that
// insert_child overwrites. Propagating comes before splitting because it climbs from parent, which
// a split may leave without the new leaf.
template <BTreeTrait Trait>
LeafIndex BTree<Trait>::insert_leaf(uint32_t parent, size_t pos, Elem value) {
    Cache cache = Trait::leaf_cache(value);
    const LeafIndex leaf = leaves_.insert(Leaf{std::move(value), parent, 0});
    insert_child(parent, pos, leaf.slot, cache);
    propagate(parent, Cache{}, cache);
    split_overflowing(parent);
    return leaf;
}

template <BTreeTrait Trait>
void BTree<Trait>::collapse_root() {
    if (node(root_).count == 0) {  // the last leaf went
        nodes_.remove(nodes_.index_of_slot(root_));
        root_ = kNone;
        root_cache_ = Cache{};
        return;
    }
    // The only child covers the same leaves as the root above it, so it can take over without
    // touching root_cache_. The loop repeats because several levels may have thinned to one child.
    while (!node(root_).bottom && node(root_).count == 1) {
        const uint32_t old = root_;
        root_ = node(old).children[0];
        node(root_).parent = kNone;
        nodes_.remove(nodes_.index_of_slot(old));
    }
}

// Merges a short node with a neighbour or evens the two out, and returns the node the caller
// should look at next. The parent's total is the same either way, so caches higher up need no
// update. The given slot may be freed by a merge and must not be used afterwards.
template <BTreeTrait Trait>
uint32_t BTree<Trait>::fix_node(uint32_t slot) {
    // An only child has no sibling to lean on: its parent is fixed first, which leaves it at
    // least one (recursion no deeper than the tree).
    while (node(node(slot).parent).count < 2) {
        const uint32_t parent = node(slot).parent;
        if (parent == root_) {
            root_ = slot;
            node(slot).parent = kNone;
            nodes_.remove(nodes_.index_of_slot(parent));
            return slot;
        }
        fix_node(parent);
    }
    const uint32_t parent = node(slot).parent;
    const size_t pos = child_position(node(parent), slot);
    // Pairs the node with its left sibling, or with the right one when it is the first child, so
    // left and right are neighbours in order whichever of them is short.
    const size_t left_pos = pos > 0 ? pos - 1 : pos;
    const uint32_t left = node(parent).children[left_pos];
    const uint32_t right = node(parent).children[left_pos + 1];
    const size_t left_count = node(left).count;
    const size_t right_count = node(right).count;
    if (left_count + right_count <= kMaxChildren) {
        move_children(right, 0, right_count, left, left_count);
        node(parent).caches[left_pos] = node_cache(left);
        erase_children(parent, left_pos + 1, left_pos + 2);
        nodes_.remove(nodes_.index_of_slot(right));
        return left;
    }
    // Too many for one node: share them evenly, which leaves both at least half full.
    const size_t want_left = (left_count + right_count) / 2;
    if (left_count > want_left)
        move_children(left, want_left, left_count, right, 0);
    else if (left_count < want_left)
        move_children(right, 0, want_left - left_count, left, left_count);
    node(parent).caches[left_pos] = node_cache(left);
    node(parent).caches[left_pos + 1] = node_cache(right);
    return slot;
}

// Climbs from the given node to the root, fixing short nodes on the way. A merge takes a child
// from the parent, which is why the parent has to be checked next.
template <BTreeTrait Trait>
void BTree<Trait>::rebalance_from(uint32_t slot) {
    while (slot != root_) {
        if (node(slot).count < kMinChildren)
            slot = fix_node(slot);  // the survivor may still be short: look again
        else
            slot = node(slot).parent;
    }
    collapse_root();
}

// Removes emptied nodes and recomputes the caches of the others, level by level up to the root, so
// a parent shared by many changed nodes is recomputed once. Survivors are collected bottom level
// first and may still be short of children.
template <BTreeTrait Trait>
void BTree<Trait>::refresh_levels(std::vector<GenIndex> dirty, std::vector<GenIndex>* survivors) {
    // `dirty` holds nodes of one level in order; their parents form the next level's list.
    while (!dirty.empty()) {
        std::vector<GenIndex> parents;
        for (const GenIndex at : dirty) {
            const uint32_t parent = node(at.slot).parent;
            if (parent == kNone) {
                if (node(at.slot).count == 0) {  // everything went
                    nodes_.remove(at);
                    root_ = kNone;
                    root_cache_ = Cache{};
                    continue;
                }
                root_cache_ = node_cache(at.slot);
                if (survivors != nullptr) survivors->push_back(at);
                continue;
            }
            // Has to be read anew for each node, because erasing an emptied sibling shifts the
            // positions of those after it.
            const size_t pos = child_position(node(parent), at.slot);
            if (node(at.slot).count == 0) {
                nodes_.remove(at);
                erase_children(parent, pos, pos + 1);
            } else {
                node(parent).caches[pos] = node_cache(at.slot);
                if (survivors != nullptr) survivors->push_back(at);
            }
            const GenIndex up = nodes_.index_of_slot(parent);
            // Comparing with the last entry is enough to avoid duplicates, since the nodes come in
            // order and children of one parent are adjacent.
            if (parents.empty() || parents.back() != up) parents.push_back(up);
        }
        dirty = std::move(parents);
    }
}

// --- Mutation ---

template <BTreeTrait Trait>
LeafIndex BTree<Trait>::push_back(Elem value) {
    if (root_ == kNone) root_ = nodes_.insert(Node{}).slot;
    const uint32_t bottom = rightmost_bottom(root_);
    return insert_leaf(bottom, node(bottom).count, std::move(value));
}

template <BTreeTrait Trait>
LeafIndex BTree<Trait>::insert_before(LeafIndex leaf, Elem value) {
    const uint32_t parent = live_leaf(leaf).parent;
    return insert_leaf(parent, child_position(node(parent), leaf.slot), std::move(value));
}

template <BTreeTrait Trait>
LeafIndex BTree<Trait>::insert_after(LeafIndex leaf, Elem value) {
    const uint32_t parent = live_leaf(leaf).parent;
    return insert_leaf(parent, child_position(node(parent), leaf.slot) + 1, std::move(value));
}

// Merges the value into the last element where the trait allows it, and otherwise appends a leaf.
// The returned cursor marks where the value begins, so the old length must be read before the
// merge changes the element.
template <BTreeTrait Trait>
BTreeCursor BTree<Trait>::push(Elem value) {
    if constexpr (detail::BTreeMerge<Trait>) {
        if (const std::optional<LeafIndex> last = last_leaf();
            last && Trait::can_merge(elem(*last), std::as_const(value))) {
            const uint64_t length = Trait::length(elem(*last));
            update(*last, [&](Elem& target) { Trait::merge_right(target, std::move(value)); });
            return {*last, length};
        }
    }
    return {push_back(std::move(value)), 0};
}

// Tries to merge only with the element under the cursor, never with its neighbour. The result
// holds a cursor to the start of the value and, if the element had to be cut, the leaf of its
// right part.
template <BTreeTrait Trait>
InsertResult BTree<Trait>::insert(BTreeCursor at, Elem value) {
    const uint64_t length = Trait::length(elem(at.leaf));
    if (at.offset > length) fatal("B-tree cursor lies past its element");
    if constexpr (detail::BTreeMerge<Trait>) {
        if (at.offset == 0 && Trait::can_merge(std::as_const(value), elem(at.leaf))) {
            update(at.leaf, [&](Elem& target) { Trait::merge_left(target, std::move(value)); });
            return {{at.leaf, 0}, std::nullopt};
        }
        if (at.offset == length && Trait::can_merge(elem(at.leaf), std::as_const(value))) {
            update(at.leaf, [&](Elem& target) { Trait::merge_right(target, std::move(value)); });
            return {{at.leaf, length}, std::nullopt};
        }
    }
    if (at.offset == 0) return {{insert_before(at.leaf, std::move(value)), 0}, std::nullopt};
    if (at.offset == length) return {{insert_after(at.leaf, std::move(value)), 0}, std::nullopt};
    const std::optional<LeafIndex> right = split(at);
    // After a cut of a length 5 element at offset 2, the old leaf keeps the first 2, so inserting
    // after it puts the value between the two parts.
    return {{insert_after(at.leaf, std::move(value)), 0}, right};
}

// The given leaf keeps the left part and its handle, and the right part becomes a new leaf behind
// it. An offset at either edge or past the end cuts nothing and gives nullopt.
template <BTreeTrait Trait>
std::optional<LeafIndex> BTree<Trait>::split(BTreeCursor at) {
    const uint64_t length = Trait::length(elem(at.leaf));
    if (at.offset == 0 || at.offset >= length) return std::nullopt;
    if constexpr (detail::BTreeSplit<Trait>) {
        Elem right = update(at.leaf, [&](Elem& target) { return Trait::split(target, at.offset); });
        return insert_after(at.leaf, std::move(right));
    } else {
        fatal("B-tree element cannot be split");
    }
}

// Runs change on the element, then refreshes its cache and the totals above. The references taken
// here must survive the call, so change must not insert into or remove from this tree.
template <BTreeTrait Trait>
template <class Change>
decltype(auto) BTree<Trait>::update(LeafIndex leaf, Change&& change) {
    live_leaf(leaf);
    Leaf& target = leaves_.at_slot(leaf.slot);
    const uint32_t parent = target.parent;
    auto repropagate = [&] {
        Cache after = Trait::leaf_cache(std::as_const(target.elem));
        Node& up = node(parent);
        // The old cache is swapped out rather than recomputed, because the element has already
        // changed and propagate needs the value the ancestors still include.
        const Cache before = std::exchange(up.caches[target.position], after);
        propagate(parent, before, after);
    };
    if constexpr (std::is_void_v<decltype(change(target.elem))>) {
        change(target.elem);
        repropagate();
    } else {
        decltype(auto) result = change(target.elem);
        repropagate();
        return result;
    }
}

// Changes the leaves from first up to but excluding end, or to the last leaf without one. Caches
// above are refreshed only after the last change, so change must not query the tree meanwhile.
template <BTreeTrait Trait>
template <class Change>
void BTree<Trait>::update_range(LeafIndex first, std::optional<LeafIndex> end, Change&& change) {
    if (end) live_leaf(*end);
    uint32_t bottom = live_leaf(first).parent;
    size_t i = child_position(node(bottom), first.slot);
    std::vector<GenIndex> dirty;
    while (true) {
        Node& current = node(bottom);
        for (; i < current.count && !(end && current.children[i] == end->slot); ++i) {
            Elem& value = leaves_.at_slot(current.children[i]).elem;
            change(value);
            current.caches[i] = Trait::leaf_cache(std::as_const(value));
        }
        dirty.push_back(nodes_.index_of_slot(bottom));
        if (i < current.count) break;  // reached `end`
        const std::optional<uint32_t> next = next_bottom(bottom);
        if (!next) {
            if (end) fatal("B-tree range end lies before its start");
            break;
        }
        bottom = *next;
        i = 0;
    }
    refresh_levels(std::move(dirty), nullptr);
}

template <BTreeTrait Trait>
typename BTree<Trait>::Elem BTree<Trait>::remove(LeafIndex leaf) {
    const uint32_t parent = live_leaf(leaf).parent;
    const size_t pos = child_position(node(parent), leaf.slot);
    // Copied because erase_children overwrites this entry, while propagate still needs the old
    // value to take out of the totals.
    const Cache before = node(parent).caches[pos];
    Elem value = leaves_.remove(leaf).elem;
    erase_children(parent, pos, pos + 1);
    propagate(parent, before, Cache{});
    rebalance_from(parent);
    return value;
}

template <BTreeTrait Trait>
template <class Collect>
void BTree<Trait>::remove_range(LeafIndex first, std::optional<LeafIndex> end, Collect&& collect) {
    if (end) {
        live_leaf(*end);
        if (*end == first) return;
    }
    // The leaves go node by node; nodes emptied on the way are unlinked level by level, and
    // only the nodes cut at the two edges of the range can be left short.
    uint32_t bottom = live_leaf(first).parent;
    size_t from = child_position(node(bottom), first.slot);
    std::vector<GenIndex> dirty;
    while (true) {
        size_t to = from;
        for (; to < node(bottom).count; ++to) {
            const uint32_t slot = node(bottom).children[to];
            if (end && slot == end->slot) break;
            // The node still lists this leaf's slot until erase_children runs, so collect must not
            // touch the tree.
            collect(leaves_.remove(leaves_.index_of_slot(slot)).elem);
        }
        const bool reached_end = to < node(bottom).count;
        // A node emptied here stays linked to its parent until refresh_levels, which lets
        // next_bottom climb from it.
        erase_children(bottom, from, to);
        dirty.push_back(nodes_.index_of_slot(bottom));
        if (reached_end) break;
        const std::optional<uint32_t> next = next_bottom(bottom);
        if (!next) {
            if (end) fatal("B-tree range end lies before its start");
            break;
        }
        bottom = *next;
        from = 0;
    }
    std::vector<GenIndex> survivors;
    refresh_levels(std::move(dirty), &survivors);
    for (const GenIndex at : survivors)
        if (nodes_.contains(at)) rebalance_from(at.slot);
}

// Turns both cursors into leaf boundaries, cutting elements where needed, and removes the whole
// leaves between them. The end is cut first because a cut keeps the left part under its old
// handle, so a start cursor in the same leaf stays usable.
template <BTreeTrait Trait>
template <class Collect>
void BTree<Trait>::drain(BTreeCursor start, BTreeCursor end, Collect&& collect) {
    // The first leaf kept after the range, then the first leaf inside it.
    std::optional<LeafIndex> stop;
    const uint64_t end_length = Trait::length(elem(end.leaf));
    if (end.offset > end_length) fatal("B-tree cursor lies past its element");
    if (end.offset == 0)
        stop = end.leaf;
    else if (end.offset == end_length)
        stop = next_leaf(end.leaf);
    else
        stop = split(end);
    // Read after the cut at the end, which may have shortened this element. For a length 10
    // element drained from 3 to 7, the first cut leaves 7 here and the second leaves 3, so only
    // the middle 4 go.
    const uint64_t start_length = Trait::length(elem(start.leaf));
    if (start.offset > start_length) fatal("B-tree cursor lies past its element");
    std::optional<LeafIndex> first;
    if (start.offset == 0)
        first = start.leaf;
    else if (start.offset == start_length)
        first = next_leaf(start.leaf);
    else
        first = split(start);
    if (!first) return;  // the range starts at the very end
    remove_range(*first, stop, collect);
}

// Clearing the arenas bumps the generations of live slots instead of dropping the slots, so old
// leaf handles stay stale when new leaves reuse them.
template <BTreeTrait Trait>
void BTree<Trait>::clear() {
    leaves_.clear();
    nodes_.clear();
    root_ = kNone;
    root_cache_ = Cache{};
}

// Walks the tree from the root and stops with a fatal error at the first broken rule: links in
// both directions, child counts, equal leaf depth and caches that match a fresh computation.
template <BTreeTrait Trait>
void BTree<Trait>::check() const {
    if (root_ == kNone) {
        if (!leaves_.empty() || !nodes_.empty() || !(root_cache_ == Cache{}))
            fatal("B-tree check: an empty tree holds leaves, nodes or a cache");
        return;
    }
    const Node& root = node(root_);
    if (root.count == 0) fatal("B-tree check: the root is empty");
    if (root.parent != kNone) fatal("B-tree check: the root has a parent");
    if (!root.bottom && root.count < 2) fatal("B-tree check: an internal root has one child");
    if (!(root_cache_ == node_cache(root_))) fatal("B-tree check: the root cache is stale");
    size_t leaves_seen = 0;
    size_t nodes_seen = 0;
    std::optional<size_t> bottom_depth;
    std::vector<std::pair<uint32_t, size_t>> stack{{root_, 0}};
    while (!stack.empty()) {
        const auto [slot, depth] = stack.back();
        stack.pop_back();
        ++nodes_seen;
        const Node& current = node(slot);
        if (slot != root_ && (current.count < kMinChildren || current.count > kMaxChildren))
            fatal("B-tree check: a node holds too few or too many children");
        if (current.bottom) {
            if (bottom_depth && *bottom_depth != depth)
                fatal("B-tree check: leaves hang at different depths");
            bottom_depth = depth;
        }
        for (size_t i = 0; i < current.count; ++i) {
            const uint32_t child = current.children[i];
            if (current.bottom) {
                const Leaf& leaf = leaves_.at_slot(child);
                if (leaf.parent != slot || leaf.position != i)
                    fatal("B-tree check: a leaf names the wrong parent");
                if (!(current.caches[i] == Trait::leaf_cache(leaf.elem)))
                    fatal("B-tree check: a leaf cache is stale");
                ++leaves_seen;
            } else {
                if (node(child).parent != slot || node(child).position != i)
                    fatal("B-tree check: a node names the wrong parent");
                if (!(current.caches[i] == node_cache(child)))
                    fatal("B-tree check: a node cache is stale");
                stack.emplace_back(child, depth + 1);
            }
        }
    }
    // The walk sees only what hangs from the root, so comparing its counts with the arena sizes
    // exposes entries that were unlinked but never removed.
    if (leaves_seen != leaves_.size()) fatal("B-tree check: leaves outside the tree");
    if (nodes_seen != nodes_.size()) fatal("B-tree check: nodes outside the tree");
}

}  // namespace vorn
