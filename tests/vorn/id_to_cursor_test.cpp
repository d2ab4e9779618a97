// The id-to-cursor map: how pushes merge into entries, re-pointing one span or many, lookups
// and iteration, checked against a plain per-id model where the runs grow many.
#include "vorn/state/richtext/tracker/id_to_cursor.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

// The tests push under this one peer, so counters alone tell their ids apart; kPeer + 1 serves as
// a peer that holds nothing.
constexpr PeerID kPeer = 7;

// The second field stays 0, so two leaves are equal exactly when their n is equal.
LeafIndex leaf(uint32_t n) {
    return {n, 0};
}

// The length goes in twice, as the set's single run and as the cursor's own length; both come from
// len so that they agree.
IdCursor insert_cursor(LeafIndex at, uint32_t len) {
    return IdCursorInsert{InsertSet({at, len}), len};
}

// The span's end is exclusive in either direction: 10 to 11 deletes just 10, while 30 to 26 runs
// backward over 30, 29, 28 and 27. The default target peer differs from kPeer, which keeps targets
// apart from op ids.
IdCursor delete_cursor(Counter start, Counter end, PeerID target = 3) {
    return IdCursorDelete{{target, {start, end}}};
}

// Start and length only, so entry boundaries can be compared without regard to the leaves or
// targets inside.
struct EntryShape {
    Counter start;
    uint32_t len;
    bool operator==(const EntryShape&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EntryShape; a failure then prints an entry as 10+256.
void PrintTo(const EntryShape& e, std::ostream* out) {
    *out << e.start << "+" << e.len;
}

std::vector<EntryShape> shape(const IdToCursor& map, PeerID peer = kPeer) {
    std::vector<EntryShape> out;
    for (const IdToCursorEntry& e : map.entries(peer))
        out.push_back({e.start, id_cursor_len(e.cursor)});
    return out;
}

// The entry must exist and hold an insert; std::get throws on a delete or a move.
const InsertSet& set_of(const IdToCursor& map, size_t entry) {
    return std::get<IdCursorInsert>(map.entries(kPeer)[entry].cursor).set;
}

// Merging one atom at a time stops at 255 ids, one short of the 256 that a single long push may
// put in an entry. So 300 pushes give 0 to 254 in the first entry and 255 to 299 in the second.
TEST(IdToCursor, SingleInsertsIntoOneLeafGrowAnEntryTo255Ids) {
    IdToCursor map;
    for (Counter c = 0; c < 300; ++c)
        map.push(kPeer, c, insert_cursor(leaf(1), 1));
    EXPECT_EQ(shape(map), (std::vector<EntryShape>{{0, 255}, {255, 45}}));
    EXPECT_EQ(set_of(map, 0).runs(), (std::vector<LeafRun>{{leaf(1), 255}}));

    // Another leaf, a gap in the counters, or more than one atom: a new entry each.
    map.push(kPeer, 300, insert_cursor(leaf(2), 1));
    map.push(kPeer, 302, insert_cursor(leaf(2), 1));
    // Starts right where the entry of 302 ends and goes to the same leaf, so only its length of 2
    // keeps it apart.
    map.push(kPeer, 303, insert_cursor(leaf(2), 2));
    EXPECT_EQ(shape(map).size(), 5u);
    EXPECT_EQ(map.get_insert({kPeer, 299}), leaf(1));
    EXPECT_EQ(map.get_insert({kPeer, 300}), leaf(2));
    EXPECT_FALSE(map.get_insert({kPeer, 301}));
    EXPECT_FALSE(map.get_insert({kPeer, 305}));
    EXPECT_FALSE(map.get_insert({kPeer + 1, 0}));
}

TEST(IdToCursor, ALongInsertIsKeptInEntriesOf256) {
    IdToCursor map;
    map.push(kPeer, 10, insert_cursor(leaf(4), 600));
    // 600 ids from counter 10 are cut at 266 and 522, leaving 610 - 522 = 88 for the last entry.
    EXPECT_EQ(shape(map), (std::vector<EntryShape>{{10, 256}, {266, 256}, {522, 88}}));
    EXPECT_EQ(map.get_insert({kPeer, 609}), leaf(4));
    EXPECT_FALSE(map.get_insert({kPeer, 610}));
}

TEST(IdToCursorDeathTest, ALongInsertLiesInOneLeaf) {
    IdToCursor map;
    // 200 + 100 = 300 ids are more than one entry takes, and the push asserts that such an
    // insert's set has a single run.
    IdCursor two_leaves =
        IdCursorInsert{InsertSet::from_runs({{leaf(1), 200}, {leaf(2), 100}}), 300};
    EXPECT_DEATH(map.push(kPeer, 0, std::move(two_leaves)),
                 "assertion failed: set.set.len\\(\\) == 1");
}

TEST(IdToCursor, DeletesMergeWhenTheirTargetsGoOnInOneDirection) {
    struct Case {
        const char* name;
        std::vector<IdSpan> targets;  // pushed at counters 0, 1, ...
        std::vector<IdSpan> entries;
    };
    // A target of one atom has no direction yet, so it can start either kind of run: 10 followed
    // by 9 and 8 becomes 10 to 7. Once a run has two atoms its direction is fixed, and the next
    // target must begin at its end and go the same way.
    const Case cases[] = {
        {"10, 9, 8 one by one", {{3, {10, 11}}, {3, {9, 10}}, {3, {8, 9}}}, {{3, {10, 7}}}},
        {"10 then 11", {{3, {10, 11}}, {3, {11, 12}}}, {{3, {10, 12}}}},
        {"a backward run after one", {{3, {10, 11}}, {3, {9, 7}}}, {{3, {10, 7}}}},
        {"a forward run after one", {{3, {10, 11}}, {3, {11, 14}}}, {{3, {10, 14}}}},
        {"one after a forward run", {{3, {10, 13}}, {3, {13, 14}}}, {{3, {10, 14}}}},
        {"runs in one direction", {{3, {10, 13}}, {3, {13, 15}}}, {{3, {10, 15}}}},
        {"backward runs", {{3, {13, 10}}, {3, {10, 8}}}, {{3, {13, 8}}}},
        {"backward, then forward", {{3, {10, 8}}, {3, {11, 12}}}, {{3, {10, 8}}, {3, {11, 12}}}},
        {"forward, then a backward run",
         {{3, {10, 13}}, {3, {13, 11}}},
         {{3, {10, 13}}, {3, {13, 11}}}},
        {"a gap", {{3, {10, 11}}, {3, {12, 13}}}, {{3, {10, 11}}, {3, {12, 13}}}},
        {"another target peer", {{3, {10, 11}}, {4, {11, 12}}}, {{3, {10, 11}}, {4, {11, 12}}}},
    };
    for (const Case& c : cases) {
        IdToCursor map;
        Counter counter = 0;
        for (const IdSpan& target : c.targets) {
            map.push(kPeer, counter, IdCursorDelete{target});
            // A backward target has its end below its start, hence the absolute value. Op counters
            // stay gapless this way, so the targets alone decide whether entries merge.
            counter += static_cast<Counter>(std::abs(target.counter.end - target.counter.start));
        }
        std::vector<IdSpan> got;
        for (const IdToCursorEntry& e : map.entries(kPeer))
            got.push_back(std::get<IdCursorDelete>(e.cursor).target);
        EXPECT_EQ(got, c.entries) << c.name;
    }
}

TEST(IdToCursor, IterCutsEachKindToTheQueriedIds) {
    IdToCursor map;
    map.push(kPeer, 0, insert_cursor(leaf(1), 10));
    // Splits the first entry's runs into leaf 1 for 0 to 3, leaf 2 for 4 to 7 and leaf 1 again for
    // 8 and 9.
    map.update_insert({kPeer, {4, 8}}, leaf(2));
    map.push(kPeer, 10, delete_cursor(30, 26));
    // A move takes one id, so 15 to 19 stay empty and a query over them yields nothing.
    map.push(kPeer, 14, IdCursorMove{leaf(9), {2, 5}});
    map.push(kPeer, 20, insert_cursor(leaf(3), 2));

    // Ids 10 and 11 are the first two of the backward delete, so their targets are 30 and 29,
    // written as 30 to 28.
    const std::vector<IdToCursorItem> want = {
        IdInsertPiece{leaf(2), {kPeer, {6, 8}}},
        IdInsertPiece{leaf(1), {kPeer, {8, 10}}},
        IdDeletePiece{{3, {30, 28}}},
    };
    EXPECT_EQ(map.iter({kPeer, {6, 12}}), want);
    // A backward query visits the same ids read forward.
    EXPECT_EQ(map.iter({kPeer, {11, 5}}), want);
    // The cut starts one id into the delete, so its target starts one lower, at 29.
    EXPECT_EQ(map.iter({kPeer, {11, 15}}),
              (std::vector<IdToCursorItem>{IdDeletePiece{{3, {29, 26}}},
                                           IdMovePiece{{kPeer, 14}, leaf(9), {2, 5}}}));
    EXPECT_EQ(map.iter({kPeer, {15, 20}}), std::vector<IdToCursorItem>{});
    EXPECT_EQ(map.iter({kPeer, {-5, 1}}),
              (std::vector<IdToCursorItem>{IdInsertPiece{leaf(1), {kPeer, {0, 1}}}}));
    EXPECT_EQ(debug(want[2]), "Delete(IdSpan { peer: 3, counter: 30~28 })");
}

TEST(IdToCursor, DeleteTargetsOfMergedOpsIterateById) {
    IdToCursor map;
    // Pushes targets 10, 9 and 8, each as a forward span of one. They merge into 10 to 7, so id 1
    // comes back as 9 to 8, in the direction of the merged run.
    for (Counter c = 0; c < 3; ++c)
        map.push(kPeer, c, delete_cursor(10 - c, 11 - c));
    EXPECT_EQ(map.iter({kPeer, {1, 2}}), (std::vector<IdToCursorItem>{IdDeletePiece{{3, {9, 8}}}}));
}

// An insert split into three leaves: after re-pointing, each id answers its own leaf.
TEST(IdToCursor, RepointingFollowsSplits) {
    IdToCursor map;
    map.push(kPeer, 0, insert_cursor(leaf(1), 10));
    map.push(kPeer, 10, insert_cursor(leaf(5), 4));
    EXPECT_EQ(map.get_insert({kPeer, 9}), leaf(1));
    // The second range crosses from the first entry into the next, which starts at 10: ids 10 and
    // 11 change leaf while 12 and 13 keep leaf 5.
    map.update_insert_many({{{kPeer, {3, 6}}, leaf(2)}, {{kPeer, {6, 12}}, leaf(3)}});
    const std::vector<std::pair<Counter, LeafIndex>> want = {
        {0, leaf(1)}, {2, leaf(1)},  {3, leaf(2)},  {5, leaf(2)},  {6, leaf(3)},
        {9, leaf(3)}, {10, leaf(3)}, {11, leaf(3)}, {12, leaf(5)}, {13, leaf(5)}};
    for (const auto& [counter, at] : want)
        EXPECT_EQ(map.get_insert({kPeer, counter}), at) << counter;
    EXPECT_EQ(set_of(map, 0).runs(),
              (std::vector<LeafRun>{{leaf(1), 3}, {leaf(2), 3}, {leaf(3), 4}}));
}

// Many re-pointings of one entry move its runs into the large form; the answers stay those
// of a plain array of one leaf per id. A batch over an entry of at most 256 ids brings it back
// to the small form.
TEST(IdToCursor, ManyRunsAgreeWithAPerIdModel) {
    // The fixed seed makes each run draw the same ranges and leaves.
    std::mt19937 rng(17);
    struct Subject {
        uint32_t len;
        bool unbounded;
    };
    // 200 ids fit in one ordinary entry, while 1000 would be cut by push and so go through
    // push_unbounded.
    for (const Subject subject : {Subject{1000, true}, Subject{200, false}}) {
        IdToCursor map;
        if (subject.unbounded) {
            map.push_unbounded(kPeer, 0, leaf(0), subject.len);
        } else {
            map.push(kPeer, 0, insert_cursor(leaf(0), subject.len));
        }
        std::vector<LeafIndex> model(subject.len, leaf(0));
        // A fatal assertion returns only from this lambda, not from the test, so later rounds
        // still run after a failure.
        auto check = [&] {
            for (Counter c = 0; c < static_cast<Counter>(subject.len); ++c)
                ASSERT_EQ(map.get_insert({kPeer, c}), model[c]) << c;
            const Counter from = static_cast<Counter>(rng() % subject.len);
            // Keeps from < to <= len, so the queried range is never empty and never runs past the
            // ids.
            const Counter to = from + static_cast<Counter>(rng() % (subject.len - from)) + 1;
            Counter next = from;
            for (const IdToCursorItem& item : map.iter({kPeer, {from, to}})) {
                const auto& piece = std::get<IdInsertPiece>(item);
                // Pieces must follow each other with no gap or overlap; the check after the loop
                // makes sure they also reach the end of the range.
                ASSERT_EQ(piece.ids.counter.start, next);
                for (Counter c = piece.ids.counter.start; c < piece.ids.counter.end; ++c)
                    ASSERT_EQ(piece.leaf, model[c]);
                next = piece.ids.counter.end;
            }
            ASSERT_EQ(next, to);
        };
        for (uint32_t round = 0; round < 150; ++round) {
            const uint32_t from = rng() % subject.len;
            // Each range covers 1 to 20 ids and is cut off at the end of the entry.
            const uint32_t to = from + 1 + rng() % std::min<uint32_t>(subject.len - from, 20);
            const LeafIndex target = leaf(1 + rng() % 50);
            map.update_insert({kPeer, {static_cast<Counter>(from), static_cast<Counter>(to)}},
                              target);
            std::fill(model.begin() + from, model.begin() + to, target);
            check();
        }
        EXPECT_FALSE(set_of(map, 0).is_small());

        // Leaves 60 and 61 lie outside the random 1 to 50, so a stale answer in the first 120 ids
        // cannot pass for a new one. Ids from 120 on keep their random runs.
        map.update_insert_many({{{kPeer, {0, 50}}, leaf(60)}, {{kPeer, {50, 120}}, leaf(61)}});
        std::fill(model.begin(), model.begin() + 50, leaf(60));
        std::fill(model.begin() + 50, model.begin() + 120, leaf(61));
        check();
        EXPECT_EQ(set_of(map, 0).is_small(), !subject.unbounded);
    }
}

// Ids 0 and 1 are an insert, 2 a move, 3 a delete, and 4 onward are not held. Looking up a leaf
// works for the move too; only re-pointing it dies.
TEST(IdToCursorDeathTest, OnlyInsertsAreRepointedOrLookedUp) {
    IdToCursor map;
    map.push(kPeer, 0, insert_cursor(leaf(1), 2));
    map.push(kPeer, 2, IdCursorMove{leaf(2), {1, 1}});
    map.push(kPeer, 3, delete_cursor(5, 6));
    EXPECT_DEATH(map.update_insert({kPeer, {2, 3}}, leaf(3)),
                 "internal error: entered unreachable code: update_insert on Move");
    EXPECT_DEATH(map.update_insert_many({{{kPeer, {2, 3}}, leaf(3)}, {{kPeer, {2, 3}}, leaf(4)}}),
                 "internal error: entered unreachable code: update_insert_many on Move");
    EXPECT_DEATH(map.update_insert({kPeer, {3, 4}}, leaf(3)), "cannot be re-pointed");
    EXPECT_DEATH(map.update_insert({kPeer, {4, 9}}, leaf(3)), "not all held by insert entries");
    EXPECT_DEATH(map.get_insert({kPeer, 3}), "leaf of a delete op");
    // Death statements run in a child process, so this map is still as it was pushed.
    EXPECT_EQ(map.get_insert({kPeer, 2}), leaf(2));
}

TEST(IdToCursorDeathTest, ReplacedRangesLieInTheEntry) {
    // The set holds 5 ids, so a replaced range may end at 5 at most: 3 to 2 is reversed, and 3 to
    // 6 goes one past the end.
    InsertSet set({leaf(1), 5});
    EXPECT_DEATH(set.replace(3, 2, 5, leaf(2)), "assertion failed: from <= to");
    EXPECT_DEATH(set.replace(3, 6, 5, leaf(2)), "assertion failed: to <= self.rle_len\\(\\)");
}

}  // namespace
}  // namespace vorn
