// State-only snapshots: the document at one version with the history kept from a start derived
// from it; the state at the start carried with its version; the document left where it was;
// versions that do not resolve.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "snapshot_test_support.h"
#include "vorn/doc/checkout.h"
#include "vorn/doc/state_only_export.h"
#include "vorn/encoding/snapshot_codec.h"
#include "vorn/kv_store/mem_store.h"
#include "vorn/state/store/container_store.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace snapshot_test;

// Exports state-only snapshots and checks them by loading: the copy must show what the full
// document shows at that version, with less history behind it. Some tests open the blob's sections
// to read the kept ops and the recorded start, others import it into a fresh peer and compare
// values, frontiers and version vectors. Expected values come from a full copy checked out at the
// version, or straight from a document already there. This helper feeds nearly all of them;
// nullopt asks for the latest version, and a failed export is reported and gives empty bytes.
Bytes state_only(const VornDoc& doc, std::optional<Frontiers> version) {
    Result<Bytes, VornEncodeError> blob =
        export_(doc, ExportMode{ExportMode::StateOnly{std::move(version)}});
    EXPECT_TRUE(blob.has_value()) << blob.error().message();
    return blob ? *blob : Bytes();
}

// The changes an op log section holds, loaded into an op log of its own.
VersionVector history_in(const kv::SharedBytes& section) {
    OpLog oplog(std::make_shared<SharedArena>(), DocConfig());
    EXPECT_TRUE(oplog.load_oplog_section(section).has_value());
    VersionVector held = oplog.vv();
    // The op log's version vector counts from zero even when its history starts later, so the
    // start is taken off per peer. If A ends at 40 and the history starts at 37, three ops are
    // held.
    const ImVersionVector start = oplog.dag().shallow_start_vv();
    for (const auto& [peer, counter] : start)
        held.set(peer, held.get_or_zero(peer) - counter);
    return held;
}

class LongHistory : public ::testing::Test {
protected:
    // One peer makes the edits, so versions[i] is the single head after round i and
    // versions.back() is the latest.
    void SetUp() override {
        for (int round = 0; round < 4; ++round) {
            edit_every_kind(source, round);
            versions.push_back(source.oplog_frontiers());
        }
    }

    // The checkout happens in a full copy, so the source stays attached at its latest version. The
    // copy is the yardstick here because it reaches the version through the whole history and not
    // through a state-only blob.
    AllValues values_at(const Frontiers& version) {
        const VornDoc copy = peer_doc(B);
        EXPECT_TRUE(import(copy, snapshot_of(source)));
        EXPECT_TRUE(checkout_and_emit(copy, version).has_value());
        return all_values(copy);
    }

    VornDoc source = peer_doc(A);
    std::vector<Frontiers> versions;
};

TEST_F(LongHistory, AtTheLatestVersionItLoadsTheSameDocumentWithLittleHistory) {
    const Bytes blob = state_only(source, std::nullopt);
    const FastSnapshot sections = sections_of(blob);
    ASSERT_TRUE(sections.state.has_value());
    EXPECT_FALSE(sections.shallow_root_state.empty());
    // Far fewer than the document's operations: only the start's own op onwards.
    const VersionVector kept = history_in(sections.oplog);
    EXPECT_LT(kept.get_or_zero(A), vv_of(source).get_or_zero(A));
    // The start's own op is kept, so the count cannot drop to zero even though the start is the
    // exported version itself.
    EXPECT_GE(kept.get_or_zero(A), 1);

    const VornDoc copy = peer_doc(B);
    const auto status = import(copy, blob);
    ASSERT_TRUE(status.has_value()) << status.error().message();
    EXPECT_EQ(all_values(copy), all_values(source));
    EXPECT_EQ(copy.oplog_frontiers(), source.oplog_frontiers());
    // State and op log stand at the same version, which is why the copy is attached although its
    // history is cut short.
    EXPECT_EQ(copy.state_frontiers(), source.oplog_frontiers());
    EXPECT_TRUE(is_shallow(copy));
    EXPECT_FALSE(copy.is_detached());
}

TEST_F(LongHistory, AtAPastVersionItLoadsThatVersionAndNothingLater) {
    const AllValues expected = values_at(versions[1]);
    const Bytes blob = state_only(source, versions[1]);
    const VornDoc copy = peer_doc(B);
    ASSERT_TRUE(import(copy, blob));
    EXPECT_EQ(all_values(copy), expected);
    EXPECT_EQ(copy.oplog_frontiers(), versions[1]);
    // A frontier names the last op, while a version vector holds the count of ops, one more: a
    // head at counter 12 means 13. Later rounds in the blob would raise this number.
    EXPECT_EQ(vv_of(copy).get_or_zero(A), versions[1].as_single()->counter + 1);
}

