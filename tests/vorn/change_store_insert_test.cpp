// Appending changes to the change store: merged into the previous change, appended to its
// block, placed in a new block, or cut into pieces first.
#include <limits>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "oplog_test_support.h"
#include "vorn/oplog/change_store.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using testing::deps_of;
using testing::map_change;

constexpr PeerID A = 1;
constexpr PeerID B = 2;

// Members are built in order, and the store takes the arena and the interval, so both have to come
// before it.
struct Store {
    std::shared_ptr<SharedArena> arena = testing::new_arena();
    testing::Containers c{*arena};
    std::shared_ptr<std::atomic<int64_t>> interval = std::make_shared<std::atomic<int64_t>>(1000);
    ChangeStore store{arena, interval};

    std::vector<BlockRef> blocks() { return store.blocks_in_memory(); }
    // Returns a reference into the block, which stays valid until the next call because `kept_`
    // holds the block. With no block it returns an empty list, so a failed expectation does not
    // lead to a null access.
    const std::vector<Change>& only_block_changes() {
        static std::vector<Change> none;
        const auto all = blocks();
        EXPECT_EQ(all.size(), 1u);
        kept_ = all.empty() ? nullptr : all[0];
        return kept_ ? kept_->parsed() : none;
    }

private:
    // Owns the block whose changes were last returned; the vector it was taken from is gone by
    // then.
    BlockRef kept_;
};

// Each call makes a new string, so two changes with the message "m" hold different pointers. They
// can merge only if the store compares the text.
Change with_message(Change c, const char* message) {
    c.message = std::make_shared<const std::string>(message);
    return c;
}

TEST(ChangeStoreInsert, TheFirstChangeOfAPeerStartsABlockUnderItsId) {
    Store s;
    // A10 goes in before A0, which shows that blocks are listed by ID and not by insertion. The
    // two are not joined although A0-A9 ends exactly where A10 begins: a change is added to the
    // block before it, not to one after it.
    s.store.insert_change(map_change(s.c.map, {A, 10}, 10, {}), false, false, nullptr);
    s.store.insert_change(map_change(s.c.map, {A, 0}, 0, {}, 10), false, false, nullptr);
    s.store.insert_change(map_change(s.c.map, {B, 0}, 0, {}), false, false, nullptr);
    const auto blocks = s.blocks();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0]->id_start(), (ID{A, 0}));
    EXPECT_EQ(blocks[0]->counter_range, (CounterSpan{0, 10}));
    EXPECT_EQ(blocks[1]->id_start(), (ID{A, 10}));
    EXPECT_EQ(blocks[2]->id_start(), (ID{B, 0}));
    EXPECT_FALSE(blocks[0]->flushed);
}

TEST(ChangeStoreInsert, MergeRulesByOriginTimeDepsAndMessage) {
    struct Case {
        const char* what;
        bool from_local;
        int64_t next_time;
        std::vector<ID> deps;
        const char* message;
        size_t changes;  // in the block afterwards
    };
    // The first change ends at A1 and has time 100. Locally, 1100 is exactly the interval of 1000
    // later and still merges, while 1101 does not. An imported change gets no such allowance: 101
    // stays apart, 100 and 50 merge. Whatever the time, the only dep has to be A1, the op just
    // before, and the message has to be the same.
    const std::vector<Case> cases = {
        {"local within the interval", true, 1100, {{A, 1}}, "m", 1},
        {"local one second past it", true, 1101, {{A, 1}}, "m", 2},
        {"local with another message", true, 1100, {{A, 1}}, "n", 2},
        {"imported, later", false, 101, {{A, 1}}, "m", 2},
        {"imported, same time", false, 100, {{A, 1}}, "m", 1},
        {"imported, earlier", false, 50, {{A, 1}}, "m", 1},
        {"two deps", true, 100, {{A, 1}, {B, 0}}, "m", 2},
        {"a dep on another peer", true, 100, {{B, 0}}, "m", 2},
    };
    for (const Case& c : cases) {
        Store s;
        s.store.insert_change(with_message(map_change(s.c.map, {A, 0}, 0, {}, 2, 100), "m"), false,
                              true, nullptr);
        s.store.insert_change(
            with_message(map_change(s.c.map, {A, 2}, 2, deps_of(c.deps), 1, c.next_time),
                         c.message),
            false, c.from_local, nullptr);
        const std::vector<Change>& changes = s.only_block_changes();
        EXPECT_EQ(changes.size(), c.changes) << c.what;
        if (changes.size() == 1) {
            EXPECT_EQ(changes[0].atom_len(), 3u) << c.what;
            // A merged change keeps the time of its first part, whether the part that joined is
            // later or earlier.
            EXPECT_EQ(changes[0].timestamp, 100) << c.what;
        }
        // The range and the lamport end grow by the new op whether it was merged or stored as a
        // change of its own; both ends are exclusive.
        EXPECT_EQ(s.blocks()[0]->counter_range, (CounterSpan{0, 3})) << c.what;
        EXPECT_EQ(s.blocks()[0]->lamport_end, 3u) << c.what;
    }
}

