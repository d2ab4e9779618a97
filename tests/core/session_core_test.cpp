/*
 * Exercises the state a session keeps around its document: the caret and selection, the cached
 * projection with its revision count, node paths, undo steps, and opening from bytes. Several
 * tests edit the peer directly and then call refresh_projection, since the session's cached view
 * has to be renewed after such an edit. Positions count along the shown text, where a paragraph
 * marker takes two places, and a caret is a text node with an offset into it.
 */
#include <gtest/gtest.h>

#include "doc_builders.h"
#include "doc_shape.h"
#include "penloft/core/session/session.h"
#include "vorn/doc/export.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;


// The paragraph marker comes first but cannot hold a caret, so the start of the document is offset
// 0 of the text after it.
TEST(SessionCore, AFreshSessionStandsAtTheStartOfItsDocument) {
    const Session session = Session::from_document(document(seq(1, {para(2), text(3, "abc")})));
    EXPECT_EQ(session.caret(), (CaretPosition{id(3), 0}));
    EXPECT_TRUE(session.caret_forward());
    EXPECT_FALSE(session.selection());
    EXPECT_EQ(session.revision(), 0u);
    EXPECT_FALSE(session.last_kind());
}

TEST(SessionCore, TheProjectionIsBuiltOncePerChange) {
    Session session = Session::from_document(document(seq(1, {text(2, "abc")})));
    // Keeping this pointer does two jobs. Its address cannot be reused while it is held, so the
    // inequality after the refresh really means a new projection, and its length can still be read
    // after the session has moved on.
    const auto first = session.projection();
    EXPECT_EQ(session.projection(), first);
    EXPECT_EQ(session.projection_builds(), 1u);
    session.refresh_projection();
    EXPECT_NE(session.projection(), first);
    // A refresh counts as a change and raises the revision by one, while the repeated reads before
    // it did not.
    EXPECT_EQ(session.revision(), 1u);
    EXPECT_EQ(first->len, 3u);
}

TEST(SessionCore, AnOpenedDocumentKeepsTheProjectionItsCaretWasPlacedIn) {
    const Session session = Session::from_document(document(seq(1, {text(2, "abc")})));
    // Placing the first caret already needed a projection, so one build is counted before anyone
    // asks, and the later read reuses it.
    EXPECT_EQ(session.projection_builds(), 1u);
    EXPECT_EQ(session.projection()->len, 3u);
    EXPECT_EQ(session.projection_builds(), 1u);
}

TEST(SessionCore, WorkAlongsideThePeerSeesTheDocumentAndProjectionTheSessionKeeps) {
    Document stray_marks = document(seq(1, {text(2, "abc")}));
    // Marks of a node the tree lacks: the session reads its document back without them.
    stray_marks.marks[id(9)] = {{0, 1, Mark::Strong}};
    // The seen flag says whether the callback is expected to run. It is skipped for a document
    // with a choice point and for one whose marks name a node outside the tree.
    struct Case {
        const char* name;
        Document given;
        bool seen;
    };
    const Case cases[] = {
        {"paragraphs", document(seq(1, {text(2, "ab"), para(3), text(4, "cd")})), true},
        {"a choice point", document(seq(1, {alt(2, {text(3, "x"), text(4, "y")})}), {{2, 4}}),
         false},
        {"stray marks", stray_marks, false},
    };
    for (const Case& c : cases) {
        std::optional<Document> seen;
        std::optional<uint64_t> seen_len;
        const Session session =
            Session::from_document(c.given, [&](const Document& document, const Projection& projection) {
                // Copies what it is handed, so that it can be compared with the session's own
                // state once from_document has returned.
                seen = document;
                seen_len = projection.len;
            });
        EXPECT_EQ(seen.has_value(), c.seen) << c.name;
        if (!seen) continue;
        EXPECT_EQ(*seen, session.document()) << c.name;
        EXPECT_EQ(seen_len, session.projection()->len) << c.name;
        // The callback and the session share one projection, so running the callback costs no
        // second build.
        EXPECT_EQ(session.projection_builds(), 1u) << c.name;
    }
}

