// The document model's version operations: reading, comparing and joining versions, moving to
// a version for editing under a chosen peer, and detaching a document whose state lags.
#include "vorn/doc/doc_versions.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "doc_test_support.h"
#include "vorn/common/debug.h"
#include "vorn/doc/checkout.h"
#include "vorn/doc/document_record.h"
#include "vorn/doc/export.h"
#include "vorn/doc/import.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace doc_test;

// Peers are fixed here so that a branch head can be written down as single(kB, 0). The first
// peer's id is read from the document in SetUp.
constexpr PeerID kB = 2;
constexpr PeerID kC = 3;

// A history with branches: a0 <- a1 on the document's first peer, b0 and c0 each on a0.
class Branches : public ::testing::Test {
protected:
    // Each checkout goes back to a0 before editing, so b0 and c0 are siblings of a1 and the latest
    // version has three heads: a1, b0 and c0. Every edit adds 1, so the counter reads 2 at a1 and
    // 4 at the latest version.
    void SetUp() override {
        a = doc.peer_id();
        edit_and_commit();
        edit_and_commit();
        ASSERT_TRUE(checkout_for_editing(doc, a0(), kB).has_value());
        edit_and_commit();
        ASSERT_TRUE(checkout_for_editing(doc, a0(), kC).has_value());
        edit_and_commit();
        // Leaves the document attached with all three branches in its state, which the tests take
        // as their starting point.
        checkout_to_latest(doc);
        // checkout_for_editing turned this on. It is reset so that a test sees the setting change
        // only through the calls it makes itself.
        set_detached_editing(doc, false);
    }

    // One increment is one op, so a peer's nth commit here ends at counter n - 1: its first edit
    // is counter 0, its second counter 1.
    void edit_and_commit() {
        ASSERT_TRUE(counter.increment(1).has_value());
        commit_with(doc, CommitOptions{});
    }

    Frontiers a0() const { return single(a, 0); }
    Frontiers a1() const { return single(a, 1); }

    // Must stay declared before counter, whose initializer uses it: members are initialized in
    // declaration order.
    VornDoc doc = auto_doc();
    CounterHandler counter = get_counter(doc, "c");
    PeerID a = 0;
};

TEST_F(Branches, VersionsCompareByTheirHistories) {
    struct Case {
        std::string name;
        Frontiers x;
        Frontiers y;
        FrontiersOrder order;
    };
    // b0 and a1 both build on a0 and neither contains the other, hence Concurrent. Peer kB wrote
    // only counter 0, so counter 1 is NotFound rather than later than everything. The empty
    // version precedes any history, so it is Less than c0.
    const std::vector<Case> cases{
        {"ancestor", a0(), a1(), FrontiersOrder::Less},
        {"itself", a1(), a1(), FrontiersOrder::Equal},
        {"descendant", single(kB, 0), a0(), FrontiersOrder::Greater},
        {"branches", single(kB, 0), a1(), FrontiersOrder::Concurrent},
        {"unknown", single(kB, 1), a1(), FrontiersOrder::NotFound},
        {"empty before all", Frontiers{}, single(kC, 0), FrontiersOrder::Less},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compare_versions(doc, c.x, c.y), c.order);
    }
}

