/*
 * Checks where a session's caret goes when it stands in a take that is out of view. The tests
 * build small documents by node id, put the caret into an unshown take, change the document
 * through the session, its peer or a remote peer, and compare the caret and the document's shape.
 * Some drive the two halves by hand: anchors are taken while the choice point still exists, the
 * peer is edited, the projection is refreshed, and the caret is restored from the anchors. The
 * last two tests cover the position queries: where a choice point's shown text ends, and which
 * text comes first in view.
 */
#include <gtest/gtest.h>

#include "doc_builders.h"
#include "doc_shape.h"
#include "penloft/core/model/tree_queries.h"
#include "penloft/core/session/session.h"
#include "session_edit_support.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

// "ab " then a choice point showing "one" and hiding "three", then " cd".
Document hidden_take() {
    // The configuration is left out, so the first take, id 5, is the one in use. The projected
    // text is "ab one cd", and any caret in id 6 is out of view.
    return document(
        seq(1, {text(3, "ab "), alt(4, {text(5, "one"), text(6, "three")}), text(8, " cd")}));
}

// Reads each anchor against the peer as it is now, keeping the entry's order, since that order is
// what the tests compare. An anchor that does not resolve fails the test but still fills its slot
// with a default position, so later anchors keep their places.
std::vector<CaretPosition> resolved(Session& session, const UnshownAnchors::Entry& entry) {
    std::vector<CaretPosition> out;
    for (const NodeCursor& cursor : entry.anchors) {
        const auto at = session.peer().cursor_position(cursor);
        EXPECT_TRUE(at);
        out.push_back(at.value_or(CaretPosition{}));
    }
    return out;
}

TEST(SessionUnshown, AnchorsAreTakenOnlyForACaretOutOfView) {
    Session session = Session::from_document(hidden_take());
    session.set_cursor(id(5), 1);
    EXPECT_FALSE(session.anchor_unshown_caret(*session.projection()));

    session.set_cursor(id(6), 2);
    const auto anchors = session.anchor_unshown_caret(*session.projection());
    ASSERT_TRUE(anchors);
    EXPECT_EQ(anchors->enclosing, std::vector{id(4)});
    ASSERT_EQ(anchors->entries.size(), 1u);
    EXPECT_EQ(anchors->entries[0].alt, id(4));
    // The choice point's place in the projected text: the three characters of "ab " come before
    // it.
    EXPECT_EQ(anchors->entries[0].start, 3u);
    // Adjacent before, each take's first text, adjacent after.
    EXPECT_EQ(resolved(session, anchors->entries[0]),
              (std::vector<CaretPosition>{{id(3), 3}, {id(5), 0}, {id(6), 0}, {id(8), 0}}));
}

TEST(SessionUnshown, NeighboursApartFromTheChoicePointComeLast) {
    // Paragraph markers stand on both sides of the choice point, so neither "ab" nor "cd" touches
    // it. Both takes therefore come ahead of them in the expected order, unlike in the test above.
    Session session = Session::from_document(
        document(seq(1, {text(3, "ab"), para(2), alt(4, {text(5, "one"), text(6, "three")}),
                         para(7), text(8, "cd")})));
    session.set_cursor(id(6), 2);
    const auto anchors = session.anchor_unshown_caret(*session.projection());
    ASSERT_TRUE(anchors);
    ASSERT_EQ(anchors->entries.size(), 1u);
    EXPECT_EQ(resolved(session, anchors->entries[0]),
              (std::vector<CaretPosition>{{id(5), 0}, {id(6), 0}, {id(3), 2}, {id(8), 0}}));
}

TEST(SessionUnshown, SelectingTheCaretsTakeKeepsTheCaret) {
    Session session = Session::from_document(hidden_take());
    session.set_cursor(id(6), 4);
    ASSERT_TRUE(session.select_take(id(4), id(6)));
    EXPECT_EQ(session.caret(), (CaretPosition{id(6), 4}));
    EXPECT_FALSE(session.hidden_caret_alt());
    // From in view, the caret keeps its projected position.
    ASSERT_TRUE(session.select_take(id(4), id(5)));
    // The caret was at 3 + 4 = 7 while "three" showed. With "one" back in use the text is "ab one
    // cd", where "one" ends at 6, so 7 falls one character into " cd".
    EXPECT_EQ(session.caret(), (CaretPosition{id(8), 1}));
}

