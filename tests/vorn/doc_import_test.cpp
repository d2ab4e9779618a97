// Importing update blobs into documents: a peer's blob reproduces its document, a second import
// adds nothing, changes wait for missing dependencies, events reach subscribers, and blobs in
// every mode the header allows are taken or refused as a whole.
#include <algorithm>

#include <gtest/gtest.h>

#include "doc_import_test_support.h"
#include "vorn/doc/checkout.h"
#include "vorn/doc/document_record.h"
#include "vorn/encoding/updates_codec.h"
#include "vorn/oplog/log.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace doc_test;
using namespace doc_import_test;

// Edits all four roots, committing after each.
void edit_everything(const VornDoc& doc, int round) {
    // The key is named after the round, so different rounds add different keys, while the list and
    // the text grow at the front. All four edits share the one commit at the end.
    ASSERT_TRUE(get_map(doc, "m").insert("k" + std::to_string(round), VornValue::from_i64(round)));
    ASSERT_TRUE(get_list(doc, "l").insert(0, VornValue::from_i64(round)));
    ASSERT_TRUE(get_text(doc, "t").insert(0, "ab", richtext::PosUnit::Unicode));
    ASSERT_TRUE(get_counter(doc, "c").increment(1.5));
    commit_with(doc, CommitOptions{});
}

TEST(DocImport, AnUpdatesBlobReproducesTheDocument) {
    const VornDoc a = peer_doc(A);
    for (int round = 0; round < 3; ++round)
        edit_everything(a, round);
    // An empty text inside the map makes the blob create a container that is not a root.
    ASSERT_TRUE(
        get_map(a, "m").insert_container("child", Handler::new_detached(ContainerType::Text)));
    commit_with(a, CommitOptions{});

    const VornDoc b = peer_doc(B);
    const auto status = import(b, updates_since(a, {}));
    ASSERT_TRUE(status.has_value()) << status.error().message();
    EXPECT_EQ(root_values(b), root_values(a));
    EXPECT_EQ(vv_of(b), vv_of(a));
    EXPECT_EQ(b.oplog_frontiers(), a.oplog_frontiers());
    // The state must have moved along with the op log, so both frontiers are held against A's.
    EXPECT_EQ(b.state_frontiers(), a.oplog_frontiers());
    EXPECT_EQ(status->success.at(A), (CounterSpan{0, vv_of(a).get_or_zero(A)}));
    EXPECT_FALSE(status->pending);

    // B edits on top and A takes B's part back.
    edit_everything(b, 9);
    // A's version is read before the export, so the blob carries just what A lacks, which is B's
    // own round.
    const VersionVector a_before = vv_of(a);
    ASSERT_TRUE(import(a, updates_since(b, a_before)));
    EXPECT_EQ(root_values(a), root_values(b));
    EXPECT_EQ(vv_of(a), vv_of(b));
}

