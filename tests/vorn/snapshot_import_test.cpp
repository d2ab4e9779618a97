// Full snapshots: exported and loaded into a fresh document with every container kind, its
// history and its version; the body's framing and its texts; refused headers; what a failed
// load leaves; merging a snapshot into a document that has history; forks.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "snapshot_test_support.h"
#include "tools/fuzz/blob_damage.h"
#include "tools/fuzz/import_check.h"
#include "vorn/doc/checkout.h"
#include "vorn/doc/doc_versions.h"
#include "vorn/doc/document_record.h"
#include "vorn/encoding/snapshot_codec.h"
#include "vorn/kv_store/coding.h"
#include "vorn/kv_store/mem_store.h"
#include "vorn/state/store/container_entry.h"
#include "vorn/state/store/container_wrapper.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace snapshot_test;

// The sections of a body, as the reader splits it.
FastSnapshot sections_of(const Bytes& blob) {
    // The body starts right after the header of kBlobHeaderLen bytes, so the reader gets a view
    // past it. A blob shorter than the header must not be passed in, since the view is cut without
    // a check.
    Result<FastSnapshot, VornError> read =
        read_fast_snapshot_body(ByteSpan(blob).subspan(kBlobHeaderLen));
    // An EXPECT and not an ASSERT, because ASSERT macros need a function that returns void. A body
    // that does not split therefore marks the test as failed and goes on with an empty
    // FastSnapshot.
    EXPECT_TRUE(read.has_value());
    return read ? *read : FastSnapshot{};
}

// The way back from sections_of: the three sections framed as a body, still without a header.
// Callers that want to import the result put it through wrap_body.
Bytes body_of(const FastSnapshot& snapshot) {
    Bytes out;
    write_fast_snapshot_body(snapshot, out);
    return out;
}

// Two rounds of edits of every kind by peer A, the first version kept.
class TwoRounds : public ::testing::Test {
protected:
    void SetUp() override {
        edit_every_kind(source, 0);
        // Taken between the two rounds, so v1 names the last op of round 0 while the blob below
        // covers both rounds. One peer wrote everything, so v1 has a single head, which as_single
        // relies on further down.
        v1 = source.oplog_frontiers();
        edit_every_kind(source, 1);
        blob = snapshot_of(source);
    }

    VornDoc source = peer_doc(A);
    Frontiers v1;
    Bytes blob;
};

// Loads the blob into a document without history and compares values, version vector and both
// frontiers. Op log and state must end at the same version, with the copy attached to it.
TEST_F(TwoRounds, AFreshDocumentTakesTheWholeDocument) {
    const VornDoc copy = peer_doc(B);
    const auto status = import(copy, blob);
    ASSERT_TRUE(status.has_value()) << status.error().message();
    EXPECT_EQ(all_values(copy), all_values(source));
    EXPECT_EQ(vv_of(copy), vv_of(source));
    EXPECT_EQ(copy.oplog_frontiers(), source.oplog_frontiers());
    EXPECT_EQ(copy.state_frontiers(), source.oplog_frontiers());
    EXPECT_FALSE(copy.is_detached());
    // The reported range must cover every op of peer A: counters start at 0 and the end is
    // exclusive, so the count in the version vector is the end of the span. Peer B wrote nothing
    // and must not appear.
    VersionRange expected;
    expected.emplace(A, CounterSpan{0, vv_of(source).get_or_zero(A)});
    EXPECT_EQ(status->success, expected);
    EXPECT_FALSE(status->pending);
}

// Reaches v1 in two independent ways and compares them: the copy goes back from the loaded state
// through the loaded history, while `older` replays just the ops up to v1 and has no later ones to
// undo.
TEST_F(TwoRounds, TheLoadedHistoryChecksOutToAnOlderVersion) {
    const VornDoc copy = peer_doc(B);
    ASSERT_TRUE(import(copy, blob));
    const VornDoc older = peer_doc(B);
    ASSERT_TRUE(import(
        older, updates_in(source, {IdSpan{A, CounterSpan{0, v1.as_single()->counter + 1}}})));

    // Going back needs the history from the blob and not just its state. The return to the latest
    // version then shows that the trip left the copy's state as it was loaded.
    ASSERT_TRUE(checkout_and_emit(copy, v1).has_value());
    EXPECT_EQ(all_values(copy), all_values(older));
    checkout_to_latest(copy);
    EXPECT_EQ(all_values(copy), all_values(source));
}

// New ops must attach to the loaded history as they would to a history built op by op. The copy
// edits as peer B, then sends source just the ops it lacks, and both must agree in values and in
// version.
TEST_F(TwoRounds, TheLoadedDocumentGoesOnEditingAndExchanging) {
    const VornDoc copy = peer_doc(B);
    ASSERT_TRUE(import(copy, blob));
    edit_every_kind(copy, 2);
    ASSERT_TRUE(import(source, updates_since(copy, vv_of(source))));
    EXPECT_EQ(all_values(source), all_values(copy));
    EXPECT_EQ(vv_of(source), vv_of(copy));
}

