// When a shallow export replays the trimmed history forwards instead of checking out: the
// thresholds, the size estimate and its cap, and the fresh document the replay makes.
#include "vorn/doc/trimmed_history_replay.h"

#include <string>

#include <gtest/gtest.h>

#include "doc_test_support.h"
#include "snapshot_test_support.h"
#include "vorn/doc/checkout.h"
#include "vorn/doc/document_record.h"
#include "vorn/state/store/shallow_root_store.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using doc_import_test::A;
using doc_import_test::peer_doc;
using richtext::PosUnit;

// Gives the updates blob for the history before `start`, or nullopt when a replay is turned down.
// The two counts are passed as the test likes and are not derived from the document, so a document
// of three ops can probe thresholds far above its size. The op log lock is held for the length of
// the call.
std::optional<Bytes> blob_of(const VornDoc& doc, const VersionVector& start, uint64_t kept,
                             uint64_t trimmed) {
    auto oplog = doc->op_log->lock();
    return trimmed_history_blob(*oplog, start, kept, trimmed);
}

TEST(TrimmedHistoryReplay, ValueEstimates) {
    ValueMap one;
    one.emplace("abc", VornValue::null());
    struct Case {
        const char* name;
        VornValue value;
        uint64_t limit;
        uint64_t size;
    };
    // The expected sizes fit 16 for each value plus the bytes of strings and map keys: 16 + 10 =
    // 26 for the string, and 16 + 3 + 16 = 35 for the map with key "abc". Counting stops once the
    // limit is passed, so the result can exceed it: "x" gives 16, not 17, at limit 15, and the
    // list gives 16 + 116 = 132 at limit 50 without its second string.
    const Case cases[] = {
        {"string of 10 bytes", VornValue::from_str("0123456789"), 1000, 26},
        {"empty list", VornValue::from_list({}), 1000, 16},
        {"map of one null", VornValue::from_map(one), 1000, 35},
        {"integer", VornValue::from_i64(5), 1000, 16},
        {"limit below an entry", VornValue::from_str("x"), 15, 16},
        {"list stops past its limit",
         VornValue::from_list({VornValue::from_str(std::string(100, 'a')),
                               VornValue::from_str(std::string(100, 'b'))}),
         50, 132},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(estimated_value_size(c.value, c.limit), c.size);
    }
}

TEST(TrimmedHistoryReplay, OnlyLongKeptAndModerateTrimmedHistoriesReplay) {
    VornDoc doc = peer_doc(A);
    // Three characters count as three ops, so `start` below covers counters 0 to 2.
    ASSERT_TRUE(get_text(doc, "t").insert(0, "abc", PosUnit::Unicode).has_value());
    commit_with(doc, CommitOptions{});
    const VersionVector start = doc_import_test::vv_of(doc);
    // One kept op too few is enough to refuse, however short the trimmed part.
    EXPECT_FALSE(blob_of(doc, start, kReplayMinKeptOps - 1, 3));
    // One trimmed op too many refuses as well, even with a huge kept history. The next check shows
    // that both bounds are inclusive.
    EXPECT_FALSE(blob_of(doc, start, 1 << 30, kReplayMaxTrimmedOps + 1));
    EXPECT_TRUE(blob_of(doc, start, kReplayMinKeptOps, kReplayMaxTrimmedOps));

    const std::optional<Bytes> blob = blob_of(doc, start, kReplayMinKeptOps, 3);
    ASSERT_TRUE(blob);
    const Result<VornDoc, VornError> fresh = replay_into_fresh_document(doc, *blob);
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(get_text(*fresh, "t").get_value(), VornValue::from_str("abc"));
    // The fresh document holds exactly the ops before `start`; any more would show a later state
    // than the root's.
    EXPECT_EQ(doc_import_test::vv_of(*fresh), start);
}

TEST(TrimmedHistoryReplay, NothingTrimmedReplaysAnEmptyHistory) {
    VornDoc doc = peer_doc(A);
    ASSERT_TRUE(get_text(doc, "t").insert(0, "abc", PosUnit::Unicode).has_value());
    commit_with(doc, CommitOptions{});
    // An empty start still yields a blob, so a caller can tell "nothing to replay" from nullopt,
    // which means "do not replay". The source's three ops must stay out of it.
    const std::optional<Bytes> blob = blob_of(doc, VersionVector(), kReplayMinKeptOps, 0);
    ASSERT_TRUE(blob);
    const Result<VornDoc, VornError> fresh = replay_into_fresh_document(doc, *blob);
    ASSERT_TRUE(fresh.has_value());
    EXPECT_TRUE(doc_import_test::vv_of(*fresh).empty());
    EXPECT_TRUE(fresh->state_frontiers().empty());
}

TEST(TrimmedHistoryReplay, AHistoryOverTheSizeCapIsNotReplayed) {
    VornDoc doc = peer_doc(A);
    // The text alone is one character over the cap. The counts given below, the minimum kept and
    // one trimmed, pass the other two limits, so the size is what refuses.
    const std::string big(kReplaySizeCap + 1, 'x');
    ASSERT_TRUE(get_text(doc, "t").insert(0, big, PosUnit::Unicode).has_value());
    commit_with(doc, CommitOptions{});
    EXPECT_FALSE(blob_of(doc, doc_import_test::vv_of(doc), kReplayMinKeptOps, 1));
}