// A counter holds the exact sum of its increments: replicas that import them in any order or
// grouping read the same value, bit for bit.
TEST(DocImport, ACounterReadsTheSameWhateverTheOrderOfImport) {
    // Doubles near 1e16 are 2 apart, so 1e16 + 1 rounds back to 1e16. Plain addition in the first
    // order below gives 1e16, 1e16, 1e16 and then 0, and in the last order 1, -1e16, -1e16 and
    // then 0, while the true sum is 2.
    const struct {
        PeerID peer;
        double increment;
    } writers[] = {{A, 1e16}, {B, -1e16}, {33, 1.0}, {44, 1.0}};
    std::vector<Bytes> blobs;
    for (const auto& w : writers) {
        const VornDoc doc = peer_doc(w.peer);
        ASSERT_TRUE(get_counter(doc, "c").increment(w.increment));
        commit_with(doc, CommitOptions{});
        // Each writer starts from an empty document, so no blob depends on another and none has to
        // wait, whatever the order.
        blobs.push_back(updates_since(doc, {}));
    }
    // Added one at a time, 1e16 first, each 1 would be rounded away.
    for (const std::vector<size_t>& order :
         {std::vector<size_t>{0, 2, 3, 1}, {2, 3, 0, 1}, {1, 0, 2, 3}, {3, 1, 2, 0}}) {
        const VornDoc replica = peer_doc(55);
        for (const size_t i : order)
            ASSERT_TRUE(import(replica, blobs[i]));
        EXPECT_EQ(get_counter(replica, "c").get_value(), VornValue::from_double(2.0));
    }

    // A snapshot stores the sum rounded; the replica that loads it adds to the exact sum.
    const VornDoc first = peer_doc(66);
    ASSERT_TRUE(import(first, blobs[0]));
    ASSERT_TRUE(import(first, blobs[2]));
    const Result<Bytes, VornEncodeError> snapshot = export_(first, ExportMode::snapshot());
    ASSERT_TRUE(snapshot.has_value());
    const VornDoc loaded = peer_doc(77);
    ASSERT_TRUE(import(loaded, *snapshot));
    // The exact sum is 1e16 + 1, halfway between two doubles, and it reads as 1e16. One more
    // increment makes it 1e16 + 2, which a double can hold; adding 1 to the rounded figure would
    // have read 1e16 again.
    EXPECT_EQ(get_counter(loaded, "c").get_value(), VornValue::from_double(1e16));
    ASSERT_TRUE(import(loaded, blobs[3]));
    EXPECT_EQ(get_counter(loaded, "c").get_value(), VornValue::from_double(1e16 + 2));
}

TEST(DocImport, ImportingTheSameBlobTwiceAddsNothing) {
    const VornDoc a = peer_doc(A);
    edit_everything(a, 0);
    const Bytes blob = updates_since(a, {});
    const VornDoc b = peer_doc(B);
    // The log subscribes before the first import, so its count of one event covers both imports.
    EventLog log(b);
    ASSERT_TRUE(import(b, blob));
    ASSERT_EQ(log.events.size(), 1u);
    const DocFingerprint after_first = fingerprint(b);

    const auto again = import(b, blob);
    ASSERT_TRUE(again.has_value());
    // Every change is known already, so the status names no span at all, neither taken nor
    // waiting.
    EXPECT_TRUE(again->success.empty());
    EXPECT_FALSE(again->pending);
    EXPECT_EQ(fingerprint(b), after_first);
    EXPECT_EQ(log.events.size(), 1u);
}

TEST(DocImport, TheImportEventCarriesTheImportTriggerAndTheNewVersion) {
    const VornDoc a = peer_doc(A);
    edit_everything(a, 0);
    const VornDoc b = peer_doc(B);
    EventLog log(b);
    ASSERT_TRUE(import(b, updates_since(a, {})));
    ASSERT_EQ(log.events.size(), 1u);
    const StateEvent& event = log.events[0];
    EXPECT_EQ(event.trigger, EventTrigger::Import);
    EXPECT_EQ(event.origin.as_str(), "");
    // B had no history, so the event starts from the empty frontiers.
    EXPECT_EQ(event.from, Frontiers());
    EXPECT_EQ(event.to, a.oplog_frontiers());
    // One change for each of the four roots, gathered in a single event.
    EXPECT_EQ(event.changes.size(), 4u);
}

