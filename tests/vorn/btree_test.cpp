// Single behaviours of the B-tree: the insert rules, the biases of queries at boundaries,
// drains at the edges of elements, handles through heavy rebalancing, bulk building.
#include <vector>

#include <gtest/gtest.h>

#include "btree_test_traits.h"

namespace vorn::btree_test {

namespace PENLOFT_FILE_LOCAL {

using Runs = BTree<KeyRunTrait<4>>;
using Spans = BTree<SpanTrait<4>>;

std::vector<KeyRun> contents(const Runs& tree) {
    return {tree.begin(), tree.end()};
}

// Handles in tree order. Tests take this list before they edit, so index i means the i-th element
// as built, and entries may go stale later.
std::vector<LeafIndex> leaves(const Runs& tree) {
    std::vector<LeafIndex> out;
    for (auto it = tree.begin(); it != tree.end(); ++it)
        out.push_back(it.leaf());
    return out;
}

// The cache of a Runs node is its total length, so the measure given to find_by_measure and
// sum_before is the cache unchanged.
uint64_t length(uint64_t cache) {
    return cache;
}

TEST(BTreeTest, AnEmptyTreeAnswersNothing) {
    const Runs tree;
    tree.check();
    EXPECT_TRUE(tree.empty());
    EXPECT_EQ(tree.root_cache(), 0u);
    EXPECT_FALSE(tree.find_by_measure(0, length));
    EXPECT_FALSE(tree.first_leaf());
    EXPECT_FALSE(tree.last_leaf());
    EXPECT_EQ(tree.begin(), tree.end());
    // The predicate accepts any cache, so nothing but the lack of leaves can make this search come
    // back empty.
    EXPECT_FALSE(tree.next_leaf_where(std::nullopt, [](uint64_t) { return true; }));
    Runs built = Runs::from_elems({});
    built.check();
    EXPECT_TRUE(built.empty());
}

TEST(BTreeTest, InsertMergesAtTheEdgesOnlyAndSplitsInside) {
    struct Case {
        uint64_t offset;
        KeyRun value;
        std::vector<KeyRun> after;
        bool same_leaf;  // merged into the element at the cursor
        uint64_t cursor_offset;
        bool split;
    };
    // All rows start from the single run 1x4. At offset 0 or 4 a run of the same key merges, 4 + 2
    // = 6, and the cursor points at where the new part begins. At offset 2 the run is cut even
    // though the keys match, which leaves three runs of 2. A run of another key at offset 1 leaves
    // 1x1, 2x2, 1x3.
    const Case cases[] = {
        {0, {1, 2}, {{1, 6}}, true, 0, false},
        {4, {1, 2}, {{1, 6}}, true, 4, false},
        {2, {1, 2}, {{1, 2}, {1, 2}, {1, 2}}, false, 0, true},
        {0, {2, 2}, {{2, 2}, {1, 4}}, false, 0, false},
        {4, {2, 2}, {{1, 4}, {2, 2}}, false, 0, false},
        {1, {2, 2}, {{1, 1}, {2, 2}, {1, 3}}, false, 0, true},
    };
    for (const Case& c : cases) {
        Runs tree;
        const LeafIndex target = tree.push_back({1, 4});
        const InsertResult result = tree.insert({target, c.offset}, c.value);
        tree.check();
        EXPECT_EQ(contents(tree), c.after) << c.offset;
        // The handle tells a merge from a new leaf: after a merge the cursor names the element
        // that was already there.
        EXPECT_EQ(result.cursor.leaf == target, c.same_leaf) << c.offset;
        EXPECT_EQ(result.cursor.offset, c.cursor_offset) << c.offset;
        EXPECT_EQ(tree.elem(result.cursor.leaf).key, c.value.key) << c.offset;
        // ASSERT, because split_off is dereferenced next when a split is expected.
        ASSERT_EQ(result.split_off.has_value(), c.split) << c.offset;
        if (c.split) {
            EXPECT_EQ(tree.elem(*result.split_off), c.after.back());
        }
        // The old handle stays with the left part of a split. It sits at index 1 in one case: an
        // unmerged insert at offset 0 puts the new element in front of it.
        EXPECT_EQ(tree.elem(target), c.after[c.offset == 0 && !c.same_leaf ? 1 : 0]);
    }
}

TEST(BTreeTest, PushMergesIntoTheLastElement) {
    Runs tree;
    const BTreeCursor first = tree.push({1, 3});
    // The returned offset is the length before the push, 3, so the cursor marks the start of the
    // pushed part inside the merged run.
    EXPECT_EQ(tree.push({1, 2}), (BTreeCursor{first.leaf, 3}));
    const BTreeCursor other = tree.push({2, 1});
    EXPECT_NE(other.leaf, first.leaf);
    EXPECT_EQ(other.offset, 0u);
    // push_back never merges.
    EXPECT_NE(tree.push_back({2, 1}), other.leaf);
    EXPECT_EQ(contents(tree), (std::vector<KeyRun>{{1, 5}, {2, 1}, {2, 1}}));
}

// Active spans of lengths 3 and 2 with an inactive one between: a boundary position goes to
// the left span with the left bias and to the right span with the right bias, passing the
// inactive span, and the total lands at the end of the last span.
TEST(BTreeTest, QueriesResolveBoundariesByTheirBias) {
    Spans tree;
    const LeafIndex a = tree.push_back({1, 0, 3, true});
    const LeafIndex off = tree.push_back({1, 3, 4, false});
    const LeafIndex b = tree.push_back({1, 7, 2, true});
    // The query carries its own state: pick_child_by_measure lowers `remaining` by the active
    // length of the children it passes, which is why find_child is not const. What is left at the
    // leaf is the offset.
    struct ByActive {
        uint64_t remaining;
        Bias bias;
        ChildPick find_child(std::span<const SpanCache> caches) {
            return pick_child_by_measure(
                caches, remaining, [](const SpanCache& c) { return uint64_t(c.len); }, bias);
        }
        // The leaf step reports found for any offset, so a false in the table below comes from the
        // child pick.
        LeafPick find_in_leaf(const Span&) const { return {remaining, true}; }
    };
    struct Case {
        uint64_t pos;
        Bias bias;
        BTreeCursor cursor;
        bool found;
    };
    // With active lengths 3, 0 and 2, position 3 ends `a` on the left bias; on the right bias 3 -
    // 3 = 0 passes `off` and starts `b`. Position 5 is the total: both biases give `b` at 2, but
    // to the right no span begins there, so found is false. Position 7 lies past the total and
    // keeps its excess, 7 - 3 = 4, as the offset.
    const Case cases[] = {
        {0, Bias::Left, {a, 0}, true},  {0, Bias::Right, {a, 0}, true},
        {3, Bias::Left, {a, 3}, true},  {3, Bias::Right, {b, 0}, true},
        {5, Bias::Left, {b, 2}, true},  {5, Bias::Right, {b, 2}, false},
        {7, Bias::Left, {b, 4}, false}, {7, Bias::Right, {b, 4}, false},
    };
    for (const Case& c : cases) {
        const std::optional<QueryResult> got = tree.query(ByActive{c.pos, c.bias});
        ASSERT_TRUE(got);
        EXPECT_EQ(got->cursor, c.cursor) << c.pos;
        EXPECT_EQ(got->found, c.found) << c.pos;
    }
    EXPECT_EQ(tree.sum_before(b, [](const SpanCache& c) { return uint64_t(c.len); }), 3u);
    EXPECT_EQ(tree.compare_order(off, a), std::strong_ordering::greater);
}

TEST(BTreeTest, DrainCutsElementsAtItsCursors) {
    struct Case {
        size_t start_elem;
        uint64_t start_offset;
        size_t end_elem;
        uint64_t end_offset;
        std::vector<KeyRun> removed;
        std::vector<KeyRun> left;
    };
    // The first row cuts 1x4 at 1 and 3: the callback gets 1x2, and the two leftovers 1x1 stay
    // separate although their keys match. The second row takes half of the first run, all of the
    // second and one unit of the third. An empty range between elements changes nothing, but one
    // inside an element, at offset 2 of the second run, still splits it.
    const Case cases[] = {
        {0, 1, 0, 3, {{1, 2}}, {{1, 1}, {1, 1}, {2, 4}, {3, 4}}},
        {0, 2, 2, 1, {{1, 2}, {2, 4}, {3, 1}}, {{1, 2}, {3, 3}}},
        {0, 0, 2, 4, {{1, 4}, {2, 4}, {3, 4}}, {}},
        {0, 4, 1, 0, {}, {{1, 4}, {2, 4}, {3, 4}}},
        {1, 2, 1, 2, {}, {{1, 4}, {2, 2}, {2, 2}, {3, 4}}},
        {2, 4, 2, 4, {}, {{1, 4}, {2, 4}, {3, 4}}},
        {1, 0, 2, 0, {{2, 4}}, {{1, 4}, {3, 4}}},
    };
    for (const Case& c : cases) {
        Runs tree = Runs::from_elems({{1, 4}, {2, 4}, {3, 4}});
        const std::vector<LeafIndex> at = leaves(tree);
        std::vector<KeyRun> removed;
        tree.drain({at[c.start_elem], c.start_offset}, {at[c.end_elem], c.end_offset},
                   [&](KeyRun&& run) { removed.push_back(run); });
        tree.check();
        EXPECT_EQ(removed, c.removed) << c.start_elem << ":" << c.start_offset;
        EXPECT_EQ(contents(tree), c.left) << c.start_elem << ":" << c.start_offset;
    }
}

// Thousands of inserts in front of a leaf and removals around it move it between nodes many
// times; its handle follows it, and every removed handle stays stale.
TEST(BTreeTest, HandlesFollowTheirLeavesThroughRebalancing) {
    Runs tree;
    const LeafIndex anchor = tree.push_back({9, 1});
    std::vector<LeafIndex> all;
    // Inserts go to two places, in front of the anchor and at the front of the tree, so the anchor
    // stays last. Equal keys meet here (2 and 4 both go to the front with key 0), and the removals
    // below need a separate leaf for each insert.
    for (uint32_t i = 0; i < 2000; ++i)
        all.push_back(tree.insert_before(i % 3 == 0 ? anchor : *tree.first_leaf(), {i % 2, 1}));
    tree.check();
    std::vector<LeafIndex> removed;
    for (size_t i = 0; i < all.size(); i += 2) {
        tree.remove(all[i]);
        removed.push_back(all[i]);
    }
    tree.check();
    EXPECT_EQ(tree.elem(anchor), (KeyRun{9, 1}));
    for (size_t i = 1; i < all.size(); i += 2)
        EXPECT_TRUE(tree.contains(all[i]));
    for (const LeafIndex gone : removed)
        EXPECT_EQ(tree.get(gone), nullptr);
    // The end of the range is excluded, so the anchor survives and becomes the first leaf.
    tree.remove_range(*tree.first_leaf(), anchor, [](KeyRun&&) {});
    tree.check();
    EXPECT_EQ(*tree.first_leaf(), anchor);
    EXPECT_EQ(contents(tree).front(), (KeyRun{9, 1}));
}

TEST(BTreeTest, BulkBuildingGivesABalancedTreeOfEverySize) {
    // 300 is past both 4^4 and 16^2, which are 256, so the largest trees need one more level at
    // either fanout. The low end covers the empty tree and the single leaf.
    for (uint64_t n = 0; n <= 300; ++n) {
        std::vector<KeyRun> runs;
        // Distinct keys rule out merges and make the order visible. Lengths 1 to n add up to n(n +
        // 1) / 2, for example 10 for n = 4.
        for (uint64_t i = 0; i < n; ++i)
            runs.push_back({static_cast<uint32_t>(i), i + 1});
        const Runs narrow = Runs::from_elems(runs);
        narrow.check();
        EXPECT_EQ(contents(narrow), runs);
        EXPECT_EQ(narrow.root_cache(), n * (n + 1) / 2);
        const BTree<KeyRunTrait<16>> wide = BTree<KeyRunTrait<16>>::from_elems(runs);
        wide.check();
        EXPECT_EQ(wide.size(), n);
    }
}

TEST(BTreeTest, UpdateRepropagatesAndReturnsTheResult) {
    Runs tree = Runs::from_elems({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}});
    const LeafIndex third = leaves(tree)[2];
    // std::exchange hands back the old length 3, which update passes through. The total goes from
    // 21 to 21 - 3 + 10 = 28, and the sum before the fourth run is 1 + 2 + 10 = 13.
    EXPECT_EQ(tree.update(third, [](KeyRun& run) { return std::exchange(run.len, 10); }), 3u);
    EXPECT_EQ(tree.root_cache(), 28u);
    EXPECT_EQ(tree.sum_before(leaves(tree)[3], length), 13u);
    // No end handle means up to the last leaf, so only the first two lengths, 1 + 2, remain in the
    // total.
    tree.update_range(third, std::nullopt, [](KeyRun& run) { run.len = 0; });
    EXPECT_EQ(tree.root_cache(), 3u);
    tree.check();
}

TEST(BTreeTest, CopiesAreIndependentAndShareHandles) {
    Runs tree = Runs::from_elems({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}});
    const LeafIndex second = leaves(tree)[1];
    const Runs copy = tree;
    tree.remove(second);
    EXPECT_FALSE(tree.contains(second));
    EXPECT_EQ(copy.elem(second), (KeyRun{2, 2}));
    EXPECT_EQ(copy.size(), 5u);
    copy.check();
}

