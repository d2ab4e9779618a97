// A text's copy moved through its history against the reference: a whole copy of the document
// checked out at the same versions, whose event tells what the move did to the text.
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "doc_test_support.h"
#include "vorn/doc/checkout.h"
#include "vorn/doc/doc_event.h"
#include "vorn/doc/doc_subscriptions.h"
#include "vorn/doc/doc_versions.h"
#include "vorn/doc/export.h"
#include "vorn/doc/import.h"
#include "vorn/doc/text_past.h"

namespace vorn {
namespace {

using doc_test::auto_doc;
using doc_test::commit;
using Unit = TextHandler::PosUnit;

// Builds one document whose text was edited by two peers, then moves a `TextPast` copy between the
// recorded versions and compares it with a fork of the whole document. `TwoWriters` supplies the
// history and the versions, `sync` carries edits from one document to the other, and
// `by_whole_copy` gives the expected ids and delta. The remaining tests check that moving the copy
// leaves the document alone, and that an uncommitted edit or an unknown version is refused.
void sync(const VornDoc& from, const VornDoc& to) {
    const Result<Bytes, VornEncodeError> bytes =
        export_(from, ExportMode::updates(to.oplog_vv()));
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(import(to, *bytes));
}

// Two writers edit one text, apart and in step, with styles and deletions; `a` ends holding
// both histories. The versions of `a` along the way, some of them concurrent with `b`'s edits.
struct TwoWriters {
    VornDoc a = auto_doc();
    VornDoc b = auto_doc();
    std::vector<VersionVector> versions;