TEST_F(TwoRounds, TheBodyHoldsItsSectionsAndNothingElse) {
    // Split by the same reader an import uses, so the sizes below are compared with the sections
    // as a load would see them.
    const FastSnapshot sections = sections_of(blob);
    ASSERT_TRUE(sections.state.has_value());
    EXPECT_FALSE(sections.oplog.empty());
    EXPECT_TRUE(sections.shallow_root_state.empty());
    // The 12 is three length fields of 4 bytes each, one before every section. The shallow root
    // section is empty, so it adds its length field and no bytes of its own.
    EXPECT_EQ(blob.size(), kBlobHeaderLen + 12 + sections.oplog.size() + sections.state->size());
    EXPECT_EQ(fast_snapshot_body_len(sections), blob.size() - kBlobHeaderLen);
    // The third length is 0.
    EXPECT_EQ(kv::load_u32_le(blob.data() + blob.size() - 4), 0u);
}

TEST_F(TwoRounds, ImportRecordsTheWholeStateAsOneImportEvent) {
    const VornDoc copy = peer_doc(B);
    doc_test::EventLog log(copy);
    // As the document's import does it, with an origin of the caller's.
    CommitOutcome held = commit_internal(copy, CommitOptions{}, true);
    // Runs while `held` still keeps the transaction lock that commit_internal handed over. The
    // lock is released before the events are looked at.
    ASSERT_TRUE(import_with(copy, blob, "loaded"));
    held.txn_lock->release();
    // An ASSERT, since the next line takes events[0], which must not be read when the list is
    // empty.
    ASSERT_EQ(log.events.size(), 1u);
    const StateEvent& event = log.events[0];
    EXPECT_EQ(event.trigger, EventTrigger::Import);
    EXPECT_EQ(event.origin.as_str(), "loaded");
    EXPECT_EQ(event.to, source.oplog_frontiers());
    // Six roots, two nested lists, two meta maps.
    EXPECT_EQ(event.changes.size(), 10u);
}

// Exporting from a detached document must write the latest state and not the one shown. The
// document is put at v1, exported, and checked for having neither moved nor told its listeners
// anything.
TEST_F(TwoRounds, ADetachedDocumentExportsItsLatestStateAndStaysWhereItWas) {
    ASSERT_TRUE(checkout_and_emit(source, v1).has_value());
    const AllValues at_v1 = all_values(source);
    // Subscribed after the checkout to v1, so the events of that checkout are not counted and an
    // empty log speaks for the export alone.
    doc_test::EventLog log(source);
    const Bytes detached_blob = snapshot_of(source);
    EXPECT_TRUE(log.events.empty());
    EXPECT_TRUE(source.is_detached());
    EXPECT_EQ(source.state_frontiers(), v1);
    EXPECT_EQ(all_values(source), at_v1);

    const VornDoc copy = peer_doc(B);
    ASSERT_TRUE(import(copy, detached_blob));
    // The source still shows v1 here. It has to go to its latest version before its values can be
    // compared with the copy, which was loaded from the latest state.
    checkout_to_latest(source);
    EXPECT_EQ(all_values(copy), all_values(source));
}

// Both imports meet a document that already has ops, so neither can simply take over the
// snapshot's state. First `other`, with edits of its own, takes peer A's blob; then source takes a
// snapshot that holds its own ops together with peer B's.
TEST_F(TwoRounds, ASnapshotMergesItsHistoryIntoADocumentThatHasOne) {
    const VornDoc other = peer_doc(B);
    edit_every_kind(other, 5);
    ASSERT_TRUE(import(other, blob));
    ASSERT_TRUE(import(source, snapshot_of(other)));
    EXPECT_EQ(all_values(other), all_values(source));
    EXPECT_EQ(vv_of(other), vv_of(source));
    EXPECT_EQ(vv_of(other).get_or_zero(A), vv_of(source).get_or_zero(A));
}

// The fork must start equal to its source and share nothing mutable with it: a write to the fork
// leaves the source's values as they were.
TEST_F(TwoRounds, AForkIsACopyThatGoesItsOwnWay) {
    const auto fork = fork_by_export(source, 77);
    ASSERT_TRUE(fork.has_value());
    EXPECT_EQ(fork->peer_id(), 77u);
    EXPECT_TRUE(fork->auto_commit());
    EXPECT_EQ(all_values(*fork), all_values(source));
    const AllValues before = all_values(source);
    ASSERT_TRUE(get_map(*fork, "m").insert("fork", VornValue::from_bool(true)));
    commit_with(*fork, CommitOptions{});
    EXPECT_EQ(all_values(source), before);
    // The history copied into the fork stays under peer A. The one map insert is the fork's first
    // op under peer 77, at counter 0, so the count for that peer is 1.
    EXPECT_EQ(vv_of(*fork).get_or_zero(77), 1);
}