// A path lists child indexes from the root down, so the root's own path is empty. Node 6 is
// reached through child 1 (choice point 3), take 0 (sequence 4), child 0 (choice point 5) and take
// 0, which gives 1, 0, 0, 0. An unknown id gives no path.
TEST(SessionCore, NodePathsAndEnclosingChoicePoints) {
    Session session = Session::from_document(document(
        seq(1, {text(2, "a"), alt(3, {seq(4, {alt(5, {text(6, "x")})}), text(7, "y")})})));
    EXPECT_EQ(session.node_path(id(1)), std::vector<size_t>{});
    EXPECT_EQ(session.node_path(id(6)), (std::vector<size_t>{1, 0, 0, 0}));
    // Asked a second time because a repeated lookup must give the same answer as the first.
    EXPECT_EQ(session.node_path(id(6)), (std::vector<size_t>{1, 0, 0, 0}));
    EXPECT_FALSE(session.node_path(id(99)));
    // Enclosing choice points come outermost first, and a choice point does not count as enclosing
    // itself.
    EXPECT_EQ(session.enclosing_alts(id(6)), (std::vector<Ulid>{id(3), id(5)}));
    EXPECT_EQ(session.enclosing_alts(id(5)), (std::vector<Ulid>{id(3)}));
    EXPECT_TRUE(session.enclosing_alts(id(99)).empty());
    auto alts = session.alt_ids();
    // Sorted before comparing, so the test does not depend on the order in which the ids are
    // returned.
    std::sort(alts.begin(), alts.end());
    EXPECT_EQ(alts, (std::vector<Ulid>{id(3), id(5)}));

    // Moves choice point 3 in front of text 2, directly on the peer. After the refresh the first
    // index of the path to node 6 drops from 1 to 0, so a path remembered from before the move
    // would be wrong.
    ASSERT_TRUE(session.peer().move_siblings(id(3), id(3), id(2)));
    session.refresh_projection();
    EXPECT_EQ(session.node_path(id(6)), (std::vector<size_t>{0, 0, 0, 0}));
}

TEST(SessionCore, KeystrokesOfOneKindFoldIntoOneStep) {
    struct Case {
        std::vector<StepKind> kinds;
        size_t steps;
    };
    using K = StepKind;
    // Neighbouring commits of the same typing or deleting kind share a step, and a different kind
    // in between breaks the run: typing, backspacing, typing makes three. Mark commits stay
    // separate even side by side.
    const Case cases[] = {
        {{K::Typing, K::Typing, K::Typing}, 1},
        {{K::Typing, K::Backspacing, K::Typing}, 3},
        {{K::Mark, K::Mark}, 2},
        {{K::Deleting, K::Deleting, K::Backspacing, K::Backspacing}, 2},
    };
    for (const Case& c : cases) {
        Session session = Session::from_document(document(seq(1, {text(2, "")})));
        // Commits without any edit, so the number of steps depends on the kinds alone.
        for (const StepKind kind : c.kinds) session.commit(kind);
        EXPECT_EQ(session.pending_steps().size(), c.steps);
        EXPECT_EQ(session.last_kind(), c.kinds.back());
    }
}