TEST_F(LongHistory, TheRootSectionRecordsTheStartVersion) {
    for (const Frontiers& version : versions) {
        SCOPED_TRACE(debug(version));
        const FastSnapshot sections = sections_of(state_only(source, version));
        kv::MemKvStore root;
        ASSERT_TRUE(root.import_all(sections.shallow_root_state).has_value());
        // The root state section is a key-value store of its own, and the start version lies in it
        // under a reserved key beside the container entries.
        const auto stored = root.get(as_bytes(InnerStore::kFrontiersKey));
        ASSERT_TRUE(stored.has_value());
        const Result<Frontiers, VornError> start = decode_frontiers(*stored);
        ASSERT_TRUE(start.has_value());
        // One head of one peer: the start is that head.
        EXPECT_EQ(*start, version);
    }
}

TEST_F(LongHistory, TheDocumentStaysWhereItWasAndHearsNothing) {
    // The source is first put at a past version, so an export that moved it and came back to the
    // latest would show in the checks below.
    ASSERT_TRUE(checkout_and_emit(source, versions[1]).has_value());
    const AllValues before = all_values(source);
    // Attached after the checkout, so that the checkout's own events are not counted against the
    // exports.
    doc_test::EventLog log(source);
    (void)state_only(source, versions[2]);
    (void)state_only(source, std::nullopt);
    EXPECT_TRUE(log.events.empty());
    EXPECT_TRUE(source.is_detached());
    EXPECT_EQ(source.state_frontiers(), versions[1]);
    EXPECT_EQ(all_values(source), before);

    // The same again from the attached side, where exporting a past version must not leave the
    // document detached there.
    checkout_to_latest(source);
    (void)state_only(source, versions[0]);
    EXPECT_FALSE(source.is_detached());
    EXPECT_EQ(source.state_frontiers(), versions.back());
}

TEST_F(LongHistory, VersionsThatDoNotResolveAreNotFound) {
    // No edit here is made by peer 999, so the id names an op the source does not hold.
    const Frontiers unknown(ID{999, 0});
    const auto through_export = export_(source, ExportMode{ExportMode::StateOnly{unknown}});
    ASSERT_FALSE(through_export.has_value());
    EXPECT_EQ(through_export.error(),
              VornEncodeError(VornEncodeError::FrontiersNotFound{debug(unknown)}));

    // The writer's own check names itself.
    Bytes out;
    // Calling the writer directly means doing by hand what surrounds it: commit what is pending,
    // keep the transaction lock while it runs, release the lock, and then open a new transaction
    // with what the commit carried over.
    CommitOutcome held = commit_internal(source, CommitOptions{}, true);
    const auto direct = export_state_only_snapshot(source, unknown, out);
    held.txn_lock->release();
    renew_auto_commit_txn(source, std::move(held.carried));
    ASSERT_FALSE(direct.has_value());
    const auto* not_found = direct.error().get<VornEncodeError::FrontiersNotFound>();
    ASSERT_NE(not_found, nullptr);
    EXPECT_EQ(not_found->text,
              "export_state_only_snapshot: unreachable frontiers " + debug(unknown));
    // The version is refused before anything is written to the output.
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(source.is_detached());
}

// Both peers edit on top of base without seeing each other, so after the import a has two heads.
// Neither head covers the other, so the start has to be base, the last version they share.
TEST(StateOnly, TwoConcurrentHeadsStartAtTheirCommonAncestor) {
    const VornDoc a = peer_doc(A);
    edit_every_kind(a, 0);
    const Frontiers base = a.oplog_frontiers();
    const VornDoc b = peer_doc(B);
    ASSERT_TRUE(import(b, snapshot_of(a)));
    edit_every_kind(a, 1);
    edit_every_kind(b, 2);
    ASSERT_TRUE(import(a, updates_since(b, vv_of(a))));
    const FastSnapshot sections = sections_of(state_only(a, std::nullopt));
    kv::MemKvStore root;
    ASSERT_TRUE(root.import_all(sections.shallow_root_state).has_value());
    const auto stored = root.get(as_bytes(InnerStore::kFrontiersKey));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(decode_frontiers(*stored).value(), base);

    const VornDoc copy = peer_doc(99);
    ASSERT_TRUE(import(copy, state_only(a, std::nullopt)));
    EXPECT_EQ(all_values(copy), all_values(a));
}