// Imported timestamps may lie anywhere in the signed range: a gap past it still compares as
// what it is, so a later change never joins an earlier one.
TEST(ChangeStoreInsert, TimeGapsBeyondTheSignedRangeStillOrder) {
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    struct Case {
        const char* what;
        int64_t first_time;
        int64_t next_time;
        size_t changes;
    };
    // Subtracting in 64 bits would wrap. From the minimum to the maximum the gap is 2^64 - 1,
    // which wraps to -1 and would look like an earlier time, so the changes would merge. From -2
    // to the maximum it is 2^63 + 1, which also wraps to a negative number. In the last case the
    // true gap is negative but would wrap to 1 and keep the changes apart.
    const std::vector<Case> cases = {
        {"the latest after the earliest", kMin, kMax, 2},
        {"just past the range", -2, kMax, 2},
        {"the earliest after the latest", kMax, kMin, 1},
    };
    for (const Case& c : cases) {
        Store s;
        s.store.insert_change(map_change(s.c.map, {A, 0}, 0, {}, 1, c.first_time), false, false,
                              nullptr);
        s.store.insert_change(map_change(s.c.map, {A, 1}, 1, Frontiers(ID{A, 0}), 1, c.next_time),
                              false, false, nullptr);
        EXPECT_EQ(s.only_block_changes().size(), c.changes) << c.what;
    }
}

TEST(ChangeStoreInsert, AFullBlockTakesNoFurtherChange) {
    Store s;
    // Two changes of 1300 map sets (3 bytes each) fill 7808 bytes: the second starts a block.
    s.store.insert_change(map_change(s.c.map, {A, 0}, 0, {}, 1300), false, false, nullptr);
    // Only the size keeps this change apart: it follows A1299 directly and has the same origin,
    // time and message as the one before.
    s.store.insert_change(map_change(s.c.map, {A, 1300}, 1300, Frontiers(ID{A, 1299}), 1300), false,
                          false, nullptr);
    const auto blocks = s.blocks();
    ASSERT_EQ(blocks.size(), 2u);
    // The estimate is 4 bytes and 3 for each set, 3904 in all.
    EXPECT_EQ(blocks[0]->estimated_size, 4u + 3 * 1300);
    EXPECT_EQ(blocks[1]->id_start(), (ID{A, 1300}));
}

TEST(ChangeStoreInsert, AContinuingOpJoinsAFullBlock) {
    Store s;
    // Room in the arena's text buffer, so that the two texts below lie side by side in it.
    s.arena->alloc_str(std::string(12000, 'd'));
    // 4000 characters fill most of the block; typing on into the same op still joins it.
    s.store.insert_change(
        testing::text_change(*s.arena, s.c.text, {A, 0}, 0, {}, std::string(4000, 'x')), false,
        false, nullptr);
    // A change of one map set serves as the frame, with its ID, lamport and dep; its op is then
    // replaced by the typed text.
    Change typed = map_change(s.c.map, {A, 4000}, 4000, Frontiers(ID{A, 3999}));
    // The 200 characters go in at position 4000, just behind the 4000 already there, and at
    // counter 4000. Position, counter and place in the text buffer all continue the stored op, so
    // the two can become one.
    typed.ops[0] = s.arena->convert_op_content(
        LocalOpContent(LocalOpContent::InsertText{std::string(200, 'y'), 200, 4000}), 4000,
        s.c.text);
    s.store.insert_change(typed, false, false, nullptr);
    // Text inserted elsewhere does not continue the op: past the budget, it starts a block.
    Change elsewhere = testing::text_change(*s.arena, s.c.text, {A, 4200}, 4200,
                                            Frontiers(ID{A, 4199}), std::string(100, 'z'));
    s.store.insert_change(elsewhere, false, false, nullptr);
    const auto blocks = s.blocks();
    ASSERT_EQ(blocks.size(), 2u);
    ASSERT_EQ(blocks[0]->parsed().size(), 1u);
    EXPECT_EQ(blocks[0]->parsed()[0].ops.size(), 1u);
    EXPECT_EQ(blocks[0]->counter_range, (CounterSpan{0, 4200}));
    // Still 4 and the first 4000 characters: text that continues an op does not raise the
    // estimate, and so a block can hold more than its estimate says.
    EXPECT_EQ(blocks[0]->estimated_size, 4004u);
    EXPECT_EQ(blocks[1]->id_start(), (ID{A, 4200}));
}