TEST(DocImport, AChangeWaitsForItsDependencyAndAppliesWhenItArrives) {
    const VornDoc a = peer_doc(A);
    edit_everything(a, 0);
    // Counter ends are exclusive, so this is both the end of the first round and the start of the
    // second.
    const Counter first_end = vv_of(a).get_or_zero(A);
    edit_everything(a, 1);
    const Counter end = vv_of(a).get_or_zero(A);

    const VornDoc b = peer_doc(B);
    EventLog log(b);
    // Only the second round is sent. It builds on the first, so it is kept as pending: the import
    // succeeds, but B's version stays empty and no event is sent.
    const auto waiting = import(b, updates_in(a, {IdSpan{A, {first_end, end}}}));
    ASSERT_TRUE(waiting.has_value());
    EXPECT_TRUE(waiting->success.empty());
    ASSERT_TRUE(waiting->pending);
    EXPECT_EQ(waiting->pending->at(A), (CounterSpan{first_end, end}));
    EXPECT_EQ(vv_of(b), VersionVector());
    EXPECT_TRUE(log.events.empty());
    // The roots the waiting changes write to have states already.
    {
        // The store is asked by container id, because reading through a handler could itself
        // register the root and hide a missing one. The lock is released at the end of this block,
        // before the next import.
        auto state = b->state->lock();
        for (const auto& [name, type] :
             {std::pair{"m", ContainerType::Map}, std::pair{"l", ContainerType::List},
              std::pair{"t", ContainerType::Text}, std::pair{"c", ContainerType::Counter}})
            EXPECT_TRUE(state->store().inner().contains_id(ContainerID::new_root(name, type)))
                << name;
    }

    const auto arrived = import(b, updates_in(a, {IdSpan{A, {0, first_end}}}));
    ASSERT_TRUE(arrived.has_value());
    // This blob ends at first_end, yet the reported span runs to end: the waiting round is applied
    // within the import that brings its dependency.
    EXPECT_EQ(arrived->success.at(A), (CounterSpan{0, end}));
    EXPECT_FALSE(arrived->pending);
    EXPECT_EQ(b->op_log->lock()->pending_changes().size(), 0u);
    EXPECT_EQ(vv_of(b), vv_of(a));
    EXPECT_EQ(root_values(b), root_values(a));
    // Both rounds reach the subscriber in one event, and the import that had to wait added none.
    EXPECT_EQ(log.events.size(), 1u);
}

TEST(DocImport, ImportCommitsTheOpenTransactionFirst) {
    const VornDoc a = peer_doc(A);
    edit_everything(a, 0);
    const VornDoc b = peer_doc(B);
    // This edit is left uncommitted on purpose; only the import can give it a place in B's version
    // below.
    ASSERT_TRUE(get_map(b, "m").insert("own", VornValue::from_i64(1)));
    EXPECT_EQ(b.pending_txn_len(), 1u);
    ASSERT_TRUE(import(b, updates_since(a, {})));
    // The end is exclusive, so 1 means that the single op with counter 0 was committed. The next
    // edit takes counter 1 and moves the end to 2.
    EXPECT_EQ(vv_of(b).get_or_zero(B), 1);
    EXPECT_EQ(b.pending_txn_len(), 0u);
    // The next transaction is open again and continues B's counters.
    ASSERT_TRUE(get_map(b, "m").insert("more", VornValue::from_i64(2)));
    commit_with(b, CommitOptions{});
    EXPECT_EQ(vv_of(b).get_or_zero(B), 2);
    EXPECT_EQ(get_map(b, "m").get_deep_value(),
              VornValue::from_map({{"own", VornValue::from_i64(1)},
                                   {"more", VornValue::from_i64(2)},
                                   {"k0", VornValue::from_i64(0)}}));
}

TEST(DocImport, ASnapshotBodyMergesItsOpLogSectionIntoADocumentWithHistory) {
    const VornDoc a = peer_doc(A);
    edit_everything(a, 0);
    Bytes body;
    {
        // The body is put together by hand: a four-byte length, lowest byte first, then the op log
        // section. A section of 300 bytes would start with 2c 01 00 00.
        auto oplog = a->op_log->lock();
        const kv::SharedBytes section =
            oplog->change_store().encode_all(oplog->vv(), oplog->frontiers());
        const uint32_t len = static_cast<uint32_t>(section.size());
        for (int i = 0; i < 4; ++i)
            body.push_back(static_cast<uint8_t>(len >> (8 * i)));
        body.insert(body.end(), section.span().begin(), section.span().end());
    }
    // State sections that merging does not read.
    body.insert(body.end(), {0xde, 0xad});

    const VornDoc b = peer_doc(B);
    // B needs history of its own here, since a fresh document takes a snapshot's state section as
    // its state instead of merging the op log.
    edit_everything(b, 5);
    ASSERT_TRUE(import(b, wrap_body(EncodeMode::SnapshotBody, body)));
    VersionVector both = vv_of(b);
    EXPECT_EQ(both.get_or_zero(A), vv_of(a).get_or_zero(A));
    // Both peers added 1.5, so 3.0 shows that the merge kept B's increment beside A's.
    EXPECT_EQ(get_counter(b, "c").get_value(), VornValue::from_double(3.0));
}

