// A whole op log through its exported change store: several peers' changes written out and
// read back into a fresh document, found again by ID and lamport, iterated in causal order,
// and extended afterwards.
#include <gtest/gtest.h>

#include "oplog_test_support.h"
#include "vorn/encoding/version_ops.h"
#include "vorn/oplog/oplog.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using testing::deps_of;
using testing::OpLogHarness;

// The numbers also choose what is typed: text() repeats the letter 'a' + peer, so A writes "b"s
// and B writes "c"s.
constexpr PeerID A = 1;
constexpr PeerID B = 2;
constexpr PeerID C = 3;

// Three peers editing text and a map, merging now and then; enough changes for several blocks.
struct Edited : OpLogHarness {
    // Forty rounds give A 4000 ops, B 2400 and C 120. A follows only its own ops, B also follows
    // A's change of the same round, and C merges both, so C's last op stands above the whole
    // finished history.
    Edited() {
        Counter a = 0;
        Counter b = 0;
        Counter c = 0;
        for (int round = 0; round < 40; ++round) {
            text(A, a, 100);
            a += 100;
            text(B, b, 60, a - 1);
            b += 60;
            // In the first round C has no op of its own yet; naming c - 1 there would ask for
            // counter -1.
            append({C, c},
                   c == 0 ? std::vector<ID>{{A, a - 1}, {B, b - 1}}
                          : std::vector<ID>{{C, c - 1}, {A, a - 1}, {B, b - 1}},
                   3);
            c += 3;
        }
    }
    // `len` characters of peer `peer` from counter `at`, after its own last op and `other`.
    void text(PeerID peer, Counter at, uint32_t len, Counter other = -1) {
        // `other` is a counter of peer A, whichever peer is typing; the default -1 leaves that
        // dependency out.
        std::vector<ID> deps;
        if (at > 0) deps.push_back({peer, at - 1});
        if (other >= 0) deps.push_back({A, other});
        const Frontiers f = deps_of(deps);
        // The lamport is read from the DAG as it stands now, so the changes named in `deps` have
        // to be inserted before this call.
        const Lamport lamport = oplog.dag().next_lamport_after(f).value();
        oplog.insert_new_change(testing::text_change(*arena, c.text, {peer, at}, lamport, f,
                                                     std::string(len, 'a' + peer)),
                                false);
    }
};

TEST(OpLogExportImport, AFreshDocumentReadsTheWholeHistoryBack) {
    Edited source;
    OpLog& from = source.oplog;
    const kv::SharedBytes blob = from.change_store().encode_all(from.vv(), from.frontiers());

    const auto arena = testing::new_arena();
    // The new arena shares nothing with the source's, so what the loaded log knows has to come
    // from the blob.
    OpLog back(arena, DocConfig::new_default());
    ASSERT_TRUE(back.load_oplog_section(blob));
    EXPECT_EQ(back.vv(), from.vv());
    EXPECT_EQ(back.frontiers(), from.frontiers());
    EXPECT_EQ(back.op_count_cell()->load(), from.op_count_cell()->load());
    // Walking down from the frontiers has to reach the full version, so a dependency lost on the
    // way shows here even if the version itself was read back correctly.
    EXPECT_EQ(back.dag().frontiers_to_vv(back.frontiers()), back.vv());

    for (const auto& [peer, end] : from.vv()) {
        // A step of 7 shares no factor with the change lengths 100, 60 and 3, so the samples fall
        // at differing offsets inside the changes, not just on their first ops.
        for (Counter counter = 0; counter < end; counter += 7) {
            const ID id{peer, counter};
            const auto lamport = from.dag().get_lamport(id);
            EXPECT_EQ(back.dag().get_lamport(id), lamport) << to_string(id);
            // The way back: peer and lamport have to lead to the very op the lamport was read
            // from, also in the middle of a change.
            EXPECT_EQ(back.change_store().get_change_for_lamport(peer, *lamport), id);
            const auto change = back.change_store().get_change(id);
            ASSERT_TRUE(change);
            // Comparing where the containing change starts checks that both stores cut the history
            // at the same places.
            EXPECT_EQ(change->change().id, from.change_store().get_change(id)->change().id);
        }
    }

    // Every change comes out of the causal iteration once, after its deps.
    CausalChangeIter it = back.iter_causal_changes({}, {}, back.vv(), back.frontiers());
    VersionVector seen;
    while (auto item = it.next()) {
        const Change& change = item->change.change();
        // An item has its own start and end beside those of its change. The deps belong to the
        // change's first op, so they are checked only when the item starts there.
        if (item->start == change.id.counter) {
            change.deps.for_each([&](ID dep) { EXPECT_TRUE(seen.includes_id(dep)); });
        }
        // An item has to begin where its peer's previous one ended: a lower start would be a
        // repeat, a higher one a gap.
        EXPECT_EQ(seen.get_or_zero(change.id.peer), item->start);
        // This comes after the checks, since raising `seen` first would make the start check
        // compare with this item's own end.
        vv_raise_to(seen, change.id.peer, item->end);
    }
    EXPECT_EQ(seen, back.vv());
}

