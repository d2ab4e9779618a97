// Shallow snapshots: a history kept from a chosen version on, loaded into a fresh document with
// the same value and version; what lies before the root is gone; editing and exchanging goes on
// with a peer that holds the whole history; the section thresholds, the reuse of a stored root,
// dead style values, a detached exporter, saving a trimmed document again, and damaged blobs.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "snapshot_test_support.h"
#include "tools/fuzz/blob_damage.h"
#include "tools/fuzz/import_check.h"
#include "vorn/doc/checkout.h"
#include "vorn/doc/document_record.h"
#include "vorn/doc/shallow_export.h"
#include "vorn/encoding/snapshot_codec.h"
#include "vorn/fractional_index/fractional_index.h"
#include "vorn/state/store/shallow_root_store.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace snapshot_test;

constexpr PeerID kThird = 33;

Bytes shallow_of(const VornDoc& doc, const Frontiers& from) {
    Result<Bytes, VornEncodeError> blob =
        export_(doc, ExportMode{ExportMode::ShallowSnapshot{from}});
    EXPECT_TRUE(blob.has_value()) << blob.error().message();
    return blob ? *blob : Bytes();
}

VornDoc loaded(const Bytes& blob, PeerID peer) {
    VornDoc doc = peer_doc(peer);
    const auto status = import(doc, blob);
    EXPECT_TRUE(status.has_value()) << status.error().message();
    return doc;
}

void type(const VornDoc& doc, uint64_t pos, std::string_view text) {
    ASSERT_TRUE(get_text(doc, "t").insert(pos, text, PosUnit::Unicode).has_value());
    commit_with(doc, CommitOptions{});
}

// Two rounds of edits of every kind, a root after the first, and more text after it.
class ShallowHistory : public ::testing::Test {
protected:
    void SetUp() override {
        edit_every_kind(source, 0);
        before_root = source.oplog_frontiers();
        edit_every_kind(source, 1);
        root = source.oplog_frontiers();
        type(source, 1, "xy");
        ASSERT_TRUE(get_map(source, "m").insert("after", VornValue::from_i64(7)));
        commit_with(source, CommitOptions{});
        blob = shallow_of(source, root);
    }

    VornDoc source = peer_doc(A);
    Frontiers before_root;
    Frontiers root;
    Bytes blob;
};

TEST_F(ShallowHistory, AFreshDocumentTakesTheValueAndVersion) {
    const VornDoc doc = loaded(blob, B);
    EXPECT_EQ(all_values(doc), all_values(source));
    EXPECT_EQ(vv_of(doc), vv_of(source));
    EXPECT_EQ(doc.oplog_frontiers(), source.oplog_frontiers());
    EXPECT_TRUE(is_shallow(doc));
    EXPECT_EQ(doc.shallow_start_frontiers(), root);
    EXPECT_FALSE(doc.is_detached());
}

TEST_F(ShallowHistory, HistoryBeforeTheRootIsGone) {
    const VornDoc doc = loaded(blob, B);
    const auto refused = checkout_and_emit(doc, before_root);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(),
              "You cannot switch a document to a version before the shallow history's start "
              "version.");
    EXPECT_EQ(doc.state_frontiers(), doc.oplog_frontiers());
    // The root itself and everything after it can be reached.
    ASSERT_TRUE(checkout_and_emit(doc, root).has_value());
    EXPECT_EQ(get_text(doc, "t").get_value(), [&] {
        VornDoc full = loaded(snapshot_of(source), kThird);
        EXPECT_TRUE(checkout_and_emit(full, root).has_value());
        return get_text(full, "t").get_value();
    }());
}