TEST(DocImport, BodiesThatDoNotDecodeGetTheirTexts) {
    // A varint carries seven bits a byte, lowest first. Nine bytes of 0xff fill bits 0 to 62, and
    // a tenth of 0x01 sets bit 63, giving the largest 64-bit value; a tenth of 0x02 would set bit
    // 64, which does not fit.
    const Bytes max_u64 = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01};
    const Bytes too_wide = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02};
    struct Case {
        const char* name;
        EncodeMode mode;
        Bytes body;
        VornError error;
    };
    const auto decode = [](const char* text) { return VornError::DecodeError{text}; };
    // Each body breaks at one point of decoding. The byte 0x80 announces another byte that never
    // comes; {0x05, 1, 2} promises five bytes and has two; {1, 0, 0} has three of the four length
    // bytes; {5, 0, 0, 0, 1} promises five bytes and has one.
    const std::vector<Case> cases = {
        {"varint cut short",
         EncodeMode::UpdatesBody,
         {0x80},
         decode("decode_updates: invalid block length")},
        {"varint beyond 64 bits", EncodeMode::UpdatesBody, too_wide,
         decode("decode_updates: invalid block length")},
        {"length past every count", EncodeMode::UpdatesBody, max_u64,
         decode("decode_updates: block length overflow")},
        {"block longer than the body",
         EncodeMode::UpdatesBody,
         {0x05, 1, 2},
         decode("decode_updates: truncated block payload")},
        {"snapshot without its length",
         EncodeMode::SnapshotBody,
         {1, 0, 0},
         decode("decode_oplog: missing length prefix")},
        {"snapshot op log past the body",
         EncodeMode::SnapshotBody,
         {5, 0, 0, 0, 1},
         decode("decode_oplog: invalid oplog length")},
    };
    const VornDoc b = peer_doc(B);
    // The document starts with content, so a refused body that had been partly applied would show
    // in the fingerprint.
    edit_everything(b, 0);
    const DocFingerprint before = fingerprint(b);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The header is made anew around each body, so the refusal comes from decoding the body
        // and not from a checksum.
        const auto result = import(b, wrap_body(c.mode, c.body));
        ASSERT_FALSE(result.has_value());
        // The whole error is compared, text included, so rewording a message breaks this test.
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(fingerprint(b), before);
    }
}

TEST(DocImport, TheContainerKindsABlobWritesAreReadWithoutChangingTheDocument) {
    const VornDoc a = peer_doc(A);
    ASSERT_TRUE(get_text(a, "t").insert(0, "ab", richtext::PosUnit::Unicode));
    commit_with(a, CommitOptions{});
    const VornDoc b = peer_doc(B);
    ASSERT_TRUE(import(b, updates_since(a, {})));
    const VersionVector seen = vv_of(a);
    ASSERT_TRUE(get_text(a, "t").insert(1, "x", richtext::PosUnit::Unicode));
    commit_with(a, CommitOptions{});
    const Bytes text_only = updates_since(a, seen);
    edit_everything(a, 1);
    // This starts from the same version as text_only, so it holds the single text insert as well
    // as the four later edits.
    const Bytes everything = updates_since(a, seen);

    const DocFingerprint before = fingerprint(b);
    const auto texts = written_container_types(b, text_only);
    ASSERT_TRUE(texts.has_value()) << texts.error().message();
    EXPECT_EQ(*texts, std::vector<ContainerType>{ContainerType::Text});
    const auto all = written_container_types(b, everything);
    ASSERT_TRUE(all.has_value());
    // The text is written by two commits in this blob but must be listed once.
    for (const ContainerType kind : {ContainerType::Text, ContainerType::Map, ContainerType::List,
                                     ContainerType::Counter})
        EXPECT_EQ(std::ranges::count(*all, kind), 1) << to_string(kind);
    // What the document holds already writes nothing.
    const auto known = written_container_types(b, updates_since(b, {}));
    ASSERT_TRUE(known.has_value());
    EXPECT_TRUE(known->empty());
    const Bytes cut_block = {0x05, 1, 2};
    const auto broken = written_container_types(b, wrap_body(EncodeMode::UpdatesBody, cut_block));
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error(), VornError::DecodeError{"decode_updates: truncated block payload"});
    // One comparison covers all four calls above, the one that failed included.
    EXPECT_EQ(fingerprint(b), before);
    // Reading the kinds took nothing in, so the same blob still imports in full afterwards.
    ASSERT_TRUE(import(b, everything));
    EXPECT_EQ(root_values(b), root_values(a));
}