TEST_F(Branches, JoinedVersionsKeepOneHeadPerPeerAndDropAncestors) {
    struct Case {
        std::string name;
        Frontiers x;
        Frontiers y;
        Frontiers joined;
    };
    // A head survives only if no other head's history contains it. In the fourth case a0 gives way
    // to a1 of the same peer. In the last, a0 goes although no other head shares its peer, because
    // b0 and c0 both descend from it.
    const std::vector<Case> cases{
        {"itself", a1(), a1(), a1()},
        {"ancestor first", a0(), a1(), a1()},
        {"descendant first", a1(), a0(), a1()},
        {"same peer in both, larger counter kept", Frontiers::from_ids({ID{a, 1}, ID{kB, 0}}),
         Frontiers::from_ids({ID{a, 0}, ID{kC, 0}}),
         Frontiers::from_ids({ID{a, 1}, ID{kB, 0}, ID{kC, 0}})},
        {"an ancestor head is dropped", Frontiers::from_ids({ID{a, 0}, ID{kB, 0}}), single(kC, 0),
         Frontiers::from_ids({ID{kB, 0}, ID{kC, 0}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(join_versions(doc, c.x, c.y), c.joined);
    }
}

TEST_F(Branches, KnownVersionsAreThoseTheOpLogHolds) {
    // A held version comes back as given, and the empty version counts as held. One counter past a
    // peer's last op, or a peer with no ops at all, gives nullopt.
    EXPECT_EQ(known_frontiers(doc, single(kB, 0)), single(kB, 0));
    EXPECT_EQ(known_frontiers(doc, Frontiers{}), Frontiers{});
    EXPECT_EQ(known_frontiers(doc, single(kB, 1)), std::nullopt);
    EXPECT_EQ(known_frontiers(doc, single(99, 0)), std::nullopt);
}

TEST_F(Branches, GoingToAVersionEditsThereUnderTheGivenPeer) {
    constexpr PeerID kD = 4;
    // kD has written nothing yet, so its first edit gets counter 0 and can be looked up below as
    // ID{kD, 0}.
    ASSERT_TRUE(go_to_version(doc, a1(), kD).has_value());
    EXPECT_TRUE(doc.is_detached());
    EXPECT_EQ(doc.peer_id(), kD);
    EXPECT_EQ(detached_state_frontiers(doc), a1());
    // Only a0 and a1 are counted at a1; the increments of b0 and c0 lie on other branches.
    EXPECT_EQ(counter.get_value(), VornValue::from_double(2));
    edit_and_commit();
    const std::optional<Change> change = change_at(doc, ID{kD, 0});
    ASSERT_TRUE(change);
    // The new edit depends on the visited version alone, not on the three heads the op log had, so
    // it starts a fourth branch.
    EXPECT_EQ(change->deps, a1());

    // Already viewing the target: nothing happens, the peer stays.
    const Frontiers viewed = doc.state_frontiers();
    // The view is now at kD's own edit, not at a1. Peer 5 is offered only to show that it is not
    // taken.
    ASSERT_TRUE(go_to_version(doc, viewed, 5).has_value());
    EXPECT_EQ(doc.peer_id(), kD);
    EXPECT_EQ(doc.state_frontiers(), viewed);

    // The latest version re-attaches.
    ASSERT_TRUE(go_to_version(doc, doc.oplog_frontiers(), 6).has_value());
    EXPECT_FALSE(doc.is_detached());
    EXPECT_EQ(detached_state_frontiers(doc), std::nullopt);
    // Five increments in all: a0, a1, b0, c0 and the one kD made on a1.
    EXPECT_EQ(counter.get_value(), VornValue::from_double(5));
}

TEST_F(Branches, GoingToTheLatestVersionOfAnAttachedDocumentChangesNothing) {
    const PeerID before = doc.peer_id();
    const Frontiers latest = doc.oplog_frontiers();
    // The document is attached and already at this version, so peer 7 must not replace the current
    // one.
    ASSERT_TRUE(go_to_version(doc, latest, 7).has_value());
    EXPECT_FALSE(doc.is_detached());
    EXPECT_EQ(doc.peer_id(), before);
    EXPECT_EQ(doc.state_frontiers(), latest);
}

TEST_F(Branches, AnUnknownVersionIsUnreachableAndChangesNothing) {
    const PeerID before = doc.peer_id();
    // kB's history ends at counter 0, so counter 5 names no op. The refusal has to come before the
    // peer, the state or the attachment changes.
    const Result<void, GoToVersionError> result = go_to_version(doc, single(kB, 5), 8);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(std::holds_alternative<VersionUnreachable>(result.error()));
    EXPECT_FALSE(doc.is_detached());
    EXPECT_EQ(doc.peer_id(), before);
    EXPECT_EQ(doc.state_frontiers(), doc.oplog_frontiers());
}

TEST_F(Branches, AFailedCheckoutForEditingReportsTheCheckoutError) {
    const Result<void, VornError> result = checkout_for_editing(doc, single(kB, 5), 9);
    ASSERT_FALSE(result.has_value());
    // Unlike go_to_version, which answers VersionUnreachable, this call passes on the checkout's
    // own error, naming the missing id.
    EXPECT_EQ(result.error(), VornError(VornError::FrontiersNotFound{ID{kB, 5}}));
    EXPECT_NE(doc.peer_id(), PeerID{9});
    // Detached editing is turned on before the checkout, and stays on.
    EXPECT_TRUE(doc->config.detached_editing->load());
    EXPECT_FALSE(doc.is_detached());
}

TEST_F(Branches, DetachingFollowsTheStateBehindTheOpLog) {
    // Attached at the latest version: nothing to do, nothing committed.
    ASSERT_TRUE(counter.increment(1).has_value());
    // With the transaction still open, the state's version already includes the uncommitted
    // increment, as the comparison after the commit shows. The state is then ahead of the op log,
    // not behind it, and must not be detached.
    const Frontiers pending = doc.state_frontiers();
    detach_if_state_behind(doc);
    EXPECT_FALSE(doc.is_detached());
    // The op is still pending, so the check did not commit the open transaction on its way.
    EXPECT_EQ(doc.pending_txn_len(), 1u);
    commit_with(doc, CommitOptions{});
    EXPECT_EQ(doc.oplog_frontiers(), pending);

    // An attached document whose state lags, as undo leaves it, is detached where it stands.
    ASSERT_TRUE(checkout_and_emit(doc, a1()).has_value());
    // Clearing the flag by hand leaves the state at a1 while the op log holds later edits.
    // detached_state_frontiers goes by the flag, so it reports nothing until the document is
    // detached again.
    doc->detached.store(false);
    EXPECT_EQ(detached_state_frontiers(doc), std::nullopt);
    detach_if_state_behind(doc);
    EXPECT_TRUE(doc.is_detached());
    EXPECT_EQ(detached_state_frontiers(doc), a1());
}

TEST(DocVersions, AllOnesUlidBitsGivePeerZero) {
    EXPECT_EQ(peer_from_ulid_bits(~uint64_t{0}), 0u);
    // The value just below all ones passes through unchanged, so the wrap to zero starts exactly
    // at the top.
    EXPECT_EQ(peer_from_ulid_bits(~uint64_t{0} - 1), ~uint64_t{0} - 1);
    EXPECT_EQ(peer_from_ulid_bits(0), 0u);
}

TEST(DocVersions, ShallowHistoryKnowsOnlyVersionsFromItsStart) {
    const VornDoc doc = auto_doc();
    const PeerID peer = doc.peer_id();
    // The four commits are counters 0 to 3 and history is kept from 2 on. Counter 1, the version
    // just before the start, is no longer held, while 2 itself is.
    four_commits_then_shallow_start(doc);

    EXPECT_EQ(known_frontiers(doc, single(peer, 1)), std::nullopt);
    EXPECT_EQ(known_frontiers(doc, single(peer, 2)), single(peer, 2));
    EXPECT_EQ(known_frontiers(doc, single(peer, 3)), single(peer, 3));
    // A trimmed version is refused in the same way as one that never existed.
    const Result<void, GoToVersionError> result = go_to_version(doc, single(peer, 1), 5);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(std::holds_alternative<VersionUnreachable>(result.error()));
}

// A version read from a damaged file may name a negative counter. In a document loaded from a
// snapshot, whose graph loads its nodes only when asked, no such version is held, and no
// question about it stops the program.
TEST_F(Branches, VersionsWithANegativeCounterAreNotHeld) {
    const Bytes snapshot = *export_(doc, ExportMode::snapshot());
    // One bad head is enough to make a version unknown: the third case pairs the valid a1 with a
    // negative counter.
    const std::vector<std::pair<std::string, Frontiers>> versions{
        {"one head at -1", single(a, -1)},
        {"one head far below", single(kB, -1000)},
        {"two heads, one below zero", Frontiers::from_ids({ID{a, 1}, ID{kB, -1}})},
        {"a peer the document lacks", single(77, -1)},
    };
    for (const auto& [name, version] : versions) {
        SCOPED_TRACE(name);
        // A fresh document for each case, so that nodes loaded by one case's questions are not
        // already there for the next.
        VornDoc loaded = auto_doc();
        ASSERT_TRUE(import(loaded, snapshot).has_value());
        EXPECT_EQ(loaded.frontiers_to_vv(version), std::nullopt);
        EXPECT_EQ(compare_versions(loaded, version, a1()), FrontiersOrder::NotFound);
        EXPECT_EQ(known_frontiers(loaded, version), std::nullopt);
        const Result<void, GoToVersionError> gone = go_to_version(loaded, version, 8);
        ASSERT_FALSE(gone.has_value());
        EXPECT_TRUE(std::holds_alternative<VersionUnreachable>(gone.error()));
        EXPECT_FALSE(checkout_and_emit(loaded, version).has_value());
        // These modes each take a version to export at, so each has to look it up and report
        // failure.
        for (const ExportMode& mode : {ExportMode{ExportMode::SnapshotAt{version}},
                                       ExportMode{ExportMode::ShallowSnapshot{version}},
                                       ExportMode{ExportMode::StateOnly{version}}})
            EXPECT_FALSE(export_(loaded, mode).has_value()) << debug(mode);
        EXPECT_FALSE(loaded.is_detached());
        // After all the refused calls the document is still attached and its content equals the
        // source's.
        EXPECT_EQ(loaded.get_deep_value(), doc.get_deep_value());
    }
}

}  // namespace
}  // namespace vorn