// A walk after one text passes over the loaded blocks holding only other texts' ops, so the
// loaded history spans many blocks: one stretch for "t" alone, one for "u" alone, then both.
TEST(SnapshotImport, ATextTypedIntoAfterTheLoadMergesAConcurrentEditAsAFreshReplicaDoes) {
    const VornDoc source = peer_doc(A);
    const std::string line(150, 'a');
    // Each insert is committed on its own, so the history grows by many separate commits and not
    // by one long one. An ASSERT in here leaves just the lambda, and the loops below would carry
    // on after a failure.
    const auto write = [&](const char* text, uint64_t pos) {
        ASSERT_TRUE(get_text(source, text).insert(pos, line, richtext::PosUnit::Unicode));
        commit_with(source, CommitOptions{});
    };
    for (int i = 0; i < 40; ++i)
        write("t", 0);
    for (int i = 0; i < 40; ++i)
        write("u", 0);
    // Odd rounds type into "t" and even ones into "u", while every round deletes from "t". In the
    // end "t" holds 40 * 150 + 20 * 150 - 40 * 3 = 8880 characters, so the position 3000 used
    // after the load lies well inside loaded text.
    for (int i = 0; i < 40; ++i) {
        write(i % 2 ? "t" : "u", 75);
        // Not committed here: the delete goes out with the commit of the next write, and the last
        // one with the commit after the loop.
        ASSERT_TRUE(get_text(source, "t").delete_(10, 3, richtext::PosUnit::Unicode));
    }
    commit_with(source, CommitOptions{});
    const Bytes blob = snapshot_of(source);
    // The version of the blob. Updates asked for since it hold just what a replica wrote after
    // loading, which keeps the loaded ops out of the exchanges below.
    const VersionVector saved = vv_of(source);

    const VornDoc loaded = peer_doc(B);
    ASSERT_TRUE(import(loaded, blob));
    ASSERT_TRUE(get_text(loaded, "t").insert(3000, "mine", richtext::PosUnit::Unicode));
    ASSERT_TRUE(get_text(loaded, "t").delete_(20, 5, richtext::PosUnit::Unicode));
    commit_with(loaded, CommitOptions{});

    // Starts from the same blob and not from `loaded`, so its edits are concurrent with the ones
    // `loaded` has just made to the same text.
    const VornDoc other = peer_doc(33);
    ASSERT_TRUE(import(other, blob));
    ASSERT_TRUE(get_text(other, "t").insert(18, "theirs", richtext::PosUnit::Unicode));
    ASSERT_TRUE(get_text(other, "u").delete_(100, 7, richtext::PosUnit::Unicode));
    commit_with(other, CommitOptions{});
    const auto status = import(loaded, updates_since(other, saved));
    ASSERT_TRUE(status.has_value()) << status.error().message();

    // The reference: a replica that loads no snapshot and builds its state from updates alone. It
    // takes the source's history first, because the other two sets of ops build on it.
    const VornDoc fresh = peer_doc(44);
    ASSERT_TRUE(import(fresh, updates_since(source, {})));
    ASSERT_TRUE(import(fresh, updates_since(other, saved)));
    ASSERT_TRUE(import(fresh, updates_since(loaded, saved)));
    EXPECT_EQ(all_values(loaded), all_values(fresh));
}

// Another writer's edit of a text this writer left alone since the load, taken while this
// writer has an edit of its own: the text's change is read off the other writer's ops over the
// loaded text, or, where an op deletes loaded text or this writer typed into it too, off the
// text's whole history. Either way it reads as a fresh replica's, and as its history replays.
TEST(SnapshotImport, AnotherWritersTextEditBesideThisWritersOwnMergesAsAFreshReplicaDoes) {
    using richtext::PosUnit;
    // The text ends up as "loaded words of a text", 22 characters long and bold over 0 to 6: 26
    // characters are typed, 4 to 10 are made bold, then the first 4 are deleted. The positions in
    // the tables below refer to this text.
    const VornDoc source = peer_doc(A);
    const TextHandler written = get_text(source, "t");
    ASSERT_TRUE(written.insert(0, "the loaded words of a text", PosUnit::Unicode));
    ASSERT_TRUE(written.mark(4, 10, "bold", VornValue::from_bool(true), PosUnit::Unicode));
    commit_with(source, CommitOptions{});
    ASSERT_TRUE(written.delete_(0, 4, PosUnit::Unicode));
    commit_with(source, CommitOptions{});
    const Bytes blob = snapshot_of(source);
    const VersionVector saved = vv_of(source);

    using Edit = std::function<void(const VornDoc&)>;
    // The closure copies the pointers and not the characters, so the words passed in must outlive
    // it. String literals do, and the tables below pass nothing else.
    const auto typed = [](const char* text, uint64_t pos, const char* words) {
        return [=](const VornDoc& doc) {
            ASSERT_TRUE(get_text(doc, text).insert(pos, words, PosUnit::Unicode));
        };
    };
    const auto marked = [](uint64_t start, uint64_t end, const char* key) {
        return [=](const VornDoc& doc) {
            ASSERT_TRUE(get_text(doc, "t").mark(start, end, key, VornValue::from_bool(true),
                                                PosUnit::Unicode));
        };
    };
    const auto deleted = [](uint64_t pos, uint64_t len) {
        return [=](const VornDoc& doc) {
            ASSERT_TRUE(get_text(doc, "t").delete_(pos, len, PosUnit::Unicode));
        };
    };
    struct Other {
        const char* name;
        std::vector<Edit> edits;
    };
    // Positions count in the 22 loaded characters. An insert at 3 falls inside the bold run 0 to
    // 6, the style 2 to 12 crosses its end, and 22 is the end of the text. "new" typed at 4 fills
    // 4 to 7, so the next edit styles exactly those letters or deletes their "e". The last case
    // takes "de" out of "loaded", which is loaded text.
    const std::vector<Other> others = {
        {"an insert at the start", {typed("t", 0, "x")}},
        {"an insert inside a style", {typed("t", 3, "xyz")}},
        {"an insert at the end", {typed("t", 22, "end")}},
        {"a style over loaded text", {marked(2, 12, "italic")}},
        {"an insert styled", {typed("t", 4, "new"), marked(4, 7, "italic")}},
        {"an insert partly deleted", {typed("t", 4, "new"), deleted(5, 1)}},
        {"a delete of loaded text", {deleted(3, 2)}},
    };
    struct Own {
        const char* name;
        Edit edit;
    };
    // What this writer did since the load decides how much of the text it touched: nothing of any
    // text, another text, or "t" itself, where position 8 falls between the "w" and the "o" of
    // "words".
    const std::vector<Own> owns = {
        {"a map write",
         [](const VornDoc& doc) {
             ASSERT_TRUE(get_map(doc, "m").insert("k", VornValue::from_i64(1)));
         }},
        {"typing into another text", typed("u", 0, "mine")},
        {"typing into the same text", typed("t", 8, "mine")},
    };
    // Every own edit is paired with every edit of the other writer, 3 * 7 = 21 merges. Each pair
    // loads new documents, so no pair sees the history of another.
    for (const Own& own : owns) {
        for (const Other& other_edit : others) {
            SCOPED_TRACE(std::string(own.name) + ", " + other_edit.name);
            const VornDoc loaded = peer_doc(B);
            ASSERT_TRUE(import(loaded, blob));
            own.edit(loaded);
            // Committed before the import, so that this writer already has an op the other one
            // does not know. The two edits are then concurrent and not one after the other.
            commit_with(loaded, CommitOptions{});

            const VornDoc other = peer_doc(33);
            ASSERT_TRUE(import(other, blob));
            for (const Edit& edit : other_edit.edits)
                edit(other);
            commit_with(other, CommitOptions{});
            const auto status = import(loaded, updates_since(other, saved));
            ASSERT_TRUE(status.has_value()) << status.error().message();
            // A second check beside the comparison with the fresh replica: it looks at `loaded` by
            // itself and gives back a description of the fault, or nothing.
            const std::optional<std::string> fault = import_check::check(loaded, true);
            // Reading *fault is allowed although it may be empty: the macro evaluates what is
            // streamed into it only when the expectation fails, and then there is a value.
            EXPECT_FALSE(fault.has_value()) << *fault;

            const VornDoc fresh = peer_doc(44);
            ASSERT_TRUE(import(fresh, updates_since(source, {})));
            ASSERT_TRUE(import(fresh, updates_since(other, saved)));
            ASSERT_TRUE(import(fresh, updates_since(loaded, saved)));
            EXPECT_EQ(all_values(loaded), all_values(fresh));
        }
    }
}