TEST(TrimmedHistoryReplay, TheFreshDocumentTakesStylesAndEveryContainer) {
    VornDoc doc = peer_doc(A);
    ASSERT_TRUE(get_text(doc, "t").insert(0, "abc", PosUnit::Unicode).has_value());
    commit_with(doc, CommitOptions{});
    // Taken before the next commit, so the map written there belongs to the kept part and not to
    // the replayed one.
    const VersionVector start = doc_import_test::vv_of(doc);
    // A container made after the root, and a style setting of the exported document's own.
    ASSERT_TRUE(get_map(doc, "later").insert("k", VornValue::from_i64(1)).has_value());
    commit_with(doc, CommitOptions{});
    StyleConfigMap styles = StyleConfigMap::default_rich_text();
    styles.insert(InternalString("spoiler"), ExpandType::Both);
    // Changed on the document itself and not through an op. The blob therefore does not carry it,
    // and the replay has to take it over from the source document.
    doc->config.text_styles->replace(styles);

    const std::optional<Bytes> blob = blob_of(doc, start, kReplayMinKeptOps, 3);
    ASSERT_TRUE(blob);
    const Result<VornDoc, VornError> fresh = replay_into_fresh_document(doc, *blob);
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ((*fresh)->config.text_styles->read([](const auto& c) { return c.map(); }),
              styles.map());
    const ContainerID later = ContainerID::root(InternalString("later"), ContainerType::Map);
    // The fresh document shows the root version, where the later container is still empty.
    EXPECT_EQ(fresh->state_frontiers(), Frontiers(ID{A, 2}));
    auto state = (*fresh)->state->lock();
    // No op for this container is in the blob. The fresh store knows its id because the replay
    // also registers the containers of the exported document.
    EXPECT_TRUE(state->store().inner().contains_id(later));
}

// A kept history past the threshold: the export builds the root's state by a forward replay,
// never moving the exporter, and the blob loads to the exporter's document with the same root.
// The root's state equals the one the checkout path builds for a detached exporter.
TEST(TrimmedHistoryReplay, AShallowExportOfALongHistoryReplaysTheTrimmedPart) {
    using namespace snapshot_test;
    // With no rounds before it the root is empty, so the second case exports shallowly from the
    // very beginning.
    struct Case {
        const char* name;
        int rounds_before_root;
    };
    for (const Case& c : {Case{"a root after edits", 2}, Case{"nothing trimmed", 0}}) {
        SCOPED_TRACE(c.name);
        VornDoc doc = peer_doc(A);
        for (int round = 0; round < c.rounds_before_root; ++round)
            edit_every_kind(doc, round);
        // Read between the early edits and the long insertion, so the insertion and what follows
        // it form the kept history.
        const Frontiers root = doc.oplog_frontiers();
        // One insertion counts an op per character: few ops make a long history.
        const std::string long_text(kReplayMinKeptOps, 'w');
        ASSERT_TRUE(get_text(doc, "t").insert(0, long_text, PosUnit::Unicode).has_value());
        commit_with(doc, CommitOptions{});
        edit_every_kind(doc, 7);
        // The first counter after the root: a root at counter 9 gives 10. An empty root has no
        // single id to read, so the kept part starts at 0. One peer made all the edits, which is
        // why a root that is not empty has one id.
        const Counter root_end = root.empty() ? 0 : root.as_single()->counter + 1;
        // Guards the test itself. With fewer kept ops the export would take the checkout path, and
        // the comparison below would set that path against itself.
        ASSERT_GE(vv_of(doc).get_or_zero(A) - root_end, static_cast<Counter>(kReplayMinKeptOps));

        const AllValues latest = all_values(doc);
        // The log starts after all edits, so whatever it holds was emitted by the export.
        doc_test::EventLog log(doc);
        const Result<Bytes, VornEncodeError> blob =
            export_(doc, ExportMode{ExportMode::ShallowSnapshot{root}});
        ASSERT_TRUE(blob.has_value()) << blob.error().message();
        EXPECT_TRUE(log.events.empty());
        EXPECT_FALSE(doc.is_detached());
        EXPECT_EQ(doc.state_frontiers(), doc.oplog_frontiers());
        // The blob carries the latest state besides the root's, which lets the importer show the
        // current values at once.
        EXPECT_TRUE(sections_of(*blob).state.has_value());

        const VornDoc copy = peer_doc(B);
        const auto status = import(copy, *blob);
        ASSERT_TRUE(status.has_value()) << status.error().message();
        EXPECT_EQ(all_values(copy), latest);
        EXPECT_EQ(vv_of(copy), vv_of(doc));
        EXPECT_EQ(copy.shallow_start_frontiers(), root);

        // Moves the exporter to the root and detaches it, so the second export takes the root's
        // state by way of a checkout.
        ASSERT_TRUE(checkout_and_emit(doc, root).has_value());
        const AllValues at_root = all_values(doc);
        const Result<Bytes, VornEncodeError> by_checkout =
            export_(doc, ExportMode{ExportMode::ShallowSnapshot{root}});
        ASSERT_TRUE(by_checkout.has_value());
        // The stored sections are compared as a whole, so the replay has to match the checkout
        // path in its encoding and not merely in the values it shows.
        EXPECT_EQ(sections_of(*by_checkout).shallow_root_state,
                  sections_of(*blob).shallow_root_state);
        // An empty root is skipped here. For the other case the importer must reach the root's
        // values from the shallow state alone, as the older ops were not sent.
        if (!root.empty()) {
            ASSERT_TRUE(checkout_and_emit(copy, root).has_value());
            EXPECT_EQ(all_values(copy), at_root);
        }
    }
}

}  // namespace
}  // namespace vorn