TEST(DocImport, LegacyModesAreRefused) {
    // Mode 1 and 2 with an empty body, bytes 4..19 the MD5 digest of {0, mode}.
    const auto legacy = [](uint8_t mode) {
        const uint8_t digests[2][16] = {{0x44, 0x10, 0x77, 0xcc, 0x9e, 0x57, 0x55, 0x4d, 0xd4, 0x76,
                                         0xbd, 0xfb, 0x8b, 0x8b, 0x81, 0x02},
                                        {0x72, 0x09, 0xa1, 0xce, 0x16, 0xf8, 0x5b, 0xd1, 0xcb, 0xd2,
                                         0x87, 0x13, 0x4f, 0xf5, 0xcb, 0xb6}};
        // The blob is 4 bytes of magic, 16 of digest and 2 of mode, 22 in all. The digest covers
        // what follows it, so adding a body would need a new one.
        Bytes out = {'v', 'o', 'r', 'n'};
        out.insert(out.end(), digests[mode - 1], digests[mode - 1] + 16);
        out.insert(out.end(), {0, mode});
        return out;
    };
    const VornDoc doc = peer_doc(A);
    for (uint8_t mode : {1, 2}) {
        const auto result = import(doc, legacy(mode));
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(), "Import failed: Deprecated encoding mode");
    }

    // Mode 1 while the state is inside a transaction.
    const VornDoc manual = VornDoc::new_doc();
    // The transaction has to stay alive through both imports below, since their results depend on
    // it being open.
    Result<Transaction, VornError> txn = manual.txn_with_origin("");
    ASSERT_TRUE(txn.has_value());
    const auto in_txn = import_with(manual, legacy(1), "");
    ASSERT_FALSE(in_txn.has_value());
    EXPECT_EQ(in_txn.error().message(), "Cannot import when the doc is in a transaction");
    // The same transaction is still open, yet mode 2 gets the unsupported-mode error where mode 1
    // got the transaction error. The test fixes which of the two reasons each mode reports.
    const auto snapshot_mode = import_with(manual, legacy(2), "");
    ASSERT_FALSE(snapshot_mode.has_value());
    EXPECT_EQ(snapshot_mode.error(), VornError(VornError::ImportUnsupportedEncodingMode{}));
}

TEST(DocImport, ChangesNeedingTrimmedHistoryRefuseTheWholeImport) {
    // B's history is trimmed before A@4; one change of the blob starts from nothing (so needs
    // the trimmed part), another builds on B's latest version.
    const VornDoc b = peer_doc(B);
    for (int round = 0; round < 3; ++round)
        edit_everything(b, round);
    const VornDoc follower = peer_doc(A);
    // The follower takes all of B's history first, so its own edit depends on B's latest version
    // and would be acceptable by itself.
    ASSERT_TRUE(import(follower, updates_since(b, {})));
    const VersionVector b_vv = vv_of(b);
    edit_everything(follower, 7);
    const VornDoc stranger = peer_doc(33);
    edit_everything(stranger, 8);

    Bytes body;
    {
        auto oplog = follower->op_log->lock();
        // Both calls append to the same body, so one blob carries the follower's acceptable change
        // first and the stranger's after it.
        encode_updates_from(*oplog, b_vv, body);
    }
    {
        auto oplog = stranger->op_log->lock();
        encode_updates_from(*oplog, {}, body);
    }
    {
        VersionVector start;
        start.set(B, 4);
        // The shallow root is set directly on the graph: B@4 is the first op kept and B@3 the one
        // just before it. The start vector's end of 4 is exclusive, so counters 0 to 3 count as
        // trimmed.
        b->op_log->lock()->dag().set_shallow_root(Frontiers(ID{B, 4}), Frontiers(ID{B, 3}),
                                                  ImVersionVector::from_vv(start));
    }
    // The fingerprint is taken after the trimming, so it can differ later only through the import.
    const DocFingerprint before = fingerprint(b);
    const auto result = import(b, wrap_body(EncodeMode::UpdatesBody, body));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(),
              "Import Failed: The dependencies of the importing updates are not included in the "
              "shallow history of the doc.");
    // The follower's change must not have been applied either: one change that cannot be placed
    // refuses the blob as a whole.
    EXPECT_EQ(fingerprint(b), before);
}