TEST(BTreeTest, AMovedFromTreeIsEmptyAndUsable) {
    Runs tree = Runs::from_elems({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}});
    const LeafIndex first = *tree.first_leaf();
    // Handles go with the elements to the new tree. The source must lose its old total of 15 as
    // well as its leaves, or the push below would build on a wrong cache.
    Runs moved = std::move(tree);
    EXPECT_EQ(moved.elem(first), (KeyRun{1, 1}));
    tree.check();
    EXPECT_TRUE(tree.empty());
    EXPECT_EQ(tree.root_cache(), 0u);
    tree.push({6, 6});
    tree.check();
    EXPECT_EQ(contents(tree), (std::vector<KeyRun>{{6, 6}}));
}

TEST(BTreeTest, ClearMakesEveryHandleStale) {
    Runs tree = Runs::from_elems({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}});
    const std::vector<LeafIndex> before = leaves(tree);
    tree.clear();
    tree.check();
    EXPECT_TRUE(tree.empty());
    // The new element may take a slot that clear() freed, so old handles have to be told apart by
    // generation and not by slot alone.
    tree.push_back({7, 7});
    for (const LeafIndex leaf : before)
        EXPECT_FALSE(tree.contains(leaf));
}

TEST(BTreeTest, SiblingsShareAParentUntilANodeFillsUp) {
    Runs tree;
    std::vector<LeafIndex> all;
    for (uint32_t i = 0; i < 10; ++i)
        all.push_back(tree.push_back({i, 1}));
    EXPECT_TRUE(tree.same_parent(all[0], all[1]));
    // A node holds at most four children here, so ten leaves cannot share one parent.
    EXPECT_FALSE(tree.same_parent(all[0], all[9]));
}