TEST(OpLogExportImport, AnImportedHistoryGrowsAndExportsAgain) {
    Edited source;
    OpLog& from = source.oplog;
    const auto arena = testing::new_arena();
    OpLog back(arena, DocConfig::new_default());
    ASSERT_TRUE(
        back.load_oplog_section(from.change_store().encode_all(from.vv(), from.frontiers())));

    // A remote change after the latest version, and one continuing A.
    const testing::Containers c(*arena);
    // The lamport is worked out before `deps` is moved into the change, as the moved-from value
    // could no longer be relied on.
    const auto next = [&](ID id, Frontiers deps) {
        const Lamport lamport = back.dag().next_lamport_after(deps).value();
        return testing::map_change(c.map, id, lamport, std::move(deps), 2);
    };
    const Counter a_end = back.vv().get_or_zero(A);
    // Both changes are built before either is applied. B's names only the frontiers, which cover
    // B's own last op through C's final merge; A's branches off the old end of A, so the two are
    // concurrent.
    const auto result =
        import_changes_into_oplog(back, {next({B, back.vv().get_or_zero(B)}, back.frontiers()),
                                         next({A, a_end}, Frontiers(ID{A, a_end - 1}))});
    EXPECT_EQ(result.applied.size(), 2u);
    EXPECT_FALSE(result.pending);

    const kv::SharedBytes again = back.change_store().encode_all(back.vv(), back.frontiers());
    OpLog third(testing::new_arena(), DocConfig::new_default());
    ASSERT_TRUE(third.load_oplog_section(again));
    EXPECT_EQ(third.vv(), back.vv());
    EXPECT_EQ(third.frontiers(), back.frontiers());
    // a_end + 1 is the second op of the added change, so this looks up a lamport inside a change
    // and not at its start.
    EXPECT_EQ(third.dag().get_lamport({A, a_end + 1}), back.dag().get_lamport({A, a_end + 1}));
    // The added change keeps its own boundaries: its length is 2, without the text change before
    // it.
    EXPECT_EQ(third.change_store().get_change({A, a_end})->change().atom_len(), 2u);
}