// The smallest round trip: with no op in the history the load must still succeed, report an empty
// range of imported ops and leave the copy empty.
TEST(SnapshotImport, AnEmptyDocumentRoundTrips) {
    const VornDoc source = peer_doc(A);
    const Bytes blob = snapshot_of(source);
    const VornDoc copy = peer_doc(B);
    const auto status = import(copy, blob);
    ASSERT_TRUE(status.has_value()) << status.error().message();
    EXPECT_TRUE(status->success.empty());
    EXPECT_TRUE(holds_nothing(copy));
}

TEST(SnapshotBody, WritingWithoutAStateWritesTheMarker) {
    FastSnapshot snapshot{kv::SharedBytes(Bytes{1, 2}), std::nullopt, kv::SharedBytes()};
    // The op log length 2 and its two bytes, then a state length of 1 with the single byte 0x45
    // that stands for no state, then a shallow root length of 0. That makes 6 + 5 + 4 = 15 bytes.
    EXPECT_EQ(body_of(snapshot), (Bytes{2, 0, 0, 0, 1, 2, 1, 0, 0, 0, 0x45, 0, 0, 0, 0}));
    EXPECT_EQ(fast_snapshot_body_len(snapshot), 15u);
}

// An absent state and an empty one are different results: length 0 reads as a state with no bytes,
// while length 1 with the byte 0x45 reads as no state. Another single byte, such as 0x46, is an
// ordinary state of one byte.
TEST(SnapshotBody, TheReaderSplitsTheSectionsAndFindsTheMarker) {
    struct Case {
        const char* name;
        Bytes body;
        Bytes oplog;
        std::optional<Bytes> state;
        Bytes shallow;
    };
    const std::vector<Case> cases = {
        {"three empty sections", Bytes(12, 0), {}, Bytes{}, {}},
        {"the marker alone", {0, 0, 0, 0, 1, 0, 0, 0, 0x45, 0, 0, 0, 0}, {}, std::nullopt, {}},
        {"one byte of state", {0, 0, 0, 0, 1, 0, 0, 0, 0x46, 0, 0, 0, 0}, {}, Bytes{0x46}, {}},
        {"every section", {1, 0, 0, 0, 7, 2, 0, 0, 0, 8, 9, 1, 0, 0, 0, 3}, {7}, Bytes{8, 9}, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<FastSnapshot, VornError> read = read_fast_snapshot_body(c.body);
        ASSERT_TRUE(read.has_value()) << read.error().message();
        EXPECT_EQ(Bytes(read->oplog.span().begin(), read->oplog.span().end()), c.oplog);
        // An ASSERT, because the block below dereferences the state that was read whenever the
        // case expects one.
        ASSERT_EQ(read->state.has_value(), c.state.has_value());
        if (c.state) {
            EXPECT_EQ(Bytes(read->state->span().begin(), read->state->span().end()), *c.state);
        }
        EXPECT_EQ(
            Bytes(read->shallow_root_state.span().begin(), read->shallow_root_state.span().end()),
            c.shallow);
        // Writing the sections again must give the body byte for byte, so reader and writer agree
        // on the framing and on the marker.
        EXPECT_EQ(body_of(*read), c.body);
    }
}

TEST(SnapshotBody, BodiesThatDoNotSplitGetTheirTextsAndLoadNothing) {
    const char* kEnd = "decode_snapshot: unexpected end of snapshot bytes";
    struct Case {
        const char* name;
        Bytes body;
        const char* text;
    };
    // Each body breaks at one place, and the text names the field reached there. {1, 0} has two
    // bytes where a length takes four. In "state past the body" the op log is empty and the state
    // claims 2 bytes with 1 left. The last case splits into three empty sections and is refused
    // for the byte that remains.
    const std::vector<Case> cases = {
        {"no op log length", {1, 0}, kEnd},
        {"op log past the body", {9, 0, 0, 0, 1}, "decode_snapshot: invalid oplog bytes length"},
        {"no state length", {0, 0, 0, 0, 1, 0}, kEnd},
        {"state past the body",
         {0, 0, 0, 0, 2, 0, 0, 0, 1},
         "decode_snapshot: invalid state bytes length"},
        {"no shallow-root length", {0, 0, 0, 0, 0, 0, 0, 0, 0}, kEnd},
        {"shallow root past the body",
         {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0},
         "decode_snapshot: invalid shallow root bytes length"},
        // Lengths beyond the body are refused before anything is taken for them.
        {"the largest op log length",
         {0xff, 0xff, 0xff, 0xff, 1},
         "decode_snapshot: invalid oplog bytes length"},
        {"the largest state length",
         {0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 1},
         "decode_snapshot: invalid state bytes length"},
        {"the largest shallow-root length",
         {0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff},
         "decode_snapshot: invalid shallow root bytes length"},
        {"a byte after the sections",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7},
         "decode_snapshot: trailing bytes after snapshot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VornDoc doc = peer_doc(B);
        // The broken body gets a header of its own from wrap_body, so the import comes as far as
        // splitting the body and the error is the splitter's.
        const auto result = import(doc, wrap_body(EncodeMode::SnapshotBody, c.body));
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), VornError(VornError::DecodeError{c.text}));
        EXPECT_EQ(result.error().message(), std::string("Decode error: (") + c.text + ")");
        EXPECT_TRUE(holds_nothing(doc));
    }
}

