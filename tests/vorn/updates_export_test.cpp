// Update blobs as the export writes them: what a version vector or a list of spans selects,
// and the import analysis that lets new peers' plain root-map writes skip the diff over the
// whole history.
#include <functional>

#include <gtest/gtest.h>

#include "doc_import_test_support.h"
#include "vorn/doc/document_record.h"
#include "vorn/doc/import_analysis.h"
#include "vorn/encoding/updates_codec.h"
#include "vorn/oplog/change_store.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace doc_test;
using namespace doc_import_test;

// Ten map writes of A, one per commit: counters 0 to 9.
VornDoc ten_writes() {
    // Each commit adds one op, so the counter matches the key: "k7" is counter 7, and a span {5,
    // 10} stands for the writes of "k5" to "k9".
    const VornDoc doc = peer_doc(A);
    for (int k = 0; k < 10; ++k) {
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so can't
        // be used in a function that returns a document.
        EXPECT_TRUE(get_map(doc, "m").insert("k" + std::to_string(k), VornValue::from_i64(k)));
        commit_with(doc, CommitOptions{});
    }
    return doc;
}

TEST(UpdatesExport, SpansSelectTheSameChangesWhateverTheirForm) {
    const VornDoc a = ten_writes();
    struct Case {
        const char* name;
        std::vector<IdSpan> spans;
        std::vector<IdSpan> same_as;
    };
    // Spans are half open in the direction they run. {9, 4} goes down from 9 and stops before 4,
    // so it covers 9, 8, 7, 6 and 5, the same as {5, 10}. A start below zero is cut to 0.
    // Overlapping spans must not write a change twice, and the order of the list must not show in
    // the bytes.
    const std::vector<Case> cases = {
        {"reversed", {{A, {9, 4}}}, {{A, {5, 10}}}},
        {"negative start", {{A, {-3, 4}}}, {{A, {0, 4}}}},
        {"empty", {{A, {4, 4}}}, {}},
        {"unknown peer", {{B, {0, 4}}}, {}},
        {"overlapping", {{A, {0, 6}}, {A, {3, 10}}}, {{A, {0, 10}}}},
        {"out of order", {{A, {5, 10}}, {A, {0, 5}}}, {{A, {0, 10}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(updates_in(a, c.spans), updates_in(a, c.same_as));
    }
    // Selecting nothing still gives a blob with its header, which is what the "empty" and "unknown
    // peer" cases compare against.
    EXPECT_EQ(updates_in(a, {}).size(), kBlobHeaderLen);
}

TEST(UpdatesExport, SpansWithAGapLeaveTheLaterChangesWaiting) {
    const VornDoc a = ten_writes();
    const VornDoc b = peer_doc(B);
    // The later span is given first. Counters 3 to 5 are in neither span, so B can apply 0 to 2
    // but has to hold back 6 to 8, which continue from a counter it doesn't have.
    const auto status = import(b, updates_in(a, {{A, {6, 9}}, {A, {0, 3}}}));
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->success.at(A), (CounterSpan{0, 3}));
    ASSERT_TRUE(status->pending);
    EXPECT_EQ(status->pending->at(A), (CounterSpan{6, 9}));
}

TEST(UpdatesExport, FromACoveringVersionTheBodyIsEmpty) {
    const VornDoc a = ten_writes();
    // The starting version is the document's own, so no change lies beyond it and only the header
    // is left. Importing such a blob succeeds and reports neither applied nor pending spans.
    const Bytes blob = updates_since(a, vv_of(a));
    EXPECT_EQ(blob.size(), kBlobHeaderLen);
    const VornDoc b = peer_doc(B);
    const auto status = import(b, blob);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->success.empty());
    EXPECT_FALSE(status->pending);

    // From part of the history: only the rest.
    VersionVector half;
    // An entry in a version vector is the first counter not yet known: 5 means that 0 to 4 are
    // held, and the export begins at 5.
    half.set(A, 5);
    // B has to hold counters 0 to 4 before the rest arrives, or 5 to 9 would be reported as
    // pending and not as applied.
    ASSERT_TRUE(import(b, updates_in(a, {{A, {0, 5}}})));
    const auto rest = import(b, updates_since(a, half));
    ASSERT_TRUE(rest.has_value());
    EXPECT_EQ(rest->success.at(A), (CounterSpan{5, 10}));
    EXPECT_EQ(root_values(b), root_values(a));
}

// Two writers, the second with far more than a change block of text: commits a second apart
// are stored as changes of their own.
VornDoc two_writers_with_long_text() {
    const VornDoc a = ten_writes();
    const VornDoc b = peer_doc(B);
    // An empty version vector selects the whole history. B takes in A's ten writes first, so the
    // returned document holds changes of both peers.
    EXPECT_TRUE(import(b, updates_since(a, {})));
    // A sentence is 28 to 30 characters long, so the thousand of them come to nearly 30,000
    // characters of text.
    for (int k = 0; k < 1000; ++k) {
        const std::string sentence = "a sentence of some length, " + std::to_string(k);
        EXPECT_TRUE(get_text(b, "t").insert(0, sentence, richtext::PosUnit::Unicode));
        CommitOptions apart;
        apart.timestamp = k * 1000;
        commit_with(b, apart);
    }
    return b;
}

TEST(UpdatesExport, AStreamedExportGivesTheBytesOfTheWholeOneABlockAtATime) {
    const VornDoc doc = two_writers_with_long_text();
    // Guards the test itself: with a blob of one or two blocks, the limit on the piece size below
    // would hold even for an export that hands over everything at once.
    ASSERT_GT(updates_since(doc, {}).size(), 4 * kMaxBlockSize);
    VersionVector half_of_a;
    // Only A is named, so the export leaves out A's counters 0 to 4 but still carries all of B's
    // changes.
    half_of_a.set(A, 5);
    struct Case {
        const char* name;
        VersionVector from;
    };
    const std::vector<Case> cases = {
        {"the whole history", {}},
        {"from part of it", half_of_a},
        {"from all of it", vv_of(doc)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes whole = updates_since(doc, c.from);
        Bytes streamed;
        size_t largest_piece = 0;
        // The body goes to the callback piece by piece, while the header comes back as the return
        // value. It is therefore put in front of the collected pieces before the comparison. From
        // a version that covers everything, the whole export is only a header and empty pieces are
        // refused, so the callback must not run at all.
        const auto header = export_updates_streamed(doc, c.from, [&](ByteSpan piece) {
            EXPECT_FALSE(piece.empty());
            largest_piece = std::max(largest_piece, piece.size());
            streamed.insert(streamed.end(), piece.begin(), piece.end());
        });
        ASSERT_TRUE(header.has_value());
        streamed.insert(streamed.begin(), header->begin(), header->end());
        EXPECT_EQ(streamed, whole);
        // No piece holds much more than one stored block with its length.
        EXPECT_LE(largest_piece, 2 * kMaxBlockSize);
    }
}

// The hint for the changes of `source`'s whole history, decoded into `target`.
std::optional<ImportFastPathHint> hint_for(const VornDoc& source, const VornDoc& target) {
    const Bytes blob = updates_since(source, {});
    // The guard is held until the function returns, as both the decoding and the hint work on the
    // locked op log. The changes are decoded but not imported, so the hint is judged against the
    // target's history as it stands before the import.
    auto oplog = target->op_log->lock();
    const auto parsed = parse_blob_header(blob);
    auto changes = decode_oplog(*oplog, parsed->mode, parsed->body);
    EXPECT_TRUE(changes.has_value());
    return import_fast_path_hint(*oplog, *changes);
}

TEST(ImportFastPathHint, OnlyNewPeersPlainRootMapWritesGetAHint) {
    const ContainerID root_m = ContainerID::new_root("m", ContainerType::Map);
    struct Case {
        const char* name;
        std::function<void(const VornDoc&)> edit;
        bool hinted;
    };
    // A hint needs every change to be a plain write to a root map. Deleting a key still counts as
    // one, but creating a child container does not, even though it is stored under a key of a root
    // map.
    const std::vector<Case> cases = {
        {"plain writes",
         [](const VornDoc& d) { (void)get_map(d, "m").insert("x", VornValue::from_i64(1)); }, true},
        {"a deletion",
         [](const VornDoc& d) {
             (void)get_map(d, "m").insert("x", VornValue::from_i64(1));
             commit_with(d, CommitOptions{});
             (void)get_map(d, "m").delete_("x");
         },
         true},
        {"a text edit",
         [](const VornDoc& d) {
             (void)get_text(d, "t").insert(0, "a", richtext::PosUnit::Unicode);
         },
         false},
        {"a child container",
         [](const VornDoc& d) {
             (void)get_map(d, "m").insert_container("c", Handler::new_detached(ContainerType::Map));
         },
         false},
        {"a list root",
         [](const VornDoc& d) { (void)get_list(d, "l").insert(0, VornValue::from_i64(1)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VornDoc a = peer_doc(A);
        c.edit(a);
        commit_with(a, CommitOptions{});
        const VornDoc b = peer_doc(B);
        const auto hint = hint_for(a, b);
        // ASSERT stops here on a mismatch, so the lines below read the hint only when one was
        // expected and is present.
        ASSERT_EQ(hint.has_value(), c.hinted);
        if (!hint) continue;
        // The end is exclusive, like an entry of a version vector: after the single write at
        // counter 0 it is 1.
        EXPECT_EQ(hint->peer_ends.at(A), vv_of(a).get_or_zero(A));
        // The deletion case writes to "m" twice, yet the map is listed once.
        EXPECT_EQ(hint->root_maps.size(), 1u);
        EXPECT_TRUE(hint->root_maps.contains(root_m));
    }
}

TEST(ImportFastPathHint, APeerAlreadyKnownOrAMapAlreadyWrittenGetsNone) {
    const VornDoc a = ten_writes();
    const VornDoc b = peer_doc(B);
    // B now knows A's counters 0 to 2, so A is no longer a new peer, and the seven further writes
    // get no hint either.
    ASSERT_TRUE(import(b, updates_in(a, {{A, {0, 3}}})));
    EXPECT_FALSE(hint_for(a, b));

    // B's own history names the map.
    const VornDoc c = peer_doc(33);
    // Here A is new to the document, but the map "m" already has a write of peer 33, which is
    // enough to rule the hint out.
    ASSERT_TRUE(get_map(c, "m").insert("own", VornValue::from_i64(0)));
    commit_with(c, CommitOptions{});
    EXPECT_FALSE(hint_for(a, c));
    // Either way the import is right.
    ASSERT_TRUE(import(c, updates_since(a, {})));
    // "own" doesn't clash with "k0" to "k9", so the merged map has eleven entries whichever peer
    // would win a conflict.
    ValueMap expected = {{"own", VornValue::from_i64(0)}};
    for (int k = 0; k < 10; ++k)
        expected.emplace("k" + std::to_string(k), VornValue::from_i64(k));
    EXPECT_EQ(get_map(c, "m").get_deep_value(), VornValue::from_map(expected));
    EXPECT_EQ(vv_of(c).get_or_zero(A), 10);
}

TEST(ImportFastPathHint, NoChangesGiveNone) {
    const VornDoc b = peer_doc(B);
    // The hint function takes the op log itself, so the lock is needed even though there are no
    // changes to look at.
    auto oplog = b->op_log->lock();
    EXPECT_FALSE(import_fast_path_hint(*oplog, {}));
}

}  // namespace
}  // namespace vorn
