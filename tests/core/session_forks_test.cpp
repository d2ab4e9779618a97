/*
 * Follows choice points through their life: a word or selection is forked into two takes, the
 * takes are edited and cycled, the caret escapes, and the choice is collapsed to the take in use.
 * Shapes show that take with a star where one has been chosen. Each operation is expected to be
 * one pending step, so the tests undo them one at a time and compare the shape at each stop.
 * Refused operations must leave no step behind.
 */
#include <gtest/gtest.h>

#include "doc_builders.h"
#include "doc_shape.h"
#include "penloft/core/session/session.h"
#include "session_edit_support.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

// Keeps the order in which the steps were made, so comparing the result checks their sequence too.
std::vector<StepKind> kinds(const Session& session) {
    std::vector<StepKind> out;
    for (const PendingStep& step : session.pending_steps())
        out.push_back(step.kind);
    return out;
}

// With no selection, fork works on the word that word_at_caret finds, so both are tested with the
// same carets.
TEST(SessionForks, TheWordAtTheCaret) {
    struct Case {
        std::string text;
        uint64_t caret;
        // Start and end offsets with the end excluded; empty when the caret touches no word.
        std::optional<std::pair<uint64_t, uint64_t>> range;
    };
    // A caret touching either edge of a word counts as being at it: in "hello big world" the
    // offsets 6, 7 and 9 all give [6, 9). Offsets count code points, so the accent in the
    // decomposed word makes its end 5.
    const std::vector<Case> cases = {
        {"hello big world", 7, {{6, 9}}},     // inside a word
        {"hello big world", 9, {{6, 9}}},     // just after its last letter
        {"hello big world", 6, {{6, 9}}},     // at its first letter
        {"hello big world", 0, {{0, 5}}},     // the document's start
        {"hello big world", 15, {{10, 15}}},  // the document's end
        {"it's", 2, {{0, 4}}},                // an apostrophe inside a word
        {"a  b", 2, std::nullopt},            // between two spaces
        {"cafe\u0301 au lait", 5, {{0, 5}}},  // just after a decomposed accent
        {"\u0928\u092e\u0938\u094d\u0924\u0947", 6, {{0, 6}}},  // after a virama's word
        {"\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35\u0e04\u0e23\u0e31\u0e1a", 8, {{6, 10}}},
        {"", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        Session session = Session::from_document(document(seq(1, {text(2, c.text)})));
        session.set_cursor(id(2), c.caret);
        const auto target = session.word_at_caret();
        // fork must refuse for the same reason and record nothing. The case ends here because
        // there is no target to read.
        if (!c.range) {
            ASSERT_FALSE(target) << c.text << ' ' << c.caret;
            EXPECT_EQ(target.error().message(),
                      "Nothing to fork: no selection and no word at the cursor");
            EXPECT_FALSE(session.fork());
            EXPECT_TRUE(session.pending_steps().empty());
            continue;
        }
        ASSERT_TRUE(target) << c.text << ' ' << c.caret;
        EXPECT_EQ(std::pair(target->start, target->end), *c.range) << c.text << ' ' << c.caret;
        // The range lies within one text node, and the form then names that node.
        EXPECT_TRUE(target->form.single);
        EXPECT_EQ(target->form.first, id(2));
    }
}

// The word is copied into a second take, which becomes the one in use, so the original wording
// stays as the first.
TEST(SessionForks, AWordForksIntoAChoicePointWithTheCaretAtItsEnd) {
    Session session = Session::from_document(document(seq(1, {text(2, "hello big world")})));
    session.set_cursor(id(2), 7);
    ASSERT_TRUE(session.fork());
    EXPECT_EQ(shape(session.document()), R"(seq[ "hello " alt{"big" *"big"} " world" ])");
    EXPECT_EQ(kinds(session), std::vector{StepKind::Fork});
    const auto at = session.alt_at_caret();
    ASSERT_TRUE(at);
    // The new take's id is made during the fork and cannot be known beforehand, so it is read from
    // the choice point. Offset 3 is the end of "big".
    EXPECT_EQ(session.caret(), (CaretPosition{at->takes[1], 3}));
    EXPECT_FALSE(session.selection());
    expect_caches_in_step(session);
    // Typing adds to the take in use, replacing nothing.
    ASSERT_TRUE(session.replace_selection("ger"));
    EXPECT_EQ(shape(session.document()), R"(seq[ "hello " alt{"big" *"bigger"} " world" ])");
    // One undo for the typing and one for the fork.
    ASSERT_TRUE(session.undo());
    ASSERT_TRUE(session.undo());
    EXPECT_EQ(shape(session.document()), R"(seq[ "hello big world" ])");
}

// The break takes positions 2 and 3, so selecting 1 to 5 covers "b", the paragraph and "c". The
// takes then have to be sequences rather than single texts.
TEST(SessionForks, ASelectionOverAParagraphBreakForksAcrossNodes) {
    Session session =
        Session::from_document(document(seq(1, {text(2, "ab"), para(3), text(4, "cd")})));
    session.move_caret(std::nullopt, 1, 5, true);
    const auto target = session.word_at_caret();
    ASSERT_TRUE(target);
    EXPECT_FALSE(target->form.single);
    ASSERT_TRUE(session.fork());
    EXPECT_EQ(shape(session.document()),
              R"(seq[ "a" alt{*seq[ "b" para "c" ] seq[ "b" para "c" ]} "d" ])");
    EXPECT_FALSE(session.selection());
    // "a" is one position, and the take in use holds "b", a break of two and "c", which puts its
    // end at 1 + 4 = 5.
    EXPECT_EQ(session.caret_offset(*session.projection()), 5u);
    EXPECT_EQ(session.caret_alts().size(), 1u);
    expect_caches_in_step(session);
}

// "xy" is shown at positions 2 and 3, so selecting 1 to 3 covers "b" outside the choice point and
// "x" inside it. No single take could hold both halves.
TEST(SessionForks, ASelectionOverAChoicePointsEdgeIsRefused) {
    Session session = Session::from_document(
        document(seq(1, {text(2, "ab"), alt(3, {text(4, "xy"), text(5, "z")}), text(6, "cd")})));
    session.move_caret(std::nullopt, 1, 3, true);
    const auto refused = session.fork();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "Cannot fork: the selection crosses an alternative's boundary");
    EXPECT_TRUE(session.pending_steps().empty());
}