TEST_F(ShallowHistory, EditsAndUpdatesStillMergeWithAFullPeer) {
    const VornDoc doc = loaded(blob, B);
    const VersionVector common = vv_of(doc);
    // Concurrent edits on both sides, in text that predates the root as well.
    type(doc, 0, "<");
    ASSERT_TRUE(get_text(doc, "t").delete_(2, 2, PosUnit::Unicode).has_value());
    ASSERT_TRUE(get_map(doc, "m").insert("k0", VornValue::from_str("b")).has_value());
    commit_with(doc, CommitOptions{});
    type(source, 3, ">");
    ASSERT_TRUE(get_text(source, "t")
                    .mark(0, 4, "bold", VornValue::from_bool(false), PosUnit::Unicode)
                    .has_value());
    ASSERT_TRUE(get_list(source, "l").insert(1, VornValue::from_i64(99)).has_value());
    commit_with(source, CommitOptions{});

    ASSERT_TRUE(import(doc, updates_since(source, common)).has_value());
    ASSERT_TRUE(import(source, updates_since(doc, common)).has_value());
    EXPECT_EQ(all_values(doc), all_values(source));
    EXPECT_EQ(vv_of(doc), vv_of(source));
}

// What the import fuzz harness asks of a document that took outside bytes: a trimmed history
// too saves as a snapshot that loads back to its values, before and after it takes more edits.
TEST_F(ShallowHistory, ATrimmedDocumentSavesAndLoadsBackItsValues) {
    const VornDoc doc = loaded(blob, B);
    std::optional<std::string> fault = import_check::check(doc, true);
    EXPECT_FALSE(fault.has_value()) << *fault;
    type(doc, 0, "<");
    ASSERT_TRUE(get_tree(doc, "tr").create_under(TreeParent::root()).has_value());
    commit_with(doc, CommitOptions{});
    fault = import_check::check(doc, true);
    EXPECT_FALSE(fault.has_value()) << *fault;
}

TEST_F(ShallowHistory, ExportingAtTheStoredRootReusesItsBytes) {
    const VornDoc doc = loaded(blob, B);
    const Bytes again = shallow_of(doc, root);
    EXPECT_EQ(sections_of(again).shallow_root_state, sections_of(blob).shallow_root_state);
    // A full snapshot of a shallow document is the shallow snapshot at its root.
    const Bytes full = snapshot_of(doc);
    EXPECT_EQ(sections_of(full).shallow_root_state, sections_of(blob).shallow_root_state);
    EXPECT_EQ(all_values(loaded(full, kThird)), all_values(source));
}

TEST_F(ShallowHistory, ADetachedDocumentStaysWhereItWasUnheard) {
    ASSERT_TRUE(checkout_and_emit(source, before_root).has_value());
    const AllValues shown = all_values(source);
    doc_test::EventLog log(source);
    const Bytes detached_blob = shallow_of(source, root);
    EXPECT_TRUE(source.is_detached());
    EXPECT_EQ(source.state_frontiers(), before_root);
    EXPECT_EQ(all_values(source), shown);
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(sections_of(detached_blob).oplog, sections_of(blob).oplog);
}

TEST_F(ShallowHistory, ADetachedDocumentAtTheLatestVersionStaysDetached) {
    detach(source);
    ASSERT_TRUE(source.is_detached());
    ASSERT_EQ(source.state_frontiers(), source.oplog_frontiers());
    (void)shallow_of(source, before_root);
    EXPECT_TRUE(source.is_detached());
}

TEST_F(ShallowHistory, AnAttachedDocumentIsNotDetachedAfterwards) {
    EXPECT_FALSE(source.is_detached());
    EXPECT_EQ(source.state_frontiers(), source.oplog_frontiers());
}

TEST_F(ShallowHistory, DamagedBlobsAreRefusedCleanlyOrTakenWhole) {
    expect_damage_refused_or_taken_whole(blob, all_values(source));
}

// The op log's start named as the peer's first op, which the trim dropped: looking its node up
// would load the stored blocks towards it and run past the first. Refused, nothing left behind.
TEST_F(ShallowHistory, AStartThatTheStoredHistoryLacksIsRefused) {
    const ParsedBlob parsed = *parse_blob_header(blob);
    const std::optional<Bytes> body = blob_damage::with_entries_edited(
        parsed.body, blob_damage::Section::OpLog, [](std::vector<kv::KvPair>& entries) {
            for (kv::KvPair& entry : entries) {
                if (as_text(entry.first.span()) == "sf")
                    blob_damage::set_value_byte(entry, entry.second.size() - 1, 0);
            }
        });
    ASSERT_TRUE(body.has_value());
    const VornDoc doc = peer_doc(B);
    const auto result = import(doc, wrap_body(EncodeMode::SnapshotBody, *body));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), VornError{VornError::DecodeDataCorruptionError{}});
    EXPECT_TRUE(holds_nothing(doc));
}