TEST(OpLogExportImport, AHistoryFromALaterVersionIsShallow) {
    Edited source;
    OpLog& from = source.oplog;
    // The kept history starts with the change C57-C59: everything before its deps is trimmed.
    const DagNodeRef root = from.dag().get_node({C, 57});
    ASSERT_EQ(root->cnt, 57);
    const Frontiers start(ID{C, 57});
    // Taken from the root's deps, so the root itself stays out: A 2000, B 1200, C 57.
    const VersionVector start_vv = from.dag().frontiers_to_vv(root->deps).value();
    const kv::SharedBytes blob =
        from.change_store().export_from(start_vv, start, from.vv(), from.frontiers());

    OpLog back(testing::new_arena(), DocConfig::new_default());
    ASSERT_TRUE(back.load_oplog_section(blob));
    VornDag& dag = back.dag();
    EXPECT_TRUE(dag.is_shallow());
    EXPECT_EQ(dag.shallow_root_frontiers(), start);
    EXPECT_EQ(dag.shallow_root_deps(), root->deps);
    EXPECT_EQ(VersionVector::collect_from(dag.shallow_start_vv()), start_vv);
    int64_t trimmed = 0;
    for (const auto& [peer, counter] : start_vv)
        trimmed += counter;
    // Of 6520 ops 3257 are trimmed, which leaves 3263.
    EXPECT_EQ(back.op_count_cell()->load(), from.op_count_cell()->load() - trimmed);
    EXPECT_FALSE(dag.get_node({A, 5}));
    EXPECT_EQ(dag.frontiers_to_vv(dag.frontiers()), from.vv());
    // The version that stops just short of C57 still maps to C57 itself.
    EXPECT_EQ(dag.vv_to_frontiers(start_vv), start);
    EXPECT_TRUE(dag.is_before_shallow_root(Frontiers(ID{A, 5})));
    EXPECT_FALSE(dag.is_before_shallow_root(dag.frontiers()));

    // Causal iteration from before the root starts after it.
    CausalChangeIter it = back.iter_causal_changes({}, {}, back.vv(), back.frontiers());
    Counter c_ops = 0;
    while (auto item = it.next()) {
        if (item->change.change().id.peer == C) c_ops += item->end - item->start;
    }
    // C57, the root's own op, does not come out, so C's count runs from C58 to C119 and gives 62.
    EXPECT_EQ(c_ops, 120 - 58);
}

TEST(OpLogExportImport, AFailedLoadLeavesAnOpLogThatTakesTheNextOne) {
    Edited source;
    // The arena is shared with the source and already holds its history, so the marks name the
    // point to go back to without losing what the source still uses.
    const ArenaLengths marks = source.arena->lengths();
    OpLog back(source.arena, DocConfig::new_default());
    const auto bad = back.load_oplog_section(kv::SharedBytes(Bytes{9, 9, 9, 9, 9, 9, 9, 9, 9, 9}));
    ASSERT_FALSE(bad);
    back.reset_to_empty(marks);
    ASSERT_TRUE(back.load_oplog_section(
        source.oplog.change_store().encode_all(source.oplog.vv(), source.oplog.frontiers())));
    EXPECT_EQ(back.vv(), source.oplog.vv());
}

TEST(OpLogExportImport, RollbackAfterAFailedImportIntoALoadedHistory) {
    Edited source;
    const auto arena = testing::new_arena();
    OpLog back(arena, DocConfig::new_default());
    ASSERT_TRUE(back.load_oplog_section(
        source.oplog.change_store().encode_all(source.oplog.vv(), source.oplog.frontiers())));
    const VersionVector vv_before = back.vv();
    const Frontiers frontiers_before = back.frontiers();
    const testing::Containers c(*arena);
    const Counter a_end = back.vv().get_or_zero(A);
    // Built anew for each attempt, with the lamport read from the DAG at that moment, so the
    // second import carries nothing over from the refused one.
    const auto change = [&] {
        const Frontiers deps(ID{A, a_end - 1});
        return testing::map_change(c.map, {A, a_end}, back.dag().next_lamport_after(deps).value(),
                                   deps, 3);
    };
    const auto refused =
        import_changes_with_rollback(back, {change()}, arena->lengths(),
                                     [](const ImportChangesResult&) -> Result<void, VornError> {
                                         return std::unexpected(VornError::Unknown{"no"});
                                     });
    ASSERT_FALSE(refused);
    EXPECT_EQ(back.vv(), vv_before);
    EXPECT_EQ(back.frontiers(), frontiers_before);
    EXPECT_FALSE(back.change_store().get_change({A, a_end}));
    // The refused change continued A directly. Both the stored change and the DAG node that hold
    // A's last op have to end at a_end again, not three ops further on.
    EXPECT_EQ(back.change_store().get_change({A, a_end - 1})->change().ctr_end(), a_end);
    EXPECT_EQ(back.dag().get_node({A, a_end - 1})->ctr_end(), a_end);

    const auto accepted = import_changes_with_rollback(
        back, {change()}, arena->lengths(),
        [](const ImportChangesResult&) -> Result<void, VornError> { return {}; });
    ASSERT_TRUE(accepted);
    EXPECT_EQ(back.vv().get(A), a_end + 3);
}

}  // namespace
}  // namespace vorn
