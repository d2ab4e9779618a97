/*
 * Checks typing in a session against small documents built by hand, whose nodes are named by the
 * numbers given to the builders. A test places the caret or a selection, types, and compares the
 * printed shape of the document with the expected one. Around that it looks at what typing leaves
 * behind: the caret, the edit log and its revisions, the pending undo steps and the typing marks.
 * Most tests end by checking the caches, because a patched cache can be wrong while the document
 * is right.
 */
#include <gtest/gtest.h>

#include "doc_builders.h"
#include "doc_shape.h"
#include "penloft/core/session/session.h"
#include "session_edit_support.h"
#include "vorn/doc/export.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

// Several bytes in UTF-8 but one character. Offsets here count characters, so a caret right after
// it stands at 1.
const std::string em_dash = "\u2014";

// A failed ASSERT_TRUE returns from this helper only; the calling test goes on to its next
// expectation.
void type(Session& session, std::string_view text) {
    ASSERT_TRUE(session.replace_selection(text));
}

// Each character typed on its own, the dash conversion asked after each hyphen as the view
// does.
void type_keys(Session& session, std::string_view keys) {
    // The loop steps through bytes, so the keys must be ASCII: a longer character would be typed
    // in pieces.
    for (const char key : keys) {
        ASSERT_TRUE(session.replace_selection(std::string(1, key)));
        if (key == '-') {
            // This asks only that the call succeeded; whether it made a dash is the value inside
            // the result.
            ASSERT_TRUE(session.dash_from_hyphens());
        }
    }
}

TEST(SessionTyping, TypingPatchesTheCachesAndLogsTheEdit) {
    Session session = Session::from_document(document(seq(1, {para(2), text(3, "0123456789")})));
    session.set_cursor(id(3), 3);
    // The address is kept so that the test can tell a projection patched in place from one built
    // anew.
    const Projection* owned = session.projection().get();
    const uint64_t revision = session.revision();
    type(session, "a");
    EXPECT_EQ(session.caret(), (CaretPosition{id(3), 4}));
    EXPECT_EQ(session.revision(), revision + 1);
    ASSERT_EQ(session.edit_log().size(), 1u);
    // The insert at offset 3 removes nothing and is visible. Its position in the view is 5, as the
    // paragraph marker before the text takes two positions and the offset adds three. The 10 is
    // the length of the text before the edit.
    EXPECT_EQ(session.edit_log()[0], (EditRecord{id(3), 3, 0, "a", true, 5, 10, {}}));
    EXPECT_EQ(session.edit_log_base(), revision);
    EXPECT_EQ(session.projection().get(), owned);
    EXPECT_EQ(session.projection_builds(), 1u);
    EXPECT_EQ(session.typed_run(), 1u);
    expect_caches_in_step(session);

    type(session, "\u00e9");
    EXPECT_EQ(session.caret(), (CaretPosition{id(3), 5}));
    EXPECT_EQ(session.typed_run(), 2u);
    EXPECT_EQ(shape(session.document()), "seq[ para \"012a\u00e93456789\" ]");
    expect_caches_in_step(session);
}

TEST(SessionTyping, TypingInsideATakeLogsItsChoicePoints) {
    Session session = Session::from_document(
        document(seq(1, {text(2, "ab"), alt(3, {seq(4, {text(5, "xy")}), text(6, "q")})})));
    session.set_cursor(id(5), 1);
    EXPECT_EQ(session.caret_alts(), std::vector<Ulid>{id(3)});
    type(session, "k");
    ASSERT_EQ(session.edit_log().size(), 1u);
    // Position 3 is the two characters of "ab" plus offset 1, and 2 is the length of "xy" before
    // the key.
    EXPECT_EQ(session.edit_log()[0], (EditRecord{id(5), 1, 0, "k", true, 3, 2, {id(3)}}));
    // Into a take not in view: logged as not visible.
    session.set_cursor(id(6), 0);
    type(session, "w");
    // A hidden take has no place in the view, so the position is 0, yet the record still names the
    // choice point around the text.
    EXPECT_EQ(session.edit_log()[1], (EditRecord{id(6), 0, 0, "w", false, 0, 1, {id(3)}}));
    EXPECT_EQ(shape(session.document()), R"(seq[ "ab" alt{seq[ "xky" ] "wq"} ])");
    expect_caches_in_step(session);
}