TEST(ShallowSnapshot, TheStateSectionFollowsTheKeptOpCount) {
    struct Case {
        int kept;
        bool has_state;
    };
    for (const Case c : {Case{256, false}, Case{257, true}}) {
        SCOPED_TRACE(c.kept);
        VornDoc doc = peer_doc(A);
        type(doc, 0, "r");  // A0: the root
        const Frontiers root = doc.oplog_frontiers();
        for (int i = 0; i < c.kept - 1; ++i) {
            ASSERT_TRUE(get_counter(doc, "c").increment(1).has_value());
        }
        commit_with(doc, CommitOptions{});
        const Bytes blob = shallow_of(doc, root);
        EXPECT_EQ(sections_of(blob).state.has_value(), c.has_state);
        if (!c.has_state) {
            EXPECT_EQ(blob[kBlobHeaderLen + 4 + sections_of(blob).oplog.size()], 1);
        }
        const VornDoc back = loaded(blob, B);
        EXPECT_EQ(get_counter(back, "c").get_value(), get_counter(doc, "c").get_value());
        EXPECT_EQ(get_text(back, "t").get_value(), VornValue::from_str("r"));
    }
}

TEST(ShallowSnapshot, MovesOfWhatPredatesTheRootMergeWithAFullPeer) {
    VornDoc full = peer_doc(A);
    const MovableListHandler movable = get_movable_list(full, "ml");
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(movable.insert(static_cast<uint64_t>(i), VornValue::from_i64(i)).has_value());
    }
    const TreeHandler tree = get_tree(full, "tr");
    const Result<TreeID, VornError> first = tree.create_under(TreeParent::root());
    const Result<TreeID, VornError> second = tree.create_under(TreeParent::root());
    ASSERT_TRUE(first && second);
    commit_with(full, CommitOptions{});
    type(full, 0, "root");
    const Frontiers root = full.oplog_frontiers();

    const VornDoc shallow = loaded(shallow_of(full, root), B);
    const VersionVector common = vv_of(shallow);
    ASSERT_TRUE(get_movable_list(shallow, "ml").move(0, 2).has_value());
    ASSERT_TRUE(get_tree(shallow, "tr").move_to_end(*second, TreeParent::node(*first)).has_value());
    commit_with(shallow, CommitOptions{});
    ASSERT_TRUE(movable.move(2, 0).has_value());
    ASSERT_TRUE(tree.create_under(TreeParent::node(*second)).has_value());
    commit_with(full, CommitOptions{});

    ASSERT_TRUE(import(shallow, updates_since(full, common)).has_value());
    ASSERT_TRUE(import(full, updates_since(shallow, common)).has_value());
    EXPECT_EQ(all_values(shallow), all_values(full));
    // Back at the root and forth again, both show the same.
    ASSERT_TRUE(checkout_and_emit(shallow, root).has_value());
    ASSERT_TRUE(checkout_and_emit(full, root).has_value());
    EXPECT_EQ(all_values(shallow), all_values(full));
}