TEST(SessionCore, OneUndoTakesBackATypedRunAndPutsTheCaretBeforeIt) {
    Session session = Session::from_document(document(seq(1, {text(2, "xy")})));
    session.set_cursor(id(2), 1);
    EXPECT_FALSE(session.can_undo());
    for (const char* c : {"a", "b", "c"}) {
        // The commit comes before the edit, so the step can record the state and caret that undo
        // must return to.
        session.commit(StepKind::Typing);
        const CaretPosition at = *session.caret();
        // The caret is not moved after an insertion, so each letter goes in at offset 1 in front
        // of the one before: "xay", "xbay", "xcbay".
        ASSERT_TRUE(session.peer().insert_text(at.node, at.offset, c));
        session.refresh_projection();
    }
    EXPECT_EQ(session.pending_steps().size(), 1u);
    EXPECT_EQ(shape(session.document()), R"(seq[ "xcbay" ])");
    // Moves the caret away from the edit so the next checks can tell the two remembered places
    // apart: undo goes back to offset 1, where the run began, and redo to offset 0, where the
    // caret stood just before the undo.
    session.place_caret(0, true);
    EXPECT_TRUE(session.can_undo());
    ASSERT_TRUE(session.undo());
    EXPECT_FALSE(session.can_undo());
    EXPECT_EQ(shape(session.document()), R"(seq[ "xy" ])");
    EXPECT_EQ(session.caret(), (CaretPosition{id(2), 1}));
    // Undo clears the last kind, so typing after it does not join the step from before.
    EXPECT_FALSE(session.last_kind());
    ASSERT_TRUE(session.redo());
    EXPECT_EQ(shape(session.document()), R"(seq[ "xcbay" ])");
    EXPECT_EQ(session.caret(), (CaretPosition{id(2), 0}));
    EXPECT_FALSE(session.redo());
}

TEST(SessionCore, UndoWithNothingToUndoChangesNothing) {
    Session session = Session::from_document(document(seq(1, {text(2, "xy")})));
    EXPECT_FALSE(session.undo());
    EXPECT_EQ(session.revision(), 0u);
    // A failed undo leaves the revision alone but still records one step of kind Undone, so the
    // list of pending steps is not empty.
    ASSERT_EQ(session.pending_steps().size(), 1u);
    EXPECT_EQ(session.pending_steps()[0].kind, StepKind::Undone);
}

// The shown length is 6, with "ab" at 0..2, the marker at 2..4 and "cd" at 4..6. Position 100 is
// pulled back to 6, the end of "cd". Position 3 is inside the marker, so the direction decides:
// forward lands at the start of "cd", backward at the end of "ab".
TEST(SessionCore, PlacingTheCaretClampsAndEndsMerging) {
    Session session = Session::from_document(document(seq(1, {text(2, "ab"), para(3), text(4, "cd")})));
    session.commit(StepKind::Typing);
    session.place_caret(100, true);
    EXPECT_EQ(session.caret(), (CaretPosition{id(4), 2}));
    // Placing the caret forgets the last kind, so later typing starts a step of its own.
    EXPECT_FALSE(session.last_kind());
    session.place_caret(3, true);
    EXPECT_EQ(session.caret(), (CaretPosition{id(4), 0}));
    session.place_caret(3, false);
    EXPECT_EQ(session.caret(), (CaretPosition{id(2), 2}));
    // Unlike place_caret, set_cursor takes the node and offset as given, even for a node the
    // document does not have.
    session.set_cursor(id(77), 5);
    EXPECT_EQ(session.caret(), (CaretPosition{id(77), 5}));
}

TEST(SessionCore, SelectionsReadTheSameBothWaysAndSkipMarkers) {
    Session session = Session::from_document(document(seq(1, {text(2, "abc"), para(3), text(4, "def")})));
    session.move_caret(std::nullopt, 1, 6, true);
    const std::vector<TextSegment> forward = session.selection_segments();
    session.move_caret(std::nullopt, 6, 1, true);
    const std::vector<TextSegment> backward = session.selection_segments();
    ASSERT_EQ(forward.size(), 2u);
    ASSERT_EQ(backward.size(), 2u);
    // Segments come in document order whichever end is the anchor. For 1..6 they are offsets 1..3
    // of "abc" and 0..1 of "def", and the marker at 3..5 has no segment.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(forward[i].node, backward[i].node);
        EXPECT_EQ(forward[i].start, backward[i].start);
        EXPECT_EQ(forward[i].end, backward[i].end);
    }
    EXPECT_EQ(forward[0].node, id(2));
    EXPECT_EQ(forward[0].start, 1u);
    EXPECT_EQ(forward[1].end, 1u);
    // An empty range still counts as a selection, though it covers no segments.
    session.move_caret(std::nullopt, 2, 2, true);
    EXPECT_TRUE(session.selection());
    EXPECT_TRUE(session.selection_segments().empty());
}