TEST(SessionUnshown, DeletingTheCaretsTakeEndsItAtTheChoicePointsText) {
    Session session = Session::from_document(
        document(seq(1, {text(3, "ab "), alt(4, {text(5, "one"), text(6, "three"), text(7, "xy")}),
                         text(8, " cd")})));
    session.set_cursor(id(6), 4);
    ASSERT_TRUE(session.delete_take(id(4), id(6)));
    // With "xy" left beside "one", the choice point survives, so the caret goes to the end of its
    // shown text and not to an anchor before it.
    EXPECT_EQ(session.caret(), (CaretPosition{id(5), 3}));

    // A choice point left with one take dissolves: the text before it is the first anchor.
    Session two = Session::from_document(hidden_take());
    two.set_cursor(id(6), 4);
    ASSERT_TRUE(two.delete_take(id(4), id(6)));
    EXPECT_EQ(shape(two.document()), R"(seq[ "ab " "one" " cd" ])");
    EXPECT_EQ(two.caret(), (CaretPosition{id(3), 3}));
}

TEST(SessionUnshown, CollapsingAroundAnUnshownCaret) {
    // The caret's own choice point goes: the end of the text that stood before it.
    Session session = Session::from_document(hidden_take());
    session.set_cursor(id(6), 4);
    ASSERT_TRUE(session.collapse());
    EXPECT_EQ(shape(session.document()), R"(seq[ "ab " "one" " cd" ])");
    EXPECT_EQ(session.caret(), (CaretPosition{id(3), 3}));
    ASSERT_TRUE(session.undo());
    // The undo must leave the session's own document equal to what the peer reads, not just the
    // same in shape.
    EXPECT_TRUE(session.document() == *session.peer().document());
    EXPECT_EQ(shape(session.document()), shape(hidden_take()));
}

TEST(SessionUnshown, AVanishedChoicePointLeavesTheCaretAtTheFirstAnchorInView) {
    struct Case {
        const char* name;
        std::vector<uint64_t> deleted;
        CaretPosition expected;
    };
    // The anchors run id 3, id 5, id 6, id 8. Deleting node 4 takes both takes with it, so the
    // caret lands on id 3 while that text lives, and on id 8 once it is gone too.
    const std::vector<Case> cases = {
        {"the choice point", {4}, {id(3), 3}},
        {"with the text before it", {3, 4}, {id(8), 0}},
        {"everything but the start", {4, 8}, {id(3), 3}},
    };
    for (const Case& c : cases) {
        Session session = Session::from_document(hidden_take());
        session.set_cursor(id(6), 2);
        // The anchors have to be taken before the deletion, while the caret's text and its choice
        // point still exist.
        const auto anchors = session.anchor_unshown_caret(*session.projection());
        ASSERT_TRUE(anchors);
        for (const uint64_t node : c.deleted)
            ASSERT_TRUE(session.peer().delete_node(id(node)));
        // The deletions went straight to the peer, behind the session's back, so the projection
        // has to be refreshed before the caret is restored against it.
        session.refresh_projection();
        EXPECT_EQ(session.restore_unshown_caret(*anchors, *session.projection()), c.expected)
            << c.name;
    }
}

TEST(SessionUnshown, ANestedCaretFallsBackToTheOuterChoicePoint) {
    const Document nested = document(
        seq(1, {text(3, "ab "),
                alt(4, {text(5, "one"),
                        seq(9, {text(13, "x "), alt(10, {text(11, "p"), text(12, "q")})})}),
                text(8, " cd")}));
    Session session = Session::from_document(nested);
    session.set_cursor(id(12), 1);
    const auto anchors = session.anchor_unshown_caret(*session.projection());
    ASSERT_TRUE(anchors);
    // The enclosing choice points are listed from the outermost in. Only id 4 gets an entry, as id
    // 10 lies inside a take that is itself out of view.
    EXPECT_EQ(anchors->enclosing, (std::vector{id(4), id(10)}));
    ASSERT_EQ(anchors->entries.size(), 1u);
    EXPECT_EQ(anchors->entries[0].alt, id(4));
    // The inner take is chosen, out of view, then its choice point goes.
    ASSERT_TRUE(session.select_take(id(10), id(12)));
    EXPECT_EQ(session.caret(), (CaretPosition{id(12), 1}));
    ASSERT_TRUE(session.peer().delete_node(id(10)));
    session.refresh_projection();
    // The anchors taken at the start still serve: id 10 is gone but id 4 remains, so the caret
    // goes to the end of its shown text, offset 3 in "one".
    EXPECT_EQ(session.restore_unshown_caret(*anchors, *session.projection()),
              (CaretPosition{id(5), 3}));
}

