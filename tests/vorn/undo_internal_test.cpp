// The document's revert of a span of its own ops, called directly: carried past later local
// and remote edits, cut where the span depends on another peer, refused for a span the op log
// does not hold, and committed with the undo origin.
#include "vorn/undo/undo_internal.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "undo_test_support.h"
#include "vorn/doc/doc_subscriptions.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace undo_test;

void type_at(const VornDoc& doc, uint64_t pos, std::string_view s) {
    ASSERT_TRUE(get_text(doc, "t").insert(pos, s, PosUnit::Unicode).has_value());
    commit_with(doc, CommitOptions{});
}

Result<void, VornError> revert(const VornDoc& doc, Counter start, Counter end) {
    ContainerRemap replaced;
    Result<PendingUndoCommit, VornError> pending =
        undo_internal(doc, IdSpan{A, CounterSpan{start, end}}, replaced, nullptr, {});
    if (!pending) return std::unexpected(pending.error());
    pending->release();
    return {};
}

TEST(UndoInternal, RevertsASpanPastEverythingAfterIt) {
    struct Case {
        const char* name;
        Counter start;
        Counter end;
        std::string expected;
    };
    // A types "ab" (0..2), B's "X" comes in, A types "cd" after it (2..4), then "ef" (4..6).
    const Case cases[] = {
        {"the newest commit", 4, 6, "abXcd"},
        {"an older commit, later ones kept", 0, 2, "Xcdef"},
        {"a span across the other peer's change", 0, 4, "Xef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VornDoc doc = peer_doc(A);
        const VornDoc other = peer_doc(B);
        type_at(doc, 0, "ab");
        sync(doc, other);
        type_at(other, 2, "X");
        sync(other, doc);
        type_at(doc, 3, "cd");
        type_at(doc, 5, "ef");
        ASSERT_EQ(text_of(doc), "abXcdef");
        ASSERT_TRUE(revert(doc, c.start, c.end).has_value());
        EXPECT_EQ(text_of(doc), c.expected);
    }
}

TEST(UndoInternal, ASpanTheOpLogDoesNotHoldIsRefusedAndEditingGoesOn) {
    const VornDoc doc = peer_doc(A);
    type_at(doc, 0, "ab");
    ASSERT_TRUE(get_text(doc, "t").insert(2, "c", PosUnit::Unicode).has_value());  // pending
    const auto refused = revert(doc, 0, 10);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), VornError(VornError::UndoInvalidIdSpan{ID{A, 9}}));
    EXPECT_EQ(refused.error().message(), "The given ID (9@11) is not contained by the doc");
    // The pending edit was committed and a new transaction is open.
    EXPECT_EQ(counter_end(doc, A), 3);
    type_at(doc, 3, "d");
    EXPECT_EQ(text_of(doc), "abcd");
}

TEST(UndoInternal, TheCommitCarriesTheUndoOriginUnlessItHasOne) {
    const VornDoc doc = peer_doc(A);
    std::vector<std::string> origins;
    const Subscription sub = subscribe_document_events(
        doc, [&](const event::DocEvent& e) { origins.emplace_back(e.origin); });
    type_at(doc, 0, "abc");
    ASSERT_TRUE(revert(doc, 2, 3).has_value());
    ContainerRemap replaced;
    auto pending = undo_internal(doc, IdSpan{A, CounterSpan{1, 2}}, replaced, nullptr, {});
    ASSERT_TRUE(pending.has_value());
    doc.set_txn_options(set_commit_origin(CommitOptions{}, "mine"));
    pending->release();
    EXPECT_EQ(origins, (std::vector<std::string>{"", "undo", "mine"}));
    EXPECT_EQ(text_of(doc), "a");
}

}  // namespace
}  // namespace vorn