TEST(SessionForks, CollapseKeepsTheTakeInUse) {
    // The second argument sets which take is in use: for choice point 3 it is text 5. Without it
    // the first take would be the one shown.
    const Document forked =
        document(seq(1, {text(2, "ab "), alt(3, {text(4, "xy"), text(5, "zzz")}), text(6, " cd")}),
                 {{3, 5}});
    Session session = Session::from_document(forked);
    session.set_cursor(id(5), 2);
    const auto collapsed = session.collapse();
    ASSERT_TRUE(collapsed);
    EXPECT_TRUE(*collapsed);
    EXPECT_EQ(shape(session.document()), R"(seq[ "ab " "zzz" " cd" ])");
    // The kept text is still node 5, so a caret inside it needs no moving.
    EXPECT_EQ(session.caret(), (CaretPosition{id(5), 2}));
    EXPECT_EQ(kinds(session), std::vector{StepKind::Collapse});
    expect_caches_in_step(session);
    ASSERT_TRUE(session.undo());
    // Compares whole documents, which is stricter than comparing shapes, since a shape string
    // shows no node ids.
    EXPECT_TRUE(session.document() == forked);

    // Plain text touching no choice point: nothing to collapse.
    session.set_cursor(id(2), 1);
    // Having nothing to collapse is a success that reports false, not an error. The list of steps
    // below therefore gains nothing from this call; its Undone entry comes from the undo above.
    const auto nothing = session.collapse();
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(*nothing);
    EXPECT_EQ(kinds(session), (std::vector{StepKind::Collapse, StepKind::Undone}));
}

// Escape moves the caret out of a choice point to the text after it, and makes such a text only if
// there is none.
TEST(SessionForks, EscapeLeavesTheChoicePoint) {
    // Followed by text: the caret moves there and nothing is recorded.
    Session followed = Session::from_document(
        document(seq(1, {text(2, "ab"), alt(3, {text(4, "xy")}), text(6, "cd")})));
    followed.set_cursor(id(4), 1);
    EXPECT_TRUE(followed.escape());
    EXPECT_EQ(followed.caret(), (CaretPosition{id(6), 0}));
    EXPECT_TRUE(followed.pending_steps().empty());
    // Touching the choice point from after it is not being inside it.
    EXPECT_FALSE(followed.escape());

    // At the very end: an empty text is made after it.
    Session last = Session::from_document(
        document(seq(1, {text(2, "ab"), alt(3, {text(4, "xy"), text(5, "z")})})));
    // The caret is at the end of the last text in the document, so there is nowhere after the
    // choice point to go.
    last.set_cursor(id(4), 2);
    EXPECT_TRUE(last.escape());
    EXPECT_EQ(shape(last.document()), R"(seq[ "ab" alt{"xy" "z"} "" ])");
    EXPECT_EQ(kinds(last), std::vector{StepKind::Escape});
    ASSERT_TRUE(last.caret());
    // The new text's id is not known in advance, so the caret is checked by its offset and by
    // having no choice point around it.
    EXPECT_EQ(last.caret()->offset, 0u);
    EXPECT_TRUE(last.caret_alts().empty());
    EXPECT_EQ(last.last_kind(), std::nullopt);
    // The caret is already outside, so a second escape must not add another empty text.
    EXPECT_FALSE(last.escape());
    ASSERT_TRUE(last.replace_selection("!"));
    EXPECT_EQ(shape(last.document()), R"(seq[ "ab" alt{"xy" "z"} "!" ])");
    expect_caches_in_step(last);
}