TEST(BTreeTest, CursorDebugForm) {
    EXPECT_EQ(debug(BTreeCursor{{3, 0}, 2}),
              "BTreeCursor { leaf: GenIndex { slot: 3, generation: 0 }, offset: 2 }");
}

TEST(BTreeDeathTest, MisuseIsFatal) {
    // EXPECT_DEATH runs its statement in a child process, so none of the fatal calls changes this
    // tree for the checks after it.
    Runs tree = Runs::from_elems({{1, 4}, {2, 4}, {3, 4}});
    const std::vector<LeafIndex> at = leaves(tree);
    // Offset 4 would be legal, as the end of a run of length 4; 5 is the first one past it.
    EXPECT_DEATH(tree.insert({at[0], 5}, {1, 1}), "B-tree cursor lies past its element");
    EXPECT_DEATH(tree.remove_range(at[2], at[0], [](KeyRun&&) {}),
                 "B-tree range end lies before its start");
    struct PastTheEnd {
        // The index equals the number of children, one past the last, so query has to check the
        // pick before it follows it.
        ChildPick find_child(std::span<const uint64_t> caches) const { return {caches.size()}; }
        LeafPick find_in_leaf(const KeyRun&) const { return {}; }
    };
    EXPECT_DEATH(tree.query(PastTheEnd{}), "B-tree query picked no child");
    // This removal runs in the test process itself and makes the handle stale for the four checks
    // below.
    tree.remove(at[1]);
    EXPECT_DEATH(tree.elem(at[1]), "B-tree leaf handle is stale");
    EXPECT_DEATH(tree.update(at[1], [](KeyRun&) {}), "B-tree leaf handle is stale");
    EXPECT_DEATH(tree.remove(at[1]), "B-tree leaf handle is stale");
    EXPECT_DEATH(tree.insert_after(at[1], {1, 1}), "B-tree leaf handle is stale");
}

}  // namespace
}  // namespace vorn::btree_test