    TwoWriters() {
        (void)a.set_peer_id(1);
        (void)b.set_peer_id(2);
        const TextHandler ta = get_text(a, "t");
        const TextHandler tb = get_text(b, "t");
        const auto keep = [&] {
            // The commit comes first so that the version read next covers the edit just made.
            commit(a);
            versions.push_back(a.oplog_vv());
        };
        EXPECT_TRUE(ta.insert(0, "the quick brown fox", Unit::Unicode));
        keep();
        sync(a, b);
        // Apart: `a` cuts the tail away while `b` types into it and styles across the cut.
        EXPECT_TRUE(ta.delete_(9, 10, Unit::Unicode));
        keep();
        EXPECT_TRUE(tb.insert(15, " red", Unit::Unicode));
        // Positions 4 to 13 straddle position 9, where `a` made its cut, so after the merge part
        // of the styled range is deleted text.
        EXPECT_TRUE(tb.mark(4, 13, "bold", VornValue::from_bool(true), Unit::Unicode));
        commit(b);
        EXPECT_TRUE(ta.insert(0, "so ", Unit::Unicode));
        keep();
        sync(b, a);
        // The import brings in edits that `b` has committed and `a` has nothing of its own
        // pending, so the version is read without a commit. The merged text is "so the quick red":
        // " red" survives because `a` never saw it to delete it.
        versions.push_back(a.oplog_vv());
        sync(a, b);
        // In step, then apart again.
        EXPECT_TRUE(tb.delete_(0, 3, Unit::Unicode));
        commit(b);
        sync(b, a);
        versions.push_back(a.oplog_vv());
        EXPECT_TRUE(ta.mark(0, 5, "italic", VornValue::from_bool(true), Unit::Unicode));
        keep();
        EXPECT_TRUE(tb.insert(2, "é!", Unit::Unicode));
        commit(b);
        sync(b, a);
        versions.push_back(a.oplog_vv());
    }
};

struct TextAt {
    std::vector<ID> before;
    std::vector<TextDelta> delta;
    std::vector<ID> after;
};

TextAt by_whole_copy(const VornDoc& doc, const ContainerID& text, const VersionVector& from,
                     const VersionVector& to) {
    // Peer 99 is neither writer's id, and the checkouts below move this fork instead of `doc`.
    VornDoc fork = *fork_by_export(doc, 99);
    const auto ids = [&] {
        const TextHandler handler = get_text(fork, text);
        return handler.ids_in(0, handler.len());
    };
    TextAt out;
    EXPECT_TRUE(checkout_and_emit(fork, fork.vv_to_frontiers(from)));
    out.before = ids();
    // Subscribing after the first checkout keeps that move's event out of `delta`, which must
    // describe the step from `from` to `to` alone.
    const Subscription listening =
        subscribe_container(fork, text, [&](const event::DocEvent& event) {
            for (const auto& diff : event.container_diffs) {
                if (const auto* delta = std::get_if<std::vector<TextDelta>>(&diff.diff))
                    out.delta.insert(out.delta.end(), delta->begin(), delta->end());
            }
        });
    EXPECT_TRUE(checkout_and_emit(fork, fork.vv_to_frontiers(to)));
    out.after = ids();
    return out;
}

TEST(TextPast, MovesThroughTheHistoryAsAWholeCopyChecksItOut) {
    const TwoWriters writers;
    const ContainerID text = get_text(writers.a, "t").id();
    const std::vector<VersionVector>& versions = writers.versions;
    for (size_t i = 0; i < versions.size(); ++i) {
        // Each ordered pair is tried, so moves go forwards, backwards, between concurrent versions
        // and, when `i` equals `j`, nowhere.
        for (size_t j = 0; j < versions.size(); ++j) {
            SCOPED_TRACE(fmt::format("from version {} to {}", i, j));
            // A new copy for each pair keeps an error in one move from carrying over into the next
            // pair.
            Result<TextPast, VornError> copy = TextPast::of(writers.a, text);
            ASSERT_TRUE(copy);
            TextAt past;
            ASSERT_TRUE(copy->move_to(writers.a, versions[i]));
            past.before = copy->ids();
            past.delta = *copy->move_to(writers.a, versions[j]);
            past.after = copy->ids();
            const TextAt whole = by_whole_copy(writers.a, text, versions[i], versions[j]);
            EXPECT_EQ(past.before, whole.before);
            EXPECT_EQ(past.delta, whole.delta);
            EXPECT_EQ(past.after, whole.after);
            EXPECT_EQ(copy->version(), versions[j]);
        }
    }
}

TEST(TextPast, TheDocumentStaysWhereItStands) {
    const TwoWriters writers;
    const TextHandler text = get_text(writers.a, "t");
    const VornValue shown = text.get_value();
    Result<TextPast, VornError> copy = TextPast::of(writers.a, text.id());
    ASSERT_TRUE(copy);
    // The first version holds just the first insert, so the copy has to undo every later edit
    // while the document keeps showing the merged text.
    ASSERT_TRUE(copy->move_to(writers.a, writers.versions.front()));
    EXPECT_EQ(text.get_value(), shown);
    EXPECT_FALSE(writers.a.is_detached());
}

TEST(TextPast, ATextTheOpenTransactionChangedIsRefused) {
    const VornDoc doc = auto_doc();
    const TextHandler text = get_text(doc, "t");
    ASSERT_TRUE(text.insert(0, "ab", Unit::Unicode));
    commit(doc);
    // Left uncommitted on purpose: the same call that fails here succeeds after the commit below.
    ASSERT_TRUE(text.insert(1, "x", Unit::Unicode));
    const Result<TextPast, VornError> copy = TextPast::of(doc, text.id());
    ASSERT_FALSE(copy);
    EXPECT_NE(copy.error().get<VornError::TransactionError>(), nullptr);
    commit(doc);
    EXPECT_TRUE(TextPast::of(doc, text.id()));
}

TEST(TextPast, AVersionTheOpLogDoesNotHoldIsRefused) {
    const TwoWriters writers;
    Result<TextPast, VornError> copy = TextPast::of(writers.a, get_text(writers.a, "t").id());
    ASSERT_TRUE(copy);
    VersionVector unknown = writers.a.oplog_vv();
    // Peers 1 and 2 wrote everything, so a version that counts three ops of peer 7 names ops the
    // document lacks.
    unknown.set(7, 3);
    EXPECT_FALSE(copy->move_to(writers.a, unknown));
    // The refused move leaves the copy at the version it started from, which is the document's
    // latest.
    EXPECT_EQ(copy->version(), writers.a.oplog_vv());
}

}  // namespace
}  // namespace vorn