// A full snapshot of a shallow document is the shallow snapshot at its root: it reloads to the
// same document with the same root, whether the exporter shows its latest version or an older
// one and whether the kept history is short or carries the latest state; the copy goes on
// merging with a peer that holds the whole history.
// Elements that sit where a move before the root put them, and that a change after the root
// deletes or moves on, come back there when the shallow copy checks out its root.
TEST(ShallowSnapshot, ElementsMovedBeforeTheRootComeBackAtTheRoot) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint64_t, uint64_t>> moves;  // before the root
        bool by_other_peer;
        bool delete_after;  // else moved again
    };
    const Case cases[] = {
        {"moved to the end, deleted", {{0, 2}}, false, true},
        {"moved twice, deleted", {{0, 2}, {2, 1}}, false, true},
        {"moved by another peer, deleted", {{0, 2}}, true, true},
        {"moved by another peer, moved again", {{0, 2}}, true, false},
        {"moved twice by another peer, deleted", {{0, 2}, {2, 1}}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VornDoc full = peer_doc(A);
        const MovableListHandler movable = get_movable_list(full, "ml");
        for (const char* v : {"x", "y", "z", "w"})
            ASSERT_TRUE(movable.insert(movable.len(), VornValue::from_str(v)).has_value());
        commit_with(full, CommitOptions{});
        const VornDoc mover = c.by_other_peer ? peer_doc(kThird) : full;
        if (c.by_other_peer) {
            ASSERT_TRUE(import(mover, updates_since(full, vv_of(mover))).has_value());
        }
        for (const auto& [from, to] : c.moves) {
            ASSERT_TRUE(get_movable_list(mover, "ml").move(from, to).has_value());
            commit_with(mover, CommitOptions{});
        }
        if (c.by_other_peer) {
            ASSERT_TRUE(import(full, updates_since(mover, vv_of(full))).has_value());
        }
        ASSERT_TRUE(get_text(full, "t").insert(0, "r", PosUnit::Unicode).has_value());
        commit_with(full, CommitOptions{});
        const Frontiers root = full.oplog_frontiers();
        const VornValue at_root = movable.get_value();
        const uint64_t last = c.moves.back().second;
        if (c.delete_after) {
            ASSERT_TRUE(movable.delete_(last, 1).has_value());
        } else {
            ASSERT_TRUE(movable.move(last, last == 0 ? 3 : 0).has_value());
        }
        commit_with(full, CommitOptions{});

        const VornDoc back = loaded(shallow_of(full, root), B);
        ASSERT_TRUE(checkout_and_emit(back, back.shallow_start_frontiers()).has_value());
        EXPECT_EQ(get_movable_list(back, "ml").get_value(), at_root);
        checkout_to_latest(back);
        EXPECT_EQ(get_movable_list(back, "ml").get_value(), movable.get_value());
    }
}