TEST(SessionUnshown, UndoKeepsACaretTypingInAnUnshownTake) {
    Session session = Session::from_document(hidden_take());
    session.set_cursor(id(6), 5);
    ASSERT_TRUE(session.replace_selection("!"));
    EXPECT_EQ(shape(session.document()), R"(seq[ "ab " alt{"one" "three!"} " cd" ])");
    ASSERT_TRUE(session.undo());
    EXPECT_EQ(shape(session.document()), shape(hidden_take()));
    EXPECT_EQ(session.caret(), (CaretPosition{id(6), 5}));
    ASSERT_TRUE(session.redo());
    // The caret goes back to 5, the end of "three", on undo, and to 6, past the "!", on redo,
    // though the take stays out of view throughout.
    EXPECT_EQ(session.caret(), (CaretPosition{id(6), 6}));
}

TEST(SessionUnshown, UndoingTheForkOfAnUnshownCaretsChoicePoint) {
    Session session = Session::from_document(document(seq(1, {text(2, "hello big world")})));
    session.set_cursor(id(2), 7);
    ASSERT_TRUE(session.fork());
    const auto at = session.alt_at_caret();
    ASSERT_TRUE(at);
    // After the fork the first take is not the one in use, as the next assertion confirms, so this
    // moves the caret out of view.
    session.set_cursor(at->takes[0], 1);
    ASSERT_TRUE(session.hidden_caret_alt());
    ASSERT_TRUE(session.undo());
    EXPECT_EQ(shape(session.document()), R"(seq[ "hello big world" ])");
    // The caret the fork's step carried still fits its text.
    EXPECT_EQ(session.caret(), (CaretPosition{id(2), 7}));
}

TEST(SessionUnshown, ARemoteEditThatDropsTheCaretsChoicePoint) {
    Session session = Session::from_document(hidden_take());
    session.set_cursor(id(6), 2);
    Remote remote(session);
    ASSERT_TRUE(remote.peer.delete_node(id(4)));
    ASSERT_TRUE(session.apply_remote(remote.updates(), std::nullopt));
    EXPECT_EQ(shape(session.document()), R"(seq[ "ab " " cd" ])");
    EXPECT_EQ(session.caret(), (CaretPosition{id(3), 3}));

    // A remote edit elsewhere leaves an unshown caret where it is.
    Session other = Session::from_document(hidden_take());
    other.set_cursor(id(6), 2);
    Remote writer(other);
    // The insertion is in the text after the choice point, so it touches neither the caret's text
    // nor the takes.
    ASSERT_TRUE(writer.peer.insert_text(id(8), 0, "!"));
    ASSERT_TRUE(other.apply_remote(writer.updates(), std::nullopt));
    EXPECT_EQ(other.caret(), (CaretPosition{id(6), 2}));
}

TEST(SessionUnshown, WhereAChoicePointsShownTextEnds) {
    Session session = Session::from_document(
        document(seq(1, {text(3, "ab"), alt(4, {seq(7, {}), text(6, "z")}), text(8, "cd"),
                         alt(9, {text(10, "xyz"), seq(11, {alt(12, {text(13, "q")})})})})));
    EXPECT_EQ(session.alt_end(id(4)), 2u);  // an empty take in use: its own end
    // "ab" and "cd" make 4, the empty take adds nothing, and "xyz" brings the end to 7.
    EXPECT_EQ(session.alt_end(id(9)), 7u);
    EXPECT_EQ(session.alt_end(id(12)), std::nullopt);  // inside an unshown take
    EXPECT_EQ(session.alt_end(id(99)), std::nullopt);
}

TEST(SessionUnshown, TheFirstTextInView) {
    const Document doc =
        document(seq(1, {marker(2, MarkerKind::para()),
                         alt(3, {seq(4, {}), seq(5, {alt(6, {text(7, "a"), text(8, "b")})})}),
                         text(9, "c")}),
                 {{3, 5}, {6, 8}});
    // The configuration picks id 5 in the outer choice point and id 8 in the inner one. With an
    // empty configuration the first takes are in use: id 4 holds no text, so the search goes on
    // past the choice point to id 9.
    EXPECT_EQ(first_text_in_view(doc.root, doc.configuration), id(8));
    EXPECT_EQ(first_text_in_view(doc.root, {}), id(9));
    EXPECT_EQ(first_text_in_view(*find_node(doc.root, id(2)), {}), std::nullopt);
}

}  // namespace
}  // namespace penloft::core