TEST(ChangeStoreInsert, ALargeTextInsertIsCutThenFoldedBack) {
    Store s;
    const Change big = testing::text_change(*s.arena, s.c.text, {A, 0}, 0, Frontiers(ID{B, 0}),
                                            std::string(10000, 'x'));
    // The first flag allows the change to be cut. The dep B0 is not in the store, which insertion
    // does not mind.
    s.store.insert_change(big, true, false, nullptr);
    // Pieces of 4092, 4092 and 1816 characters, each continuing the op before it, fold into
    // one op of one change.
    const auto blocks = s.blocks();
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_EQ(blocks[0]->parsed().size(), 1u);
    const Change& stored = blocks[0]->parsed()[0];
    EXPECT_EQ(stored.atom_len(), 10000u);
    EXPECT_EQ(stored.ops.size(), 1u);
    EXPECT_EQ(stored.deps, Frontiers(ID{B, 0}));
    // The first piece has 4 bytes and 4092 characters. The later pieces continue its op and add
    // nothing to the estimate.
    EXPECT_EQ(blocks[0]->estimated_size, 4096u);
}

TEST(ChangeStoreInsert, ALargeChangeIsCutBetweenOps) {
    Store s;
    s.store.insert_change(map_change(s.c.map, {A, 0}, 0, Frontiers(ID{B, 3}), 2000), true, false,
                          nullptr);
    const auto blocks = s.blocks();
    ASSERT_EQ(blocks.size(), 2u);
    // 4 bytes of deps and 1363 ops of 3 bytes reach 4093: the next op would pass the budget.
    EXPECT_EQ(blocks[0]->counter_range, (CounterSpan{0, 1363}));
    EXPECT_EQ(blocks[0]->parsed()[0].deps, Frontiers(ID{B, 3}));
    // The remaining 637 ops fit in one block.
    EXPECT_EQ(blocks[1]->counter_range, (CounterSpan{1363, 2000}));
    const Change& second = blocks[1]->parsed()[0];
    // A later piece depends on the last op of the piece before it, not on the deps of the uncut
    // change, and its lamport moves on by the number of ops already cut off.
    EXPECT_EQ(second.deps, Frontiers(ID{A, 1362}));
    EXPECT_EQ(second.lamport, 1363u);
}

TEST(ChangeStoreInsert, AChangeCutIntoManyPiecesKeepsEveryOp) {
    Store s;
    // Tens of pieces, and many pages of ops given back while they are cut.
    Change change = map_change(s.c.map, {A, 0}, 0, Frontiers(ID{B, 3}), 60000);
    // The values differ from op to op, so a lost, repeated or swapped op shows up in the
    // comparison.
    for (size_t i = 0; i < change.ops.size(); ++i)
        change.ops[i] = testing::map_op(s.c.map, static_cast<Counter>(i), "k" + std::to_string(i % 7),
                                        static_cast<int64_t>(i) * 3);
    // The ops are copied first because the change is moved into the store.
    const std::vector<Op> expected = change.ops;
    s.store.insert_change(std::move(change), true, false, nullptr);
    std::vector<Op> stored;
    // The blocks come in counter order, so joining their ops end to end should give back the
    // original list.
    for (const BlockRef& block : s.blocks()) {
        for (const Change& piece : block->parsed())
            stored.insert(stored.end(), piece.ops.begin(), piece.ops.end());
    }
    // At 3 bytes a set, 60000 ops come to 180000 bytes, or about 44 blocks of 4096.
    EXPECT_GT(s.blocks().size(), 40u);
    ASSERT_EQ(stored.size(), expected.size());
    for (size_t i = 0; i < stored.size(); ++i)
        ASSERT_EQ(stored[i], expected[i]) << i;
}

TEST(ChangeStoreInsert, CuttingAChangeWithManyDepsNeverFails) {
    // Deps alone pass the budget: the first piece still carries one atom of each kind of op.
    std::vector<ID> deps;
    // These are 2000 deps on 2000 different peers. If the cutting waited for room beside them, it
    // would never take an op and never finish.
    for (PeerID p = 100; p < 2100; ++p)
        deps.push_back({p, 0});
    struct Case {
        const char* what;
        bool text;
    };
    for (const Case& c : {Case{"a text insert", true}, Case{"a map set", false}}) {
        Store s;
        Change change = c.text ? testing::text_change(*s.arena, s.c.text, {A, 0}, 50, deps_of(deps),
                                                      std::string(6000, 'x'))
                               : map_change(s.c.map, {A, 0}, 50, deps_of(deps), 1);
        // The change is passed as a copy, since its length and deps are compared with the stored
        // pieces afterwards.
        s.store.insert_change(change, true, false, nullptr);
        uint64_t total = 0;
        for (const BlockRef& block : s.blocks()) {
            for (const Change& piece : block->parsed())
                total += piece.atom_len();
        }
        EXPECT_EQ(total, change.atom_len()) << c.what;
        // The deps are not shared out among the pieces; the first carries them all.
        EXPECT_EQ(s.blocks()[0]->parsed()[0].deps.size(), deps.size()) << c.what;
    }
}