TEST_F(TwoRounds, RefusedHeadersGetTheirTextsAndLeaveTheDocumentEmpty) {
    // Changes a copy, so every case differs from the sound blob in one respect and `blob` stays
    // usable for the next.
    const auto with = [&](auto change) {
        Bytes out = blob;
        change(out);
        return out;
    };
    struct Case {
        const char* name;
        Bytes bytes;
        const char* text;
    };
    // The header is 22 bytes, so 21 is one short. The mode sits in bytes 20 and 21 with the high
    // byte first: {0, 255} reads as 255, and {3, 0} as 3 * 256 = 768, the number in the message.
    // Byte 22 is the first of the body, the low byte of the op log length, and its change is
    // reported as a checksum mismatch before the length is put to use.
    const std::vector<Case> cases = {
        {"shorter than a header", Bytes(blob.begin(), blob.begin() + 21),
         "Decode error: (Invalid import data)"},
        {"wrong magic", with([](Bytes& b) { b[0] = 'V'; }), "Decode error: (Invalid magic bytes)"},
        {"mode Auto", with([](Bytes& b) { b[20] = 0, b[21] = 255; }),
         "Decode error: (Invalid import mode `Auto` in encoded blob)"},
        {"mode written little-endian", with([](Bytes& b) { b[20] = 3, b[21] = 0; }),
         "Decode error: Encoding version \"768\" is incompatible. Vorn's encoding is backward "
         "compatible but not forward compatible. Please upgrade the version of Vorn to support "
         "this version of the exported data."},
        {"a body byte changed", with([](Bytes& b) { b.back() ^= 1; }),
         "Decode error: Checksum mismatch. The data is corrupted."},
        {"a section length changed", with([](Bytes& b) { b[22] ^= 1; }),
         "Decode error: Checksum mismatch. The data is corrupted."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VornDoc doc = peer_doc(B);
        const auto result = import(doc, c.bytes);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(), c.text);
        EXPECT_TRUE(holds_nothing(doc));
    }
    // Bytes 4 to 15 are not checked.
    const VornDoc doc = peer_doc(B);
    EXPECT_TRUE(import(doc, with([](Bytes& b) { b[4] = 0xAB, b[15] = 0xCD; })));
}

