#include "vorn/encoding/shallow_root.h"

#include <gtest/gtest.h>

#include "doc_import_test_support.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using doc_import_test::A;
using doc_import_test::B;
using doc_import_test::peer_doc;
using doc_import_test::updates_since;
using doc_import_test::vv_of;
using doc_test::single;
using richtext::PosUnit;

constexpr PeerID C = 33;

Frontiers start_of(const VornDoc& doc, const Frontiers& requested) {
    auto oplog = doc->op_log->lock();
    return shallow_start_of(*oplog, requested, oplog->vv());
}

void type(const VornDoc& doc, uint64_t pos, std::string_view text) {
    ASSERT_TRUE(get_text(doc, "t").insert(pos, text, PosUnit::Unicode).has_value());
    commit_with(doc, CommitOptions{});
}

void merge_into(const VornDoc& to, const VornDoc& from) {
    ASSERT_TRUE(import(to, updates_since(from, VersionVector())).has_value());
}

TEST(ShallowRoot, OneIdStaysUnlessItStartsAStyle) {
    VornDoc doc = peer_doc(A);
    type(doc, 0, "abcd");  // A0..A3
    ASSERT_TRUE(get_text(doc, "t")
                    .mark(1, 3, "bold", VornValue::from_bool(true), PosUnit::Unicode)
                    .has_value());
    commit_with(doc, CommitOptions{});  // StyleStart A4, StyleEnd A5
    EXPECT_EQ(start_of(doc, single(A, 2)), single(A, 2));
    EXPECT_EQ(start_of(doc, single(A, 4)), single(A, 5));
    EXPECT_EQ(start_of(doc, single(A, 5)), single(A, 5));
    EXPECT_EQ(start_of(doc, Frontiers()), Frontiers());
    // An ID the store lacks is passed on for the caller to refuse.
    EXPECT_EQ(start_of(doc, single(A, 40)), single(A, 40));
}

TEST(ShallowRoot, ConcurrentHeadsMeetAtTheirCommonAncestor) {
    VornDoc a = peer_doc(A);
    type(a, 0, "ab");  // A0, A1
    VornDoc b = peer_doc(B);
    VornDoc c = peer_doc(C);
    merge_into(b, a);
    merge_into(c, a);
    type(a, 2, "x");  // A2
    type(b, 0, "y");  // B0
    type(c, 1, "z");  // C0
    merge_into(a, b);
    EXPECT_EQ(start_of(a, a.oplog_frontiers()), single(A, 1));
    // Three heads: two are paired, the third waits for the next pass.
    merge_into(a, c);
    ASSERT_EQ(a.oplog_frontiers().size(), 3u);
    EXPECT_EQ(start_of(a, a.oplog_frontiers()), single(A, 1));
}

// Every kept op must be reachable from the start's state: an op the start does not see, even
// one merged later, moves the start back to their common ancestor.
TEST(ShallowRoot, OpsConcurrentWithTheStartMoveItBack) {
    VornDoc a = peer_doc(A);
    VornDoc b = peer_doc(B);
    type(a, 0, "a");  // A0
    merge_into(b, a);
    type(a, 1, "b");  // A1
    type(b, 0, "c");  // B0, concurrent with A1
    merge_into(a, b);
    EXPECT_EQ(start_of(a, single(A, 1)), single(A, 0));
    EXPECT_EQ(start_of(a, single(B, 0)), single(A, 0));
    type(a, 0, "d");  // A2 sees both
    EXPECT_EQ(start_of(a, single(A, 1)), single(A, 0));
    EXPECT_EQ(start_of(a, single(A, 2)), single(A, 2));
    // Only the ops up to the given version are kept.
    auto oplog = a->op_log->lock();
    const VersionVector up_to_a1 = *oplog->dag().frontiers_to_vv(single(A, 1));
    EXPECT_EQ(shallow_start_of(*oplog, single(A, 1), up_to_a1), single(A, 1));
}

// A peer that took a mark's start without its end and edited on it leaves that style open in
// the history of its edit: no stored state holds half a style, so the start goes back to the
// version the style's start was made on, and from there past what does not see it. The mark is
// made by the peer that typed the text, or as the first op of another peer.
TEST(ShallowRoot, AStartWhoseHistoryLeavesAStyleOpenGoesBackBeforeTheStyle) {
    for (const PeerID marker : {A, C}) {
        SCOPED_TRACE(marker);
        VornDoc a = peer_doc(A);
        type(a, 0, "abc");  // A0..A2
        VornDoc b = peer_doc(B);
        merge_into(b, a);
        VornDoc m = marker == A ? a : peer_doc(C);
        if (marker != A) merge_into(m, a);
        ASSERT_TRUE(get_text(m, "t")
                        .mark(0, 2, "bold", VornValue::from_bool(true), PosUnit::Unicode)
                        .has_value());
        commit_with(m, CommitOptions{});  // StyleStart and StyleEnd
        const Counter style_start = vv_of(m).get_or_zero(marker) - 2;
        ASSERT_TRUE(import(b, doc_import_test::updates_in(
                                  m, {IdSpan{marker, {style_start, style_start + 1}}}))
                        .has_value());
        type(b, 1, "x");  // B0, inside the style
        EXPECT_EQ(start_of(b, single(B, 0)), single(A, 2));
        type(b, 0, "y");  // B1
        EXPECT_EQ(start_of(b, single(B, 1)), single(A, 2));
    }
}

TEST(ShallowRoot, HeadsWithoutSharedHistoryStartAtTheBeginning) {
    VornDoc a = peer_doc(A);
    VornDoc b = peer_doc(B);
    type(a, 0, "a");
    type(b, 0, "b");
    merge_into(a, b);
    EXPECT_EQ(start_of(a, a.oplog_frontiers()), Frontiers());
}

// Two of three heads share nothing: the start is the beginning, not the third head, whose
// history holds neither of the others.
TEST(ShallowRoot, ThreeHeadsOfWhichTwoShareNothingStartAtTheBeginning) {
    VornDoc a = peer_doc(A);
    VornDoc b = peer_doc(B);
    VornDoc c = peer_doc(C);
    type(a, 0, "a");
    type(b, 0, "b");
    type(c, 0, "c");
    merge_into(a, b);
    merge_into(a, c);
    ASSERT_EQ(a.oplog_frontiers().size(), 3u);
    EXPECT_EQ(start_of(a, a.oplog_frontiers()), Frontiers());
}

TEST(ShallowRoot, ATrimmedHistoryNeverStartsBeforeItsRoot) {
    VornDoc doc = peer_doc(A);
    doc_test::four_commits_then_shallow_start(doc);  // kept from A2 on
    struct Case {
        const char* name;
        Frontiers requested;
        Frontiers start;
    };
    const Case cases[] = {
        {"empty", Frontiers(), single(A, 2)},
        {"before the root", single(A, 0), single(A, 2)},
        {"the root", single(A, 2), single(A, 2)},
        {"after the root", single(A, 3), single(A, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(start_of(doc, c.requested), c.start);
        auto oplog = doc->op_log->lock();
        EXPECT_EQ(clamp_to_shallow_root(oplog->dag(), c.requested), c.start);
    }
}

TEST(ShallowRoot, ClampPassesEverythingOnAWholeHistory) {
    VornDoc doc = peer_doc(A);
    type(doc, 0, "ab");
    auto oplog = doc->op_log->lock();
    EXPECT_EQ(clamp_to_shallow_root(oplog->dag(), Frontiers()), Frontiers());
    EXPECT_EQ(clamp_to_shallow_root(oplog->dag(), single(B, 9)), single(B, 9));
}

}  // namespace
}  // namespace vorn