// An undo once left a checked-out document marked attached; the import then applied a diff
// from the op log's version to a state at another one, and the text lost what it held. An
// attached state away from the latest version is caught up from where it stands.
TEST(DocImport, AStateAwayFromTheLatestVersionIsCaughtUpFromItsOwnVersion) {
    const VornDoc a = peer_doc(A);
    const TextHandler t = get_text(a, "t");
    ASSERT_TRUE(t.insert(0, "ab", richtext::PosUnit::Unicode));
    commit_with(a, CommitOptions{});
    const Frontiers earlier = a.oplog_frontiers();
    ASSERT_TRUE(t.insert(2, "cd", richtext::PosUnit::Unicode));
    commit_with(a, CommitOptions{});
    const VornDoc b = peer_doc(B);
    ASSERT_TRUE(import(b, updates_since(a, VersionVector())));
    ASSERT_TRUE(get_text(b, "t").insert(0, "Z", richtext::PosUnit::Unicode));
    commit_with(b, CommitOptions{});

    ASSERT_TRUE(checkout_and_emit(a, earlier).has_value());
    // After the checkout the state holds "ab" while the op log reaches "abcd". Clearing the flag
    // by hand makes the document count as attached in that position.
    a->detached.store(false);
    ASSERT_TRUE(import(a, updates_since(b, vv_of(a))).has_value());
    EXPECT_EQ(a.state_frontiers(), a.oplog_frontiers());
    // Catching up from the state's own version brings both "cd" and "Z". A diff from the op log's
    // version would bring "Z" alone and leave "cd" out.
    EXPECT_EQ(t.get_value(), VornValue::from_str("Zabcd"));
}

// A child container removed after its diffs were recorded leaves the import's event: ordinary
// concurrent use, which reaches a sink as a note and prints nothing by default.
TEST(DocImport, AChildRemovedInTheSameImportPrintsNothing) {
    const VornDoc a = peer_doc(A);
    const VornDoc b = peer_doc(B);
    const MapHandler m = get_map(b, "m");
    // The returned handler is the child as it stands in the document; the text goes in through it,
    // not through the detached one passed in.
    const Handler child = *m.insert_container("k", Handler::new_detached(ContainerType::Text));
    ASSERT_TRUE(child.as_text()->insert(0, "gone", richtext::PosUnit::Unicode));
    commit_with(b, CommitOptions{});
    // Writing a plain value to the same key removes the child in a later commit, so one blob both
    // fills the child and takes it away.
    ASSERT_TRUE(m.insert("k", VornValue::from_i64(1)));
    commit_with(b, CommitOptions{});
    const Bytes blob = updates_since(b, VersionVector());

    const EventLog events(a);
    std::vector<LogLevel> levels;
    LogSink previous = set_log_sink([&](const LogEvent& e) {
        // Other messages may pass through the sink, so only the note about the removed child is
        // counted.
        if (e.message == "Missing in parent's children") levels.push_back(e.level);
    });
    ASSERT_TRUE(import(a, blob).has_value());
    // The earlier sink is put back before the second half, which checks what is printed without a
    // sink of the test's own.
    set_log_sink(std::move(previous));
    EXPECT_EQ(levels, std::vector<LogLevel>{LogLevel::Info});

    // A new document is needed, because the first one holds the blob's changes and a second import
    // there would add nothing and so write no note.
    const VornDoc quiet = peer_doc(A);
    const EventLog quiet_events(quiet);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(import(quiet, blob).has_value());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace vorn