TEST_F(TwoRounds, AFailedLoadLeavesTheDocumentEmptyForAGoodSnapshot) {
    const FastSnapshot good = sections_of(blob);
    // Flips one bit in the middle of a copy of the section and keeps its length. The framing still
    // splits, and the load fails while reading the section's contents. The section must not be
    // empty.
    const auto broken = [](const kv::SharedBytes& section) {
        Bytes bytes(section.span().begin(), section.span().end());
        bytes[bytes.size() / 2] ^= 0x10;
        return kv::SharedBytes(std::move(bytes));
    };
    struct Case {
        const char* name;
        FastSnapshot sections;
    };
    const std::vector<Case> cases = {
        {"op log section", {broken(good.oplog), good.state, {}}},
        {"state section", {good.oplog, broken(*good.state), {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VornDoc doc = peer_doc(B);
        // The arena is compared too, since a load that fails halfway could leave entries there
        // that the document's values would not show.
        const ArenaLengths arena_before = doc->arena->lengths();
        const auto result = import(doc, wrap_body(EncodeMode::SnapshotBody, body_of(c.sections)));
        ASSERT_FALSE(result.has_value());
        EXPECT_TRUE(holds_nothing(doc));
        EXPECT_EQ(doc->arena->lengths(), arena_before);
        // The same document is used again on purpose: anything left over from the failed load
        // would get in the way here or show up in the values.
        ASSERT_TRUE(import(doc, blob));
        EXPECT_EQ(all_values(doc), all_values(source));
    }
}

// The state section is read while the op log section loads, yet the op log is still the first
// to fail: with both damaged, the load fails as with the op log's damage alone.
TEST_F(TwoRounds, TheFirstDamagedSectionGivesTheLoadItsError) {
    const FastSnapshot good = sections_of(blob);
    // Flips one bit of the byte at `at`, which must lie inside the section.
    const auto changed = [](const kv::SharedBytes& section, size_t at) {
        Bytes bytes(section.span().begin(), section.span().end());
        bytes[at] ^= 0x10;
        return kv::SharedBytes(std::move(bytes));
    };
    // Different damage, so that the errors tell the sections apart: a table's magic, and a
    // byte inside a block.
    const kv::SharedBytes oplog = changed(good.oplog, 0);
    const kv::SharedBytes state = changed(*good.state, good.state->size() / 2);
    // Gives the message of the failed load, or an empty string should the load succeed, which is
    // already recorded as a failure by then.
    const auto load_error = [&](const FastSnapshot& sections) {
        const VornDoc doc = peer_doc(B);
        const auto result = import(doc, wrap_body(EncodeMode::SnapshotBody, body_of(sections)));
        EXPECT_FALSE(result.has_value());
        EXPECT_TRUE(holds_nothing(doc));
        return result ? std::string() : result.error().message();
    };
    const std::string oplog_error = load_error({oplog, good.state, {}});
    const std::string state_error = load_error({good.oplog, state, {}});
    // Without two different messages the comparison below could not tell which section had been
    // reported, so the test stops here if they are equal.
    ASSERT_NE(oplog_error, state_error);
    // Tried several times because the sections are read at the same time: the answer must not
    // depend on which of them happens to fail first.
    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_EQ(load_error({oplog, state, {}}), oplog_error);
}

// The writer puts the marker in place of the state, so the load has just the op log to go by. The
// copy must still end attached at the latest version with the same values as the source.
TEST_F(TwoRounds, WithoutAStateSectionTheStateIsComputedFromTheHistory) {
    const FastSnapshot good = sections_of(blob);
    const Bytes no_state =
        wrap_body(EncodeMode::SnapshotBody, body_of({good.oplog, std::nullopt, {}}));
    const VornDoc copy = peer_doc(B);
    doc_test::EventLog log(copy);
    ASSERT_TRUE(import(copy, no_state));
    EXPECT_FALSE(copy.is_detached());
    EXPECT_EQ(copy.state_frontiers(), source.oplog_frontiers());
    EXPECT_EQ(all_values(copy), all_values(source));
    EXPECT_FALSE(log.events.empty());
}

TEST_F(TwoRounds, AShallowRootWithoutStateOrVersionLeavesTheDocumentEmpty) {
    const FastSnapshot good = sections_of(blob);
    const VornDoc doc = peer_doc(B);
    // The state section as the root's state: it records no version under "fr".
    const auto result = import(
        doc, wrap_body(EncodeMode::SnapshotBody, body_of({good.oplog, std::nullopt, *good.state})));
    // The refusal comes after an op log that is itself sound, so this also checks that the history
    // read by then is dropped again.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(
        result.error(),
        VornError(VornError::DecodeError{"decode_snapshot: shallow root frontiers are missing"}));
    EXPECT_TRUE(holds_nothing(doc));
    ASSERT_TRUE(import(doc, blob));
    EXPECT_EQ(all_values(doc), all_values(source));
}

// The header refuses every change it covers; what it does not cover (bytes 4 to 15) changes
// nothing.
TEST_F(TwoRounds, DamagedSnapshotsAreRefusedCleanlyOrTakenWhole) {
    expect_damage_refused_or_taken_whole(blob, all_values(source));
}

// The snapshot's body with the stored state of `child` naming `parent` as its parent; the
// header it stored named `expected`.
Bytes with_parent_renamed(const Bytes& blob, const ContainerID& child, const ContainerID& expected,
                          const ContainerID& parent) {
    // The entries of the state section are keyed by the bytes of the container's id, so the
    // child's entry is found by comparing keys.
    const kv::SharedBytes child_key(child.to_bytes());
    const Bytes body(blob.begin() + kBlobHeaderLen, blob.end());
    bool found = false;
    const std::optional<Bytes> edited = blob_damage::with_entries_edited(
        body, blob_damage::Section::State, [&](std::vector<kv::KvPair>& entries) {
            for (kv::KvPair& entry : entries) {
                if (entry.first != child_key) continue;
                found = true;
                const EntryHeader header = *decode_entry_header(entry.second.span());
                // Stops the edit if the stored parent is not the one the test believes in. It
                // leaves just this lambda, so the function goes on and the failure is what the
                // test reports.
                ASSERT_EQ(header.parent, std::optional(expected));
                Bytes value;
                // Kind and depth are written back as they were and just the parent changes. The
                // new id may be longer or shorter than the old one, so the header is encoded
                // afresh and the rest of the entry is appended from value_offset on, not patched
                // in place.
                encode_entry_header(header.kind, header.depth, parent, value);
                const ByteSpan rest = entry.second.span().subspan(header.value_offset);
                value.insert(value.end(), rest.begin(), rest.end());
                entry.second = kv::SharedBytes(std::move(value));
            }
        });
    // If the child had no entry, nothing would have been edited and the snapshot would load, so a
    // missing child is reported here as the cause.
    EXPECT_TRUE(found);
    EXPECT_TRUE(edited.has_value());
    return edited ? wrap_body(EncodeMode::SnapshotBody, *edited) : Bytes();
}

// The damaged snapshot is refused and leaves nothing behind; the sound one loads whole.
void expect_refused_then_sound_loads(const Bytes& damaged, const VornDoc& source,
                                     const Bytes& blob) {
    // The ASSERTs leave this helper and not the test that calls it, so a caller's loop goes on
    // with its next case after a failure.
    const VornDoc doc = peer_doc(B);
    const auto result = import(doc, damaged);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(holds_nothing(doc));
    ASSERT_TRUE(import(doc, blob).has_value());
    EXPECT_EQ(doc.get_deep_value(), source.get_deep_value());
}

// A child's stored state names another parent than the map that holds it: saving would walk
// from the roots and refuse it, so the load refuses it first, and leaves nothing behind.
TEST(SnapshotImport, AStateThatNamesAChildsParentWronglyIsRefused) {
    const VornDoc source = peer_doc(A);
    const Handler child =
        *get_map(source, "m").insert_container("k", Handler::new_detached(ContainerType::Text));
    ASSERT_TRUE(child.as_text()->insert(0, "inner", PosUnit::Unicode).has_value());
    // Gives "n" a value, so that the wrong parent named below is a map the document really holds.
    // The refusal then has to come from the mismatch and not from an id nobody knows.
    ASSERT_TRUE(get_map(source, "n").insert("x", VornValue::from_i64(1)).has_value());
    commit_with(source, CommitOptions{});
    const Bytes blob = snapshot_of(source);

    const Bytes damaged =
        with_parent_renamed(blob, child.id(), ContainerID::new_root("m", ContainerType::Map),
                            ContainerID::new_root("n", ContainerType::Map));
    expect_refused_then_sound_loads(damaged, source, blob);
}

// The same for the attribute map of a tree node, at the top and nested, whose stored parent
// is another container than the tree.
TEST(SnapshotImport, ATreeNodesMapThatNamesAnotherParentIsRefused) {
    // Three nodes: `top` and `last` directly under the root, `nested` under `top`. Each gets a
    // value in its map, so that each map has a state to damage.
    const VornDoc source = peer_doc(A);
    const TreeHandler tree = get_tree(source, "t");
    const TreeID top = *tree.create_under(TreeParent::root());
    const TreeID nested = *tree.create_under(TreeParent::node(top));
    const TreeID last = *tree.create_under(TreeParent::root());
    for (const TreeID node : {top, nested, last})
        ASSERT_TRUE(tree.meta_map(node)->insert("k", VornValue::from_i64(1)).has_value());
    ASSERT_TRUE(get_map(source, "n").insert("x", VornValue::from_i64(1)).has_value());
    commit_with(source, CommitOptions{});
    const Bytes blob = snapshot_of(source);

    for (const TreeID node : {top, nested, last}) {
        SCOPED_TRACE(to_string(node));
        const ContainerID map = tree.meta_map(node)->id();
        // The expected parent is the tree for all three maps, also for the nested node: its map
        // belongs to the tree container and not to the map of the node above it.
        const Bytes damaged = with_parent_renamed(blob, map, tree.id(),
                                                  ContainerID::new_root("n", ContainerType::Map));
        expect_refused_then_sound_loads(damaged, source, blob);
    }
}

// A document of many small containers, enough that a load decodes their states side by side.
struct ManyContainers : ::testing::Test {
    // Children alternate between texts at even numbers and maps at odd ones, 60 of each. With the
    // root map "m" that makes 120 / 2 + 1 = 61 maps, and the count must stay in step with the loop
    // in SetUp.
    static constexpr int kChildren = 120;
    // The child maps and the root map.
    static constexpr size_t kMaps = kChildren / 2 + 1;
    VornDoc source = peer_doc(A);
    Bytes blob;

    void SetUp() override {
        const MapHandler root = get_map(source, "m");
        for (int i = 0; i < kChildren; ++i) {
            const std::string key = "c" + std::to_string(i);
            const ContainerType kind = i % 2 == 0 ? ContainerType::Text : ContainerType::Map;
            const Handler child = *root.insert_container(key, Handler::new_detached(kind));
            if (const auto text = child.as_text()) {
                ASSERT_TRUE(text->insert(0, key, PosUnit::Unicode).has_value());
            } else {
                ASSERT_TRUE(child.as_map()->insert(key, VornValue::from_i64(i)).has_value());
            }
        }
        commit_with(source, CommitOptions{});
        blob = snapshot_of(source);
    }

    // The snapshot with a byte added after the state of the maps at `positions` (among the
    // maps' entries, in key order), which their headers do not show; the keys of those entries
    // in `damaged_keys`.
    Bytes with_states_lengthened(const std::vector<size_t>& positions,
                                 std::vector<kv::SharedBytes>& damaged_keys) const {
        const Bytes body(blob.begin() + kBlobHeaderLen, blob.end());
        const std::optional<Bytes> edited = blob_damage::with_entries_edited(
            body, blob_damage::Section::State, [&](std::vector<kv::KvPair>& entries) {
                // Pointers into `entries`, which hold as long as the vector keeps its size. The
                // loop below replaces values and adds or removes no entry.
                std::vector<kv::KvPair*> maps;
                for (kv::KvPair& entry : entries) {
                    // A key that does not read as a container id is passed over, as are the texts.
                    // What is left keeps the order of the entries, which is what `positions`
                    // counts in.
                    const auto id = ContainerID::from_bytes(entry.first.span());
                    if (id && id->container_type() == ContainerType::Map) maps.push_back(&entry);
                }
                // Makes sure that the positions worked out from kMaps mean what the cases say:
                // with another count, "last" would no longer be the last map.
                ASSERT_EQ(maps.size(), kMaps);
                for (const size_t at : positions) {
                    kv::KvPair& entry = *maps.at(at);
                    Bytes value(entry.second.span().begin(), entry.second.span().end());
                    value.push_back(0);
                    entry.second = kv::SharedBytes(std::move(value));
                    // Appended in the order of `positions` and not cleared first, so the caller
                    // passes an empty vector and finds the key of its first position at the front.
                    damaged_keys.push_back(entry.first);
                }
            });
        EXPECT_TRUE(edited.has_value());
        return edited ? wrap_body(EncodeMode::SnapshotBody, *edited) : Bytes();
    }
};

// A damaged state among many refuses the load wherever it lies, with the error its own decode
// gives, and the same error however often the load is tried.
TEST_F(ManyContainers, ADamagedStateAnywhereRefusesTheLoad) {
    constexpr size_t maps = kMaps;
    struct Case {
        const char* name;
        std::vector<size_t> positions;
    };
    // With 61 maps the middle is at 30 and the last at 60, and the case of several damages 3, 31
    // and 59, spread over the whole range.
    const std::vector<Case> cases = {
        {"first", {0}},
        {"middle", {maps / 2}},
        {"last", {maps - 1}},
        {"several", {3, maps / 2 + 1, maps - 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<kv::SharedBytes> damaged_keys;
        const Bytes damaged = with_states_lengthened(c.positions, damaged_keys);
        std::optional<VornError> first_error;
        for (int attempt = 0; attempt < 4; ++attempt) {
            const VornDoc doc = peer_doc(B);
            const auto result = import(doc, damaged);
            ASSERT_FALSE(result.has_value());
            EXPECT_TRUE(holds_nothing(doc));
            // The first attempt sets the error that the later ones have to repeat. With several
            // damaged states the test does not say whose error it must be, just that it is the
            // same one each time.
            if (!first_error) first_error = result.error();
            EXPECT_EQ(result.error(), *first_error);
        }
        // Just a single damaged entry has an error that can be foretold. With several, there would
        // be no telling here which one to decode for the comparison.
        if (c.positions.size() == 1) {
            // The damaged entry decoded alone fails the same way.
            const Bytes body(damaged.begin() + kBlobHeaderLen, damaged.end());
            kv::MemKvStore store;
            // The state section is itself an encoded key-value store, so it can be opened without
            // a document and the damaged entry fetched by the key that was noted down.
            ASSERT_TRUE(store.import_all(kv::SharedBytes(*read_fast_snapshot_body(body)->state)));
            const kv::SharedBytes entry = *store.get(damaged_keys.front().span());
            const ContainerID id = *ContainerID::from_bytes(damaged_keys.front().span());
            ContainerWrapper alone = *ContainerWrapper::new_from_bytes(entry);
            // The wrapper above is built without complaint, because the added byte lies behind the
            // state and the header does not show it. Decoding the state is the step that has to
            // fail. Slot 0 is passed whatever slot the load used, so the match relies on an error
            // that does not depend on the slot.
            const auto alone_result = decode_container_state(
                alone, ContainerIdx::from_type_and_slot(id.container_type(), 0),
                source->config.text_styles, 0);
            ASSERT_FALSE(alone_result.has_value());
            EXPECT_EQ(*first_error, alone_result.error());
        }
    }
    // The sound blob must still load, which ties the refusals above to the added bytes and not to
    // the number of containers.
    const VornDoc doc = peer_doc(B);
    ASSERT_TRUE(import(doc, blob).has_value());
    EXPECT_EQ(doc.get_deep_value(), source.get_deep_value());
}

}  // namespace
}  // namespace vorn