// A version that ends on a style's start puts the start before the style; when ops the
// version holds are concurrent with that op, the start goes back further, to what they share.
TEST(StateOnly, AStartBeforeAStyleGoesBackPastConcurrentOps) {
    const VornDoc a = peer_doc(A);
    ASSERT_TRUE(get_list(a, "l").insert(0, VornValue::from_str("a")));
    ASSERT_TRUE(get_text(a, "t").insert(0, "xy", PosUnit::Unicode));
    commit_with(a, CommitOptions{});  // A0 list, A1..A2 text
    const VornDoc b = peer_doc(B);
    ASSERT_TRUE(get_list(b, "l").insert(0, VornValue::from_str("b")));
    commit_with(b, CommitOptions{});  // B0, concurrent with A0..A2
    ASSERT_TRUE(import(a, updates_since(b, vv_of(a))));
    ASSERT_TRUE(get_text(a, "t").mark(0, 1, "bold", VornValue::from_bool(true), PosUnit::Unicode));
    commit_with(a, CommitOptions{});  // A3 start, A4 end
    // The version holds A0 to A3 and B0, and ends between the two halves of the style. Stepping
    // back from A3 leaves A2 and B0, which share no earlier op, so the start falls back to the
    // empty version.
    const Frontiers version = doc_test::single(A, 3);

    const VornDoc want = peer_doc(99);
    ASSERT_TRUE(import(want, snapshot_of(a)));
    ASSERT_TRUE(checkout_and_emit(want, version).has_value());
    const VornDoc copy = peer_doc(98);
    const auto status = import(copy, state_only(a, version));
    ASSERT_TRUE(status.has_value()) << status.error().message();
    EXPECT_EQ(all_values(copy), all_values(want));
    // Empty frontiers mean that the history is kept from the very beginning.
    EXPECT_EQ(copy.shallow_start_frontiers(), Frontiers());
}