TEST(SessionTyping, ARunOfTypingIsOneStepThatOneUndoTakesBack) {
    Session session = Session::from_document(document(seq(1, {text(2, "xy")})));
    session.set_cursor(id(2), 1);
    for (const char* key : {"a", "b", "c"})
        type(session, key);
    EXPECT_EQ(shape(session.document()), R"(seq[ "xabcy" ])");
    // Keys typed one after another join the open step, so three inserts leave one step, and
    // undoing it also puts the caret back at 1.
    EXPECT_EQ(session.pending_steps().size(), 1u);
    EXPECT_EQ(session.typed_run(), 3u);
    ASSERT_TRUE(session.undo());
    EXPECT_EQ(shape(session.document()), R"(seq[ "xy" ])");
    EXPECT_EQ(session.caret(), (CaretPosition{id(2), 1}));
    ASSERT_TRUE(session.redo());
    EXPECT_EQ(shape(session.document()), R"(seq[ "xabcy" ])");
    expect_caches_in_step(session);
}

TEST(SessionTyping, TypingOverASelectionDeletesItFirst) {
    Session session =
        Session::from_document(document(seq(1, {text(2, "abc"), para(3), text(4, "def")})));
    session.set_cursor(id(2), 0);
    type(session, "z");
    ASSERT_EQ(session.typed_run(), 1u);
    // The view now holds "zabc", a marker two positions wide and "def". Positions 2 to 7 cover
    // "bc", the marker and "d", which leaves "za" and "ef". The new text goes into the text where
    // the range ended.
    session.move_caret(std::nullopt, 2, 7, true);
    type(session, "XY");
    EXPECT_EQ(shape(session.document()), R"(seq[ "za" "XYef" ])");
    EXPECT_EQ(session.caret(), (CaretPosition{id(4), 2}));
    EXPECT_FALSE(session.selection());
    EXPECT_EQ(session.typed_run(), 2u);
    expect_caches_in_step(session);

    // Backwards, the same.
    Session backward =
        Session::from_document(document(seq(1, {text(2, "abc"), para(3), text(4, "def")})));
    // Positions 1 to 6 cover "bc", the marker and "d"; the typed text still lands in the later
    // text, though the caret was at the front.
    backward.move_caret(std::nullopt, 6, 1, false);
    type(backward, "-");
    EXPECT_EQ(shape(backward.document()), R"(seq[ "a" "-ef" ])");
    expect_caches_in_step(backward);
}

TEST(SessionTyping, ASelectionMadeUnderAnotherConfigurationIsReadUnderIt) {
    Session session = Session::from_document(
        document(seq(1, {alt(2, {text(3, "one"), text(4, "other")})}), {{2, 3}}));
    const AltConfiguration other{{id(2), id(4)}};
    // Under the other configuration 1 to 4 is "the" in "other". Read under the document's own, 4
    // would lie past the end of "one". The configured take stays "one" even though the edit went
    // into its sibling.
    session.move_caret(other, 1, 4, true);
    type(session, "X");
    EXPECT_EQ(shape(session.document()), R"(seq[ alt{*"one" "oXr"} ])");
    EXPECT_EQ(session.caret(), (CaretPosition{id(4), 2}));
    expect_caches_in_step(session);
}