TEST(SessionCore, TheSelectedTextReadsMarkersAsTheirLineEndsAndTakesUnderItsConfiguration) {
    // "abc" [0,3), a paragraph [3,5), the take "def" [5,8) of two, "ghi" [8,11).
    Session session = Session::from_document(document(seq(
        1, {text(2, "abc"), para(3), alt(4, {text(5, "def"), text(6, "xyzw")}), text(7, "ghi")})));
    struct Case {
        std::optional<AltConfiguration> configuration;
        uint64_t anchor;
        uint64_t head;
        std::string text;
    };
    const AltConfiguration second{{id(4), id(6)}};
    // A marker reads as two line ends, matching the two positions it takes up. The head at 40 is
    // cut back to the end at 11, so 9..40 reads "hi". Under the second take "xyzw" fills 5..9 and
    // "ghi" starts at 9, so 5..10 reads "xyzwg".
    const Case cases[] = {
        {std::nullopt, 1, 7, "bc\n\nde"},   {std::nullopt, 7, 1, "bc\n\nde"},
        {std::nullopt, 2, 2, ""},            {std::nullopt, 9, 40, "hi"},
        {second, 5, 10, "xyzwg"},            {std::nullopt, 0, 11, "abc\n\ndefghi"},
    };
    EXPECT_EQ(session.selected_text(), "");
    for (const Case& c : cases) {
        session.move_caret(c.configuration, c.anchor, c.head, true);
        EXPECT_EQ(session.selected_text(), c.text) << c.anchor << ".." << c.head;
    }
    // Setting a plain cursor ends the selection, so the text goes back to empty.
    session.set_cursor(id(2), 1);
    EXPECT_EQ(session.selected_text(), "");
}

TEST(SessionCore, ASelectionKeepsTheChoicePointsItStartedIn) {
    Session session = Session::from_document(
        document(seq(1, {alt(2, {text(3, "take")}), text(4, "plain")})));
    session.move_caret(std::nullopt, 1, 2, true);
    EXPECT_EQ(session.alt_context(), std::vector<Ulid>{id(2)});
    // "take" ends at 4, so the head at 7 is in "plain", outside the choice point. The context
    // still names choice point 2 because the anchor at 1 lies inside it.
    session.move_caret(std::nullopt, 1, 7, true);
    EXPECT_EQ(session.alt_context(), std::vector<Ulid>{id(2)});
    const AltConfiguration other{{id(2), id(3)}};
    EXPECT_EQ(session.position_under(other, 2, true), (CaretPosition{id(3), 2}));
}

TEST(SessionCore, OpeningBytesChecksThemAndTheVersion) {
    const uint8_t junk[] = {9, 9, 9};
    const auto refused = Session::open(junk, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().get<Error::Vorn>());

    Session source = Session::from_document(document(seq(1, {text(2, "abc")})));
    const auto bytes = vorn::export_(source.peer().doc(), vorn::ExportMode::snapshot());
    ASSERT_TRUE(bytes);
    // A version from a peer the exported bytes know nothing about. The bytes are sound, so the
    // error must be Unreachable and not the decoding error that the junk gave.
    const vorn::Frontiers unknown(vorn::ID{424242, 7});
    EXPECT_EQ(Session::open(*bytes, unknown, std::nullopt, std::nullopt).error(),
              Error(Error::Unreachable{}));
    // The requested caret position 99 is past the end of "abc" and is cut back to offset 3.
    const auto opened = Session::open(*bytes, std::nullopt, 99, std::nullopt);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->caret(), (CaretPosition{id(2), 3}));
}

TEST(SessionCore, ANewDocumentSessionHasOneEmptyTextAndAnEmptyPeer) {
    // The session shows one empty text so that the caret has a node to stand in, while the peer
    // beneath still reports that it has no document.
    const Session session = Session::new_document();
    ASSERT_TRUE(session.caret());
    EXPECT_EQ(shape(session.document()), R"(seq[ "" ])");
    EXPECT_EQ(session.peer().document().error(), Error(Error::NoDocument{}));
}

}  // namespace
}  // namespace penloft::core