TEST(ChangeStoreInsert, TheJournalKeepsBlocksFromBeforeTheImportOnce) {
    Store s;
    s.store.insert_change(map_change(s.c.map, {A, 0}, 0, {}, 2), false, false, nullptr);
    // Holding the old block makes it possible to check that the journal keeps this very object.
    const BlockRef before = s.blocks()[0];
    // The version before the import covers A0 and A1, so ops of A from 2 on and all ops of B count
    // as new.
    BlockJournal journal{
        .start_vv = VersionVector::collect_from(std::vector<std::pair<PeerID, Counter>>{{A, 2}}),
        .old_blocks = {}};
    // The two deps prevent a merge, so the change is appended to A's block, which began before the
    // import and has to be kept as it was.
    s.store.insert_change(map_change(s.c.map, {A, 2}, 2, deps_of({{A, 1}, {B, 0}})), false, false,
                          &journal);
    // The block has already been replaced once. Keeping it again would put a state with imported
    // ops in place of the old one.
    s.store.insert_change(map_change(s.c.map, {A, 3}, 3, deps_of({{A, 2}, {B, 0}})), false, false,
                          &journal);
    // B's block begins after the start version, so there is no old state to keep.
    s.store.insert_change(map_change(s.c.map, {B, 0}, 0, {}), false, false, &journal);
    ASSERT_EQ(journal.old_blocks.size(), 1u);
    const auto& kept = journal.old_blocks.at({A, 0});
    // The same object with its old range shows that the store changed a copy and left the block
    // that others may hold untouched.
    EXPECT_EQ(kept.get(), before.get());
    EXPECT_EQ(kept->counter_range, (CounterSpan{0, 2}));
    EXPECT_EQ(kept->parsed().size(), 1u);
    EXPECT_EQ(s.blocks()[0]->counter_range, (CounterSpan{0, 4}));

    // Puts the old block of A back and drops B's, which did not exist at the start version. The
    // journal is used up by this.
    s.store.rollback_blocks(std::move(journal));
    const auto after = s.blocks();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0]->counter_range, (CounterSpan{0, 2}));
}

TEST(ChangeStoreInsertDeathTest, AGapInAPeersCountersIsFatal) {
    Store s;
    s.store.insert_change(map_change(s.c.map, {A, 0}, 0, {}, 5), false, false, nullptr);
    // A ends at counter 4, so the next change has to begin at 5. The statement runs in a child
    // process, which is why the test itself goes on.
    EXPECT_DEATH(s.store.insert_change(map_change(s.c.map, {A, 7}, 7, Frontiers(ID{A, 6})), false,
                                       false, nullptr),
                 "counter should be continuous");
}

TEST(ChangeStoreSlices, SliceChangesAndCollectAfterAVersion) {
    Store s;
    const Change c = map_change(s.c.map, {A, 4}, 4, Frontiers(ID{B, 1}), 4);
    struct Case {
        Counter start;
        bool kept;
        Counter counter;
    };
    // The change covers 4 to 7. Cutting at 4 or at 0 leaves it whole, cutting at 6 leaves 6 and 7,
    // and at 8 nothing is left, which the result reports as false.
    for (const Case& k :
         {Case{4, true, 4}, Case{8, false, 0}, Case{6, true, 6}, Case{0, true, 4}}) {
        Change copy = c;
        EXPECT_EQ(ChangeStore::slice_changes(k.start, copy), k.kept) << k.start;
        if (k.kept) {
            EXPECT_EQ(copy.id.counter, k.counter) << k.start;
        }
    }
    std::vector<Change> out;
    const auto vv = VersionVector::collect_from(std::vector<std::pair<PeerID, Counter>>{{A, 6}});
    // The version covers A up to 5, so only A6 and A7 are collected. The cut part depends on A5,
    // the op before it, and no longer on B1.
    collect_changes_after_vv(vv, out, c);
    // A0 to A3 are all covered by the version, so this adds nothing. The version does not list B,
    // so the change after this one is taken whole with its own deps.
    collect_changes_after_vv(vv, out, map_change(s.c.map, {A, 0}, 0, {}, 4));
    collect_changes_after_vv(vv, out, map_change(s.c.map, {B, 0}, 0, {}, 2));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].id, (ID{A, 6}));
    EXPECT_EQ(out[0].deps, Frontiers(ID{A, 5}));
    EXPECT_EQ(out[1], map_change(s.c.map, {B, 0}, 0, {}, 2));
}

}  // namespace
}  // namespace vorn