TEST(SessionTyping, TypingMarksFollowTheCaretUntilItMoves) {
    Session session = Session::from_document(document(seq(1, {text(2, "xy")})));
    session.set_cursor(id(2), 1);
    session.set_typing_marks({Mark::Strong});
    type(session, "a");
    type(session, "b");
    EXPECT_EQ(shape(session.document()), R"(seq[ "xaby"<strong 1..3> ])");
    expect_caches_in_step(session);

    // Away and back: the marks are gone.
    session.set_cursor(id(2), 0);
    // Offset 3 is the end of the strong range 1 to 3. The "c" becomes strong because a range grows
    // when text is typed at its end, not because the typing marks came back. The "d" typed later
    // at 0 stays plain and only shifts the range.
    session.set_cursor(id(2), 3);
    type(session, "c");
    EXPECT_EQ(shape(session.document()), R"(seq[ "xabcy"<strong 1..4> ])");
    session.set_cursor(id(2), 0);
    type(session, "d");
    EXPECT_EQ(shape(session.document()), R"(seq[ "dxabcy"<strong 2..5> ])");
    expect_caches_in_step(session);
}

TEST(SessionTyping, InsertingOverARangeKeepsTypingMarksOnlyRightAfterTyping) {
    struct Case {
        const char* name;
        bool typed_before;
        const char* after;
    };
    const Case cases[] = {
        {"after typing", true, R"(seq[ "aWcd"<emphasis 1..2> ])"},
        {"after another step", false, R"(seq[ "aWd" ])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session = Session::from_document(document(seq(1, {text(2, "bcd")})));
        session.set_cursor(id(2), 0);
        if (c.typed_before) {
            type(session, "a");
        } else {
            // Writing through the peer goes around the session, so its projection must be
            // refreshed before the step is committed. The step gets a kind other than typing, and
            // the caret is then put where typing "a" would have left it, so that only the kind of
            // step before differs.
            ASSERT_TRUE(session.peer().insert_text(id(2), 0, "a"));
            session.refresh_projection();
            session.commit(StepKind::Mark);
            session.set_cursor(id(2), 1);
        }
        session.set_typing_marks({Mark::Emphasis});
        // After typing, 1 to 2 replaces just the "b"; otherwise 1 to 3 replaces "bc". The marks
        // are set in both cases, but only the first insert takes them.
        ASSERT_TRUE(session.insert_text(1, c.typed_before ? 2 : 3, "W"));
        EXPECT_EQ(shape(session.document()), c.after);
        EXPECT_EQ(session.caret(), (CaretPosition{id(2), 2}));
        EXPECT_EQ(session.typed_run(), 1u);
        expect_caches_in_step(session);
    }
}

TEST(SessionTyping, WithoutACaretTypingGoesToTheFirstText) {
    Session shared = Session::from_document(document(seq(1, {para(2)})));
    const auto bytes = vorn::export_(shared.peer().doc(), vorn::ExportMode::snapshot());
    ASSERT_TRUE(bytes);
    auto opened = Session::open(*bytes, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(opened);
    Session& session = *opened;
    EXPECT_FALSE(session.caret());
    // The opened document holds a lone paragraph marker, so there is no text to fall back on and
    // the key is refused.
    const auto refused = session.replace_selection("a");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "No cursor to edit at");

    // The version must be read before the break is made, as the export below carries what came
    // after it.
    const auto seen = shared.peer().version_vector();
    ASSERT_TRUE(shared.peer().break_at_end(MarkerKind::para()));
    const auto update = vorn::export_(shared.peer().doc(), vorn::ExportMode::updates(seen));
    ASSERT_TRUE(update);
    ASSERT_TRUE(session.apply_remote(*update, std::nullopt));
    ASSERT_FALSE(session.caret());
    // The break brought an empty text along. With still no caret, the key finds that text and goes
    // in.
    type(session, "a");
    EXPECT_EQ(shape(session.document()), R"(seq[ para para "a" ])");
    expect_caches_in_step(session);
}

TEST(SessionTyping, TwoHyphensTypedInOneStepBecomeAnEmDash) {
    struct Case {
        const char* keys;
        std::string after;
        uint64_t caret;
    };
    // Each pair is used up when it converts: a third hyphen stands alone after the dash, and a
    // fourth pairs with the third. In "a-b-" the hyphens are not neighbours, so nothing changes.
    const Case cases[] = {
        {"--", em_dash, 1},
        {"---", em_dash + "-", 2},
        {"----", em_dash + em_dash, 2},
        {"a-b-", "a-b-", 4},
        {"-", "-", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        Session session = Session::from_document(document(seq(1, {text(2, "")})));
        type_keys(session, c.keys);
        EXPECT_EQ(shape(session.document()), "seq[ \"" + c.after + "\" ]");
        EXPECT_EQ(session.caret(), (CaretPosition{id(2), c.caret}));
        expect_caches_in_step(session);
    }
}

TEST(SessionTyping, TheDashIsAStepOfItsOwnAndTheNextKeyStartsAnother) {
    Session session = Session::from_document(document(seq(1, {text(2, "")})));
    type_keys(session, "--");
    ASSERT_EQ(session.pending_steps().size(), 2u);
    EXPECT_EQ(session.pending_steps()[1].kind, StepKind::Dash);
    // With no last kind, the "x" cannot join the typing before the dash. Undo can then take back
    // the key, and after it the dash alone, which restores the two hyphens.
    EXPECT_FALSE(session.last_kind());
    type_keys(session, "x");
    EXPECT_EQ(session.pending_steps().size(), 3u);
    EXPECT_EQ(session.pending_steps()[2].kind, StepKind::Typing);
    ASSERT_TRUE(session.undo());
    EXPECT_EQ(shape(session.document()), "seq[ \"" + em_dash + "\" ]");
    ASSERT_TRUE(session.undo());
    EXPECT_EQ(shape(session.document()), R"(seq[ "--" ])");
}

TEST(SessionTyping, AHyphenThatWasThereBeforeTheStepDoesNotConvert) {
    struct Case {
        const char* name;
        const char* text;
        uint64_t caret;
    };
    const Case cases[] = {
        {"a hyphen already there", "a-", 2},
        {"one character before the caret", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session = Session::from_document(document(seq(1, {text(2, c.text)})));
        session.set_cursor(id(2), c.caret);
        type(session, "-");
        const auto changed = session.dash_from_hyphens();
        ASSERT_TRUE(changed);
        EXPECT_FALSE(*changed);
        // A conversion that does not happen adds no step; the one here is the typed hyphen.
        EXPECT_EQ(session.pending_steps().size(), 1u);
    }
    // Nor after the caret moved between the two.
    Session session = Session::from_document(document(seq(1, {text(2, "")})));
    type(session, "-");
    // The caret already stands at 1 after the first hyphen. Setting it there again is still enough
    // to end the run, so the two hyphens do not pair.
    session.set_cursor(id(2), 1);
    type(session, "-");
    EXPECT_FALSE(*session.dash_from_hyphens());
}

TEST(SessionTyping, TheCaretsChoicePointsAreTheShownOnesAroundIt) {
    const DocNode tree = seq(
        1,
        {text(2, "ab"), alt(3, {seq(4, {alt(5, {text(6, "xy"), text(7, "q")})}), text(8, "w")})});
    struct Case {
        const char* name;
        std::initializer_list<std::pair<uint64_t, uint64_t>> takes;
        CaretPosition caret;
        std::vector<Ulid> expected;
    };
    // The result runs from the outermost choice point inwards. An offset equal to the length, such
    // as 2 in "xy", still counts as inside, while 3 gives nothing. A caret in a hidden take gives
    // nothing either, unlike the edit log, which names the choice points around hidden text.
    const Case cases[] = {
        {"top level", {}, {id(2), 1}, {}},
        {"nested takes in use", {}, {id(6), 2}, {id(3), id(5)}},
        {"a take not in use", {}, {id(7), 0}, {}},
        {"a configured take", {{5, 7}}, {id(7), 1}, {id(3), id(5)}},
        {"past the text's end", {}, {id(6), 3}, {}},
        {"a node not in the document", {}, {id(99), 0}, {}},
        {"a choice point as the caret's node", {}, {id(5), 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session = Session::from_document(document(tree, c.takes));
        session.set_cursor(c.caret.node, c.caret.offset);
        EXPECT_EQ(session.caret_alts(), c.expected);
    }
}

TEST(SessionTyping, AnEditTheCachesCannotTakeRebuildsThem) {
    Session session = Session::from_document(document(seq(1, {text(2, "abc")})));
    type(session, "x");
    ASSERT_EQ(session.edit_log().size(), 1u);
    const uint64_t revision = session.revision();
    // The text is "xabc", so an edit at 3 taking away 5 reaches past its end and cannot be patched
    // in. The log is emptied and its base moves up to the new revision, since older revisions can
    // no longer be replayed from it.
    session.after_text_edit(id(2), 3, 5, {});
    EXPECT_TRUE(session.edit_log().empty());
    EXPECT_EQ(session.revision(), revision + 1);
    EXPECT_EQ(session.edit_log_base(), session.revision());
    session.after_text_edit(id(99), 0, 0, "a");
    EXPECT_EQ(session.revision(), revision + 2);
    expect_caches_in_step(session);
}

TEST(SessionTyping, TheEditLogKeepsItsNewestHalfPastItsCap) {
    Session session = Session::from_document(document(seq(1, {text(2, "")})));
    for (int i = 0; i < 256; ++i)
        type(session, "a");
    EXPECT_EQ(session.edit_log().size(), 256u);
    EXPECT_EQ(session.edit_log_base(), 0u);
    type(session, "b");
    // The 257th record pushes the log over its cap of 256 and the oldest 129 go. Base plus size
    // still equals the revision, 129 + 128 = 257, and the oldest record left is the key typed at
    // offset 129.
    ASSERT_EQ(session.edit_log().size(), 128u);
    EXPECT_EQ(session.edit_log_base(), 129u);
    EXPECT_EQ(session.edit_log().back().inserted, "b");
    EXPECT_EQ(session.edit_log().front().offset, 129u);
    EXPECT_EQ(session.revision(), 257u);
}

TEST(SessionTyping, ACommentedTextKeepsItsAnchorsThroughTyping) {
    Session session =
        Session::from_document(document(seq(1, {text(2, "abcd"), para(3), text(4, "ef")})));
    const Comment note{{"ann", AuthorKind::Person}, {}, "look", {}, std::nullopt};
    ASSERT_TRUE(session.peer().add_comment(id(50), {{id(2), 1, 3}}, note));
    // The comment was added through the peer, so the session has to reread it before typing inside
    // the anchored range.
    session.refresh_projection();
    session.set_cursor(id(2), 2);
    type(session, "x");
    EXPECT_EQ(session.edit_log().size(), 1u);
    expect_caches_in_step(session);
    // Deleting the commented text whole takes the anchor away: the caches are rebuilt.
    ASSERT_TRUE(session.delete_in_view(0, 5, std::nullopt));
    EXPECT_TRUE(session.edit_log().empty());
    expect_caches_in_step(session);
}

TEST(SessionTyping, ANewDocumentTakesTypingAndItsUndo) {
    Session session = Session::new_document();
    type(session, "h");
    type(session, "i");
    EXPECT_EQ(shape(session.document()), R"(seq[ "hi" ])");
    expect_caches_in_step(session);
    ASSERT_TRUE(session.undo());
    EXPECT_EQ(shape(session.document()), R"(seq[ "" ])");
    // Making the new document is not itself a step to undo, so nothing is left after the typing is
    // taken back.
    EXPECT_FALSE(session.undo());
    type(session, "x");
    EXPECT_EQ(shape(session.document()), R"(seq[ "x" ])");

    Session emptied = Session::new_document();
    ASSERT_TRUE(emptied.insert_text(0, 0, "ok"));
    EXPECT_EQ(shape(emptied.document()), R"(seq[ "ok" ])");
    expect_caches_in_step(emptied);
}

}  // namespace
}  // namespace penloft::core