// One session goes through the whole life of a choice point, then back through it by undo.
TEST(SessionForks, TypeForkCycleCollapseAndUndoEachStep) {
    Session session = Session::from_document(document(seq(1, {text(2, "a cat")})));
    session.set_cursor(id(2), 5);
    // Checks the shape, the caret's position in the shown text and the caches after each
    // operation, so a fault shows up at the step that caused it.
    const auto expect = [&](const std::string& text, uint64_t caret) {
        EXPECT_EQ(shape(session.document()), text);
        EXPECT_EQ(session.caret_offset(*session.projection()), caret) << text;
        expect_caches_in_step(session);
    };
    ASSERT_TRUE(session.replace_selection("s"));
    expect(R"(seq[ "a cats" ])", 6);
    ASSERT_TRUE(session.fork());
    expect(R"(seq[ "a " alt{"cats" *"cats"} ])", 6);
    // The new take is worded afresh.
    session.move_caret(std::nullopt, 2, 6, true);
    ASSERT_TRUE(session.replace_selection("dogs"));
    expect(R"(seq[ "a " alt{"cats" *"dogs"} ])", 6);
    // With two takes, moving on by one from the second wraps round to the first. Both are four
    // letters long, so the caret stays at 6.
    ASSERT_TRUE(session.cycle_take(1));
    expect(R"(seq[ "a " alt{*"cats" "dogs"} ])", 6);
    EXPECT_TRUE(session.escape());
    expect(R"(seq[ "a " alt{*"cats" "dogs"} "" ])", 6);
    // The caret is now in the empty text after the choice point, yet collapse still finds it,
    // because touching it is enough.
    ASSERT_TRUE(session.collapse());
    // Typing, fork, rewording, cycling, escape and collapse are one step each.
    EXPECT_EQ(session.pending_steps().size(), 6u);
    EXPECT_EQ(shape(session.document()), R"(seq[ "a " "cats" "" ])");

    // The shapes expected after each undo, latest first, ending with the text as it was before the
    // "s" was typed.
    for (const char* before :
         {R"(seq[ "a " alt{*"cats" "dogs"} "" ])", R"(seq[ "a " alt{*"cats" "dogs"} ])",
          R"(seq[ "a " alt{"cats" *"dogs"} ])", R"(seq[ "a " alt{"cats" *"cats"} ])",
          R"(seq[ "a cats" ])", R"(seq[ "a cat" ])"}) {
        ASSERT_TRUE(session.undo());
        EXPECT_EQ(shape(session.document()), before);
        expect_caches_in_step(session);
    }
}

// Undoing the delete puts the take's words back as new characters; undoing the fork then must
// give the phrase back to its paragraph, not carry those words off as if another writer's.
TEST(SessionForks, UndoingAForkAfterUndoingADeleteInItsTakeGivesThePhraseBack) {
    // The first case forks a phrase in plain text, the second one inside a take that is already in
    // use. In both, "the frost was " fills positions 0 to 13, so 14 to 25 is "still there".
    const std::vector<std::pair<Document, std::string>> cases = {
        {document(seq(1, {text(2, "the frost was still there on the ground")})),
         R"(seq[ "the frost was still there on the ground" ])"},
        {document(seq(1, {text(2, "the frost was "),
                          alt(3, {text(4, "still there on the ground"), text(5, "gone by nine")})}),
                  {{3, 4}}),
         R"(seq[ "the frost was " alt{*"still there on the ground" "gone by nine"} ])"},
    };
    for (const auto& [start, after] : cases) {
        Session session = Session::from_document(start);
        session.move_caret(std::nullopt, 14, 25, true);
        ASSERT_TRUE(session.fork());
        // Forking drops the selection, so it is made again. The copy is as long as the original,
        // so the same positions now cover the new take's words.
        session.move_caret(std::nullopt, 14, 25, true);
        ASSERT_TRUE(session.delete_forward(1));
        ASSERT_TRUE(session.cycle_take(1));
        // The undos take back the cycling, then the deletion, then the fork. The order matters:
        // the fork is undone only after the deleted words have been put back.
        for (int times = 0; times < 3; ++times)
            ASSERT_TRUE(session.undo());
        std::cerr << shape(session.document()) << "\n";
        EXPECT_EQ(shape(session.document()), after);
    }
}

}  // namespace
}  // namespace penloft::core