TEST(ShallowSnapshot, AFullSnapshotOfAShallowDocumentKeepsItsRoot) {
    struct Case {
        const char* name;
        int more_ops;
        bool detached;
    };
    const Case cases[] = {
        {"short kept history", 0, false},
        {"long kept history", 300, false},
        {"short kept history, detached", 0, true},
        {"long kept history, detached", 300, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VornDoc full = peer_doc(A);
        edit_every_kind(full, 0);
        edit_every_kind(full, 1);
        const Frontiers root = full.oplog_frontiers();
        type(full, 1, "xy");
        const VornDoc shallow = loaded(shallow_of(full, root), B);
        edit_every_kind(shallow, 2);
        for (int i = 0; i < c.more_ops; ++i) {
            ASSERT_TRUE(get_counter(shallow, "c").increment(1).has_value());
        }
        commit_with(shallow, CommitOptions{});
        const AllValues latest = all_values(shallow);
        if (c.detached) {
            ASSERT_TRUE(checkout_and_emit(shallow, root).has_value());
        }
        const AllValues shown = all_values(shallow);
        doc_test::EventLog log(shallow);

        const Bytes blob = snapshot_of(shallow);
        EXPECT_EQ(sections_of(blob).state.has_value(), c.more_ops > 0);
        EXPECT_FALSE(sections_of(blob).shallow_root_state.empty());
        EXPECT_EQ(shallow.is_detached(), c.detached);
        EXPECT_EQ(all_values(shallow), shown);
        EXPECT_TRUE(log.events.empty());

        const VornDoc copy = loaded(blob, kThird);
        EXPECT_EQ(all_values(copy), latest);
        EXPECT_EQ(vv_of(copy), vv_of(shallow));
        EXPECT_EQ(copy.oplog_frontiers(), shallow.oplog_frontiers());
        EXPECT_TRUE(is_shallow(copy));
        EXPECT_EQ(copy.shallow_start_frontiers(), root);
        ASSERT_TRUE(checkout_and_emit(copy, root).has_value());
        EXPECT_EQ(all_values(copy), [&] {
            const VornDoc at_root = loaded(snapshot_of(full), 44);
            EXPECT_TRUE(checkout_and_emit(at_root, root).has_value());
            return all_values(at_root);
        }());
        checkout_to_latest(copy);

        edit_every_kind(full, 3);
        edit_every_kind(copy, 4);
        const VersionVector copy_vv = vv_of(copy);
        ASSERT_TRUE(import(copy, updates_since(full, copy_vv)).has_value());
        ASSERT_TRUE(import(full, updates_since(copy, vv_of(full))).has_value());
        EXPECT_EQ(all_values(copy), all_values(full));
        EXPECT_EQ(vv_of(copy), vv_of(full));
    }
}

// A node deleted before the root, with a child, lives on only in the root's state. A full peer
// brings it back after the root: the shallow document takes the node with its subtree, and
// both show the same at the root and at the latest version. (The nodes' attribute maps are
// not alive at the root, so the snapshot does not carry them.)
TEST(ShallowSnapshot, ANodeDeletedBeforeTheRootComesBackWithItsSubtree) {
    VornDoc full = peer_doc(A);
    const TreeHandler tree = get_tree(full, "tr");
    const Result<TreeID, VornError> parent = tree.create_under(TreeParent::root());
    ASSERT_TRUE(parent.has_value());
    const Result<TreeID, VornError> child = tree.create_under(TreeParent::node(*parent));
    ASSERT_TRUE(child.has_value());
    ASSERT_TRUE(tree.create_under(TreeParent::root()).has_value());
    // The maps of the deleted nodes hold something, to come back with them.
    for (const TreeID node : {*parent, *child}) {
        ASSERT_TRUE(tree.meta_map(node)->insert("n", VornValue::from_i64(node.counter)));
    }
    commit_with(full, CommitOptions{});
    ASSERT_TRUE(tree.delete_node(*parent).has_value());
    commit_with(full, CommitOptions{});
    type(full, 0, "root");
    const Frontiers root = full.oplog_frontiers();

    const VornDoc shallow = loaded(shallow_of(full, root), B);
    const VersionVector common = vv_of(shallow);
    ASSERT_TRUE(
        tree.create_at_position(*parent, TreeParent::root(), FractionalIndex()).has_value());
    commit_with(full, CommitOptions{});
    ASSERT_TRUE(import(shallow, updates_since(full, common)).has_value());
    EXPECT_EQ(all_values(shallow), all_values(full));
    EXPECT_EQ(get_tree(shallow, "tr").is_node_deleted(*child).value_or(true), false);

    for (const bool at_root : {true, false}) {
        SCOPED_TRACE(at_root ? "at the root" : "back at the latest version");
        if (at_root) {
            ASSERT_TRUE(checkout_and_emit(shallow, root).has_value());
            ASSERT_TRUE(checkout_and_emit(full, root).has_value());
            EXPECT_EQ(get_tree(shallow, "tr").is_node_deleted(*child).value_or(false), true);
        } else {
            checkout_to_latest(shallow);
            checkout_to_latest(full);
        }
        EXPECT_EQ(all_values(shallow), all_values(full));
    }
}

// A root concurrent with another peer's change (each increments the counter, then they sync)
// keeps the whole history: the other change could not be reached from the root's state.
TEST(ShallowSnapshot, ARootConcurrentWithAnotherChangeLoads) {
    VornDoc a = peer_doc(A);
    VornDoc b = peer_doc(B);
    ASSERT_TRUE(get_counter(a, "c").increment(1).has_value());
    commit_with(a, CommitOptions{});
    ASSERT_TRUE(get_counter(b, "c").increment(2).has_value());
    commit_with(b, CommitOptions{});
    ASSERT_TRUE(import(a, updates_since(b, VersionVector())).has_value());
    ASSERT_TRUE(import(b, updates_since(a, VersionVector())).has_value());

    const VornDoc back = loaded(shallow_of(a, doc_test::single(A, 0)), kThird);
    EXPECT_EQ(get_counter(back, "c").get_value(), get_counter(a, "c").get_value());
    EXPECT_EQ(vv_of(back), vv_of(a));
    EXPECT_EQ(back.shallow_start_frontiers(), Frontiers());
    ASSERT_TRUE(checkout_and_emit(back, doc_test::single(A, 0)).has_value());
    EXPECT_EQ(get_counter(back, "c").get_value(), VornValue::from_double(1));
    checkout_to_latest(back);
    ASSERT_TRUE(get_counter(back, "c").increment(4).has_value());
    commit_with(back, CommitOptions{});
    ASSERT_TRUE(import(b, updates_since(back, vv_of(b))).has_value());
    EXPECT_EQ(get_counter(b, "c").get_value(), get_counter(back, "c").get_value());
}

TEST(ShallowSnapshot, ARootOnAStyleStartMovesToItsEnd) {
    VornDoc doc = peer_doc(A);
    type(doc, 0, "abc");  // A0..A2
    ASSERT_TRUE(get_text(doc, "t")
                    .mark(0, 2, "bold", VornValue::from_bool(true), PosUnit::Unicode)
                    .has_value());
    commit_with(doc, CommitOptions{});  // A3 start, A4 end
    type(doc, 3, "d");
    const VornDoc back = loaded(shallow_of(doc, doc_test::single(A, 3)), B);
    EXPECT_EQ(back.shallow_start_frontiers(), doc_test::single(A, 4));
    EXPECT_EQ(get_text(back, "t").to_delta(), get_text(doc, "t").to_delta());
}

// An import that cuts a mark leaves its start without its end as the latest version: whether
// the kept history is replayed or a stored state goes with it, the copy shows the text there.
TEST(ShallowSnapshot, AHalfImportedMarkAtTheLatestVersionLoadsAsTheTextThere) {
    for (const int kept : {8, 300}) {
        SCOPED_TRACE(kept);
        const VornDoc source = peer_doc(A);
        type(source, 0, "r");  // A0: the root
        for (int i = 0; i < kept; ++i)
            ASSERT_TRUE(get_counter(source, "c").increment(1).has_value());
        type(source, 1, "abc");
        ASSERT_TRUE(get_text(source, "t")
                        .mark(1, 3, "bold", VornValue::from_bool(true), PosUnit::Unicode)
                        .has_value());
        commit_with(source, CommitOptions{});
        const Counter end = vv_of(source).get_or_zero(A);
        const VornDoc half = peer_doc(B);
        ASSERT_TRUE(import(half, updates_in(source, {IdSpan{A, {0, end - 1}}})).has_value());

        const VornDoc back = loaded(shallow_of(half, doc_test::single(A, 0)), 99);
        EXPECT_EQ(get_text(back, "t").to_delta(), get_text(half, "t").to_delta());
        EXPECT_EQ(get_counter(back, "c").get_value(), get_counter(half, "c").get_value());
        EXPECT_EQ(back.state_frontiers(), half.oplog_frontiers());
        // The rest of the mark arrives later, in both.
        for (const VornDoc& doc : {half, back})
            ASSERT_TRUE(import(doc, updates_since(source, vv_of(doc))).has_value());
        EXPECT_EQ(get_text(back, "t").to_delta(), get_text(source, "t").to_delta());
    }
}

// A peer that took a bold mark's start without its end typed inside it. A shallow snapshot of
// that peer at its edit roots before the style: it loads and shows what the peer shows, at the
// latest version and at the root, exports itself again, and takes the rest of the mark.
TEST(ShallowSnapshot, ARootOnAnEditInsideAHalfTakenMarkLoads) {
    const VornDoc full = peer_doc(A);
    type(full, 0, "abc");
    ASSERT_TRUE(get_text(full, "t")
                    .mark(0, 2, "bold", VornValue::from_bool(true), PosUnit::Unicode)
                    .has_value());
    commit_with(full, CommitOptions{});  // A3 start, A4 end
    const VornDoc half = peer_doc(B);
    ASSERT_TRUE(import(half, updates_in(full, {IdSpan{A, {0, 4}}})).has_value());
    type(half, 1, "x");  // B0

    const VornDoc back = loaded(shallow_of(half, doc_test::single(B, 0)), kThird);
    EXPECT_EQ(get_text(back, "t").to_delta(), get_text(half, "t").to_delta());
    EXPECT_EQ(vv_of(back), vv_of(half));
    const VornDoc again = loaded(shallow_of(back, back.shallow_start_frontiers()), 44);
    EXPECT_EQ(get_text(again, "t").to_delta(), get_text(half, "t").to_delta());
    const Frontiers root = back.shallow_start_frontiers();
    ASSERT_TRUE(checkout_and_emit(back, root).has_value());
    ASSERT_TRUE(checkout_and_emit(half, root).has_value());
    EXPECT_EQ(get_text(back, "t").to_delta(), get_text(half, "t").to_delta());
    for (const VornDoc& doc : {half, back}) {
        checkout_to_latest(doc);
        ASSERT_TRUE(import(doc, updates_since(full, vv_of(doc))).has_value());
    }
    EXPECT_EQ(get_text(back, "t").to_delta(), get_text(half, "t").to_delta());
}

TEST(ShallowSnapshot, UnreachableRootsAreRefusedUntouched) {
    VornDoc doc = peer_doc(A);
    type(doc, 0, "ab");
    const Result<ShallowSections, VornEncodeError> sections =
        shallow_snapshot_body(doc, doc_test::single(A, 40));
    ASSERT_FALSE(sections.has_value());
    EXPECT_EQ(sections.error().message(),
              "The frontiers are not found in this doc: export_shallow_snapshot: unreachable "
              "frontiers " +
                  debug(doc_test::single(A, 40)));
    EXPECT_EQ(doc.state_frontiers(), doc.oplog_frontiers());
    // Through the export entry, the version is refused before anything is cut.
    EXPECT_FALSE(
        export_(doc, ExportMode{ExportMode::ShallowSnapshot{doc_test::single(B, 0)}}).has_value());
}

TEST(ShallowSnapshot, DeadStyleValuesAtTheRootAreNulled) {
    VornDoc doc = peer_doc(A);
    type(doc, 0, "abcd");
    ASSERT_TRUE(get_text(doc, "t")
                    .mark(1, 3, "bold", VornValue::from_bool(true), PosUnit::Unicode)
                    .has_value());
    commit_with(doc, CommitOptions{});
    ASSERT_TRUE(get_text(doc, "t").delete_(1, 2, PosUnit::Unicode).has_value());
    commit_with(doc, CommitOptions{});
    const Frontiers root = doc.oplog_frontiers();
    type(doc, 0, "z");
    const VornDoc back = loaded(shallow_of(doc, root), B);
    EXPECT_EQ(get_text(back, "t").get_value(), get_text(doc, "t").get_value());
    // The root's stored text holds the style with a null value.
    const std::shared_ptr<ShallowRootStore> stored =
        back->state->lock()->store().shallow_root_store();
    ASSERT_TRUE(stored);
    std::lock_guard lock(stored->mutex);
    const ContainerIdx text = back->arena->register_container(
        ContainerID::root(InternalString("t"), ContainerType::Text));
    ContainerState* state = stored->state_for_diff(text);
    ASSERT_NE(state, nullptr);
    bool saw_style = false;
    state->get<RichtextState>()->inner().for_each_elem([&](const richtext::RichtextElem& elem) {
        if (const richtext::StyleAnchor* anchor = elem.as_anchor()) {
            saw_style = true;
            EXPECT_TRUE(anchor->style->value.is_null());
        }
        return true;
    });
    EXPECT_TRUE(saw_style);
}

}  // namespace
}  // namespace vorn