// A document loaded from a state-only snapshot reaches every version from its start on, each
// showing what the full document shows there, and refuses the versions before the start with
// its state left as it was.
TEST(StateOnly, TheLoadedDocumentChecksOutFromItsStartOn) {
    const VornDoc a = peer_doc(A);
    edit_every_kind(a, 0);
    const Frontiers early = a.oplog_frontiers();
    // A tree node made and deleted before the start lives on only in the start's state.
    const TreeHandler tree = get_tree(a, "tr");
    // The node and its child are made, and the node deleted, between early and base. An export
    // that starts at base therefore has no ops for them, and later checkouts must still agree with
    // the full document.
    const Result<TreeID, VornError> gone = tree.create_under(TreeParent::root());
    ASSERT_TRUE(gone.has_value());
    ASSERT_TRUE(tree.create_under(TreeParent::node(*gone)).has_value());
    ASSERT_TRUE(tree.delete_node(*gone).has_value());
    edit_every_kind(a, 1);
    const Frontiers base = a.oplog_frontiers();
    const VornDoc b = peer_doc(B);
    ASSERT_TRUE(import(b, snapshot_of(a)));
    edit_every_kind(a, 2);
    const Frontiers a_only = a.oplog_frontiers();
    edit_every_kind(b, 3);
    const Frontiers b_only = b.oplog_frontiers();
    ASSERT_TRUE(import(a, updates_since(b, vv_of(a))));
    // merged has two heads, a_only and b_only; the next round is made on top of both, so latest
    // has one.
    const Frontiers merged = a.oplog_frontiers();
    edit_every_kind(a, 4);
    const Frontiers latest = a.oplog_frontiers();

    // A new full document for each call, so one checkout cannot influence the next.
    const auto values_at = [&](const Frontiers& version) {
        const VornDoc full = peer_doc(55);
        EXPECT_TRUE(import(full, snapshot_of(a)));
        EXPECT_TRUE(checkout_and_emit(full, version).has_value());
        return all_values(full);
    };
    struct Case {
        const char* name;
        Frontiers exported;
        std::vector<Frontiers> reachable;
        std::vector<Frontiers> refused;
    };
    // With one head the start is latest itself, so nothing else can be reached. With two heads the
    // start is base, which leaves base, both branches and their merge reachable, while early and
    // the empty version lie before it.
    const Case cases[] = {
        {"one head", latest, {latest}, {merged, a_only, base, Frontiers()}},
        {"two heads", merged, {base, a_only, b_only, merged}, {early, Frontiers()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes blob = state_only(a, c.exported);
        for (const Frontiers& target : c.reachable) {
            SCOPED_TRACE(debug(target));
            const VornDoc copy = peer_doc(44);
            ASSERT_TRUE(import(copy, blob));
            const auto moved = checkout_and_emit(copy, target);
            ASSERT_TRUE(moved.has_value()) << moved.error().message();
            EXPECT_EQ(all_values(copy), values_at(target));
            // Going forward again must end at the exported version, not at the full document's
            // latest.
            checkout_to_latest(copy);
            EXPECT_EQ(all_values(copy), values_at(c.exported));
        }
        for (const Frontiers& target : c.refused) {
            SCOPED_TRACE(debug(target));
            const VornDoc copy = peer_doc(44);
            ASSERT_TRUE(import(copy, blob));
            const auto refused = checkout_and_emit(copy, target);
            ASSERT_FALSE(refused.has_value());
            EXPECT_EQ(refused.error().message(),
                      "You cannot switch a document to a version before the shallow history's "
                      "start version.");
            // The refusal must come before any change: the copy is still attached, at the exported
            // version, with its values intact.
            EXPECT_FALSE(copy.is_detached());
            EXPECT_EQ(copy.state_frontiers(), c.exported);
            EXPECT_EQ(all_values(copy), values_at(c.exported));
        }
    }
}

// Frontiers may name a head that another head's history already covers; the export stands on
// the real heads and loads as the document there.
TEST(StateOnly, RedundantHeadsLoadAsTheRealHeads) {
    const VornDoc a = peer_doc(A);
    edit_every_kind(a, 0);
    const Frontiers a_early = a.oplog_frontiers();
    edit_every_kind(a, 1);
    // b imports a at this point, so b's later head covers both a_seen and a_early.
    const Frontiers a_seen = a.oplog_frontiers();
    const VornDoc b = peer_doc(B);
    ASSERT_TRUE(import(b, snapshot_of(a)));
    edit_every_kind(b, 2);
    const Frontiers b_head = b.oplog_frontiers();
    ASSERT_TRUE(import(a, updates_since(b, vv_of(a))));
    // This round is in a's history but outside the exported version, so the version vector
    // compared below would give it away if it were included.
    edit_every_kind(a, 3);
    const AllValues expected = all_values(b);

    // B's head covers A's last op before it, or an earlier one.
    for (const Frontiers& covered : {a_seen, a_early}) {
        SCOPED_TRACE(debug(covered));
        // Two ids, of which the covered one adds nothing: the loaded copy must report b_head
        // alone.
        const Frontiers redundant =
            Frontiers::from_ids({*covered.as_single(), *b_head.as_single()});
        const VornDoc copy = peer_doc(99);
        const auto status = import(copy, state_only(a, redundant));
        ASSERT_TRUE(status.has_value()) << status.error().message();
        EXPECT_EQ(all_values(copy), expected);
        EXPECT_EQ(copy.oplog_frontiers(), b_head);
        EXPECT_EQ(copy.state_frontiers(), b_head);
        EXPECT_EQ(vv_of(copy), vv_of(b));
    }
}

// Whatever a loaded state-only document holds, its own full snapshot loads back as itself;
// the smallest case is three peers with one character each.
TEST(StateOnly, TheLoadedDocumentSavesAndLoadsBack) {
    std::vector<VornDoc> peers;
    // The three inserts are made without knowledge of each other, so the merged document has three
    // heads and no op common to them.
    for (const PeerID peer : {PeerID{1}, PeerID{2}, PeerID{3}}) {
        peers.push_back(peer_doc(peer));
        ASSERT_TRUE(get_text(peers.back(), "t").insert(0, std::to_string(peer), PosUnit::Unicode));
        commit_with(peers.back(), CommitOptions{});
    }
    // One pass is enough, because each document sends its own character straight to the other two.
    for (const VornDoc& from : peers) {
        for (const VornDoc& to : peers) {
            if (&from != &to) {
                ASSERT_TRUE(import(to, updates_since(from, vv_of(to))));
            }
        }
    }
    const VornDoc loaded = peer_doc(44);
    ASSERT_TRUE(import(loaded, state_only(peers[0], std::nullopt)));
    ASSERT_EQ(all_values(loaded), all_values(peers[0]));

    // The second load starts from a snapshot of the loaded document, so the start version and the
    // heads have to survive being written out again, not just the values.
    const VornDoc again = peer_doc(55);
    const auto status = import(again, snapshot_of(loaded));
    ASSERT_TRUE(status.has_value()) << status.error().message();
    EXPECT_EQ(all_values(again), all_values(loaded));
    EXPECT_EQ(vv_of(again), vv_of(loaded));
    EXPECT_EQ(again.oplog_frontiers(), loaded.oplog_frontiers());
    EXPECT_EQ(again.state_frontiers(), loaded.state_frontiers());
    EXPECT_EQ(again.shallow_start_frontiers(), loaded.shallow_start_frontiers());
}

}  // namespace
}  // namespace vorn
