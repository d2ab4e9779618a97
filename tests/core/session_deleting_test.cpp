/*
 * Checks what backward, forward and whole-word deletion do to a document, its caret and its
 * pending steps. Tables of small documents are loaded into fresh sessions, one key is pressed at a
 * given caret, and the outcome is read back as a shape string, a caret and a list of step kinds.
 * Tests that edit mostly also compare the session's patched caches with a rebuild, and several
 * undo the edit to see the old shape return. The last tests look at the parts beneath: word
 * boundaries, caret validity and cursors that survive an edit.
 */
#include <gtest/gtest.h>

#include "doc_builders.h"
#include "doc_shape.h"
#include "penloft/core/session/session.h"
#include "session_edit_support.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;
using K = StepKind;

// "abc" [0,3), a paragraph [3,5), "def" [5,8).
Document two_paragraphs() {
    // The numbers are node ids, so id(2) is "abc" and id(4) is "def". The break fills positions 3
    // and 4, which is why "def" starts at 5.
    return document(seq(1, {text(2, "abc"), para(3), text(4, "def")}));
}

// One key press: the document and caret it starts from, and all that must hold afterwards. A caret
// is a text node's id plus an offset inside that node, not a position in the whole document.
struct KeyCase {
    const char* name;
    Document before;
    CaretPosition caret;
    uint64_t count;
    const char* after;
    bool changed;
    // Left empty, this still asserts something: the caret must be exactly where it began.
    std::optional<CaretPosition> caret_after;
    // An empty list means that the key recorded nothing, and it also turns off the undo check.
    std::vector<StepKind> steps;
};

// Runs each case in a session of its own, so steps and carets cannot leak from one case to the
// next. A failed ASSERT returns from this helper, which skips the rest of the table.
void run_key_cases(std::span<const KeyCase> cases, bool backward) {
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Session session = Session::from_document(c.before);
        session.set_cursor(c.caret.node, c.caret.offset);
        const auto changed =
            backward ? session.delete_backward(c.count) : session.delete_forward(c.count);
        // Must stop here on an error, because the next line dereferences the result. The result
        // has two layers: whether the call succeeded, and whether it changed the document.
        ASSERT_TRUE(changed) << changed.error().message();
        EXPECT_EQ(*changed, c.changed);
        EXPECT_EQ(shape(session.document()), c.after);
        EXPECT_EQ(session.caret(), c.caret_after.value_or(c.caret));
        EXPECT_EQ(step_kinds(session), c.steps);
        // Has to run before the undo below, so that it examines the caches as the deletion itself
        // patched them.
        expect_caches_in_step(session);
        if (!c.steps.empty()) {
            // One undo takes the whole step back.
            ASSERT_TRUE(session.undo());
            EXPECT_EQ(shape(session.document()), shape(c.before));
        }
    }
}

// Covers three outcomes of backspace: characters go (Backspacing), the markers before a block go
// (Join), or a list item becomes a plain paragraph (Item). The count is clamped to the text before
// the caret: at offset 2 of "abc" a count of 5 removes "ab" and leaves "c" without touching
// another block.
TEST(SessionDeleting, BackspaceDeletesCharsOrJoinsAtABlockStart) {
    // After a join the caret sits at the end of the preceding text, so {id(4), 0} becomes {id(2),
    // 3} behind "abc". With no text before the markers it stays put. Touching markers count as one
    // break, but an empty text between two paragraphs separates them, so only the nearer marker
    // goes. In the last case text 5 belongs to the take that is not in use, so the key succeeds
    // and changes nothing.
    const KeyCase cases[] = {
        {"inside a word",
         two_paragraphs(),
         {id(4), 2},
         1,
         R"(seq[ "abc" para "df" ])",
         true,
         CaretPosition{id(4), 1},
         {K::Backspacing}},
        {"more than the caret's position deletes from the start",
         two_paragraphs(),
         {id(2), 2},
         5,
         R"(seq[ "c" para "def" ])",
         true,
         CaretPosition{id(2), 0},
         {K::Backspacing}},
        {"at a paragraph's start",
         two_paragraphs(),
         {id(4), 0},
         1,
         R"(seq[ "abc" "def" ])",
         true,
         CaretPosition{id(2), 3},
         {K::Join}},
        {"a heading followed by a paragraph joins into the heading",
         document(seq(1, {section(2, 1), text(3, "Title"), para(4), text(5, "body")})),
         {id(5), 0},
         1,
         R"(seq[ section1 "Title" "body" ])",
         true,
         CaretPosition{id(3), 5},
         {K::Join}},
        {"the markers opening the first block",
         document(seq(1, {para(2), text(3, "ab")})),
         {id(3), 0},
         1,
         R"(seq[ "ab" ])",
         true,
         std::nullopt,
         {K::Join}},
        {"a run of touching markers goes whole",
         document(seq(1, {text(2, "ab"), section(3, 2), para(4), text(5, "cd")})),
         {id(5), 0},
         1,
         R"(seq[ "ab" "cd" ])",
         true,
         CaretPosition{id(2), 2},
         {K::Join}},
        {"an empty paragraph parts two runs",
         document(seq(1, {text(2, "ab"), para(3), text(4, ""), para(5), text(6, "cd")})),
         {id(6), 0},
         1,
         R"(seq[ "ab" para "" "cd" ])",
         true,
         CaretPosition{id(4), 0},
         {K::Join}},
        {"a list item's start unlists it",
         document(seq(1, {text(2, "a"), item(3, true, 2), text(4, "b")})),
         {id(4), 0},
         1,
         R"(seq[ "a" para "b" ])",
         true,
         std::nullopt,
         {K::Item}},
        {"position 0",
         two_paragraphs(),
         {id(2), 0},
         1,
         R"(seq[ "abc" para "def" ])",
         false,
         std::nullopt,
         {}},
        {"a count of 0",
         two_paragraphs(),
         {id(4), 2},
         0,
         R"(seq[ "abc" para "def" ])",
         false,
         std::nullopt,
         {}},
        {"a caret not in view",
         document(seq(1, {text(2, "ab"), alt(3, {text(4, "xy"), text(5, "q")})})),
         {id(5), 1},
         1,
         R"(seq[ "ab" alt{"xy" "q"} ])",
         false,
         std::nullopt,
         {}},
    };
    run_key_cases(cases, true);
}

// The forward twin of the backspace test. The caret stays where it was in all these cases, because
// what goes lies after it. The count is clamped to the rest of the text: at offset 1 of "def" a
// count of 9 removes "ef". The following block is joined only when the caret already stands at the
// text's end.
TEST(SessionDeleting, DeleteDeletesCharsOrJoinsAtABlockEnd) {
    const KeyCase cases[] = {
        {"inside a word",
         two_paragraphs(),
         {id(2), 1},
         1,
         R"(seq[ "ac" para "def" ])",
         true,
         std::nullopt,
         {K::Deleting}},
        {"more than is left",
         two_paragraphs(),
         {id(4), 1},
         9,
         R"(seq[ "abc" para "d" ])",
         true,
         std::nullopt,
         {K::Deleting}},
        {"at a paragraph's end",
         two_paragraphs(),
         {id(2), 3},
         1,
         R"(seq[ "abc" "def" ])",
         true,
         std::nullopt,
         {K::Join}},
        {"before a run of touching markers",
         document(seq(1, {text(2, "ab"), section(3, 2), para(4), text(5, "cd")})),
         {id(2), 2},
         1,
         R"(seq[ "ab" "cd" ])",
         true,
         std::nullopt,
         {K::Join}},
        {"at the document's end",
         two_paragraphs(),
         {id(4), 3},
         1,
         R"(seq[ "abc" para "def" ])",
         false,
         std::nullopt,
         {}},
        {"a count of 0",
         two_paragraphs(),
         {id(2), 1},
         0,
         R"(seq[ "abc" para "def" ])",
         false,
         std::nullopt,
         {}},
    };
    run_key_cases(cases, false);
}

// Repeated keys of one kind merge into one undo step, and a change of direction begins another.
TEST(SessionDeleting, ARunOfOneKindIsOneStep) {
    Session session = Session::from_document(document(seq(1, {text(2, "abcdefgh")})));
    session.set_cursor(id(2), 6);
    // From offset 6 these remove f, e and d, leaving "abcgh" with the caret at 3. The two forward
    // deletions then remove g and h.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(session.delete_backward(1));
    ASSERT_TRUE(session.delete_forward(1));
    ASSERT_TRUE(session.delete_forward(1));
    EXPECT_EQ(shape(session.document()), R"(seq[ "abc" ])");
    EXPECT_EQ(step_kinds(session), (std::vector<StepKind>{K::Backspacing, K::Deleting}));
    EXPECT_EQ(session.caret(), (CaretPosition{id(2), 3}));
    // The first undo restores both forward deletions at once, the second all three backspaces
    // along with the caret they started from.
    ASSERT_TRUE(session.undo());
    EXPECT_EQ(shape(session.document()), R"(seq[ "abcgh" ])");
    ASSERT_TRUE(session.undo());
    EXPECT_EQ(shape(session.document()), R"(seq[ "abcdefgh" ])");
    EXPECT_EQ(session.caret(), (CaretPosition{id(2), 6}));
}

// With a selection present, all four deletion keys do the same thing: remove exactly the
// selection, in one step.
TEST(SessionDeleting, ASelectionIsDeletedWholeWhateverTheKey) {
    using Key = SessionResult<bool> (*)(Session&);
    // The count of 3 is there to show that it plays no part once something is selected.
    const std::pair<const char*, Key> keys[] = {
        {"backspace", [](Session& s) { return s.delete_backward(3); }},
        {"delete", [](Session& s) { return s.delete_forward(3); }},
        {"backspace a word", [](Session& s) { return s.backspace_word(); }},
        {"delete a word", [](Session& s) { return s.delete_word(); }},
    };
    for (const auto& [name, key] : keys) {
        SCOPED_TRACE(name);
        Session session = Session::from_document(two_paragraphs());
        // Selects positions 1 to 6 of two_paragraphs: "bc", the break and "d". What is left is "a"
        // and "ef", still two texts but with no paragraph between them.
        session.move_caret(std::nullopt, 6, 1, false);
        const auto changed = key(session);
        ASSERT_TRUE(changed);
        EXPECT_TRUE(*changed);
        EXPECT_EQ(shape(session.document()), R"(seq[ "a" "ef" ])");
        EXPECT_EQ(caret_position(session), 1u);
        EXPECT_FALSE(session.selection());
        // Only the number of steps is checked, not their kind, so that a single undo is known to
        // restore everything.
        EXPECT_EQ(step_kinds(session).size(), 1u);
        expect_caches_in_step(session);
        ASSERT_TRUE(session.undo());
        EXPECT_EQ(shape(session.document()), shape(two_paragraphs()));
    }
    // An empty selection is dropped and the key acts at the caret.
    Session session = Session::from_document(two_paragraphs());
    // Both ends are at 2, so nothing is covered, and backspace removes the "b" before the caret.
    session.move_caret(std::nullopt, 2, 2, true);
    ASSERT_TRUE(session.delete_backward(1));
    EXPECT_EQ(shape(session.document()), R"(seq[ "ac" para "def" ])");
    EXPECT_FALSE(session.selection());
}

// A word deletion stays within the caret's own text. Only when the caret is already at the edge
// does it join blocks, just as the plain key does.
TEST(SessionDeleting, WordDeletionStopsAtTheWordAndTheBlock) {
    // Has no field for an unchanged outcome, since the loop expects each case to change the
    // document.
    struct Case {
        const char* name;
        Document before;
        CaretPosition caret;
        bool backward;
        const char* after;
        std::vector<StepKind> steps;
    };
    // Going back from offset 9 in "one two  " skips the two spaces and then "two", leaving "one ".
    // From offset 6 in "one two" only "tw" goes, leaving "one o". Going forward from 2 in "ab  "
    // finds no word before the block ends, so just the spaces go and the paragraph after them
    // stays.
    const Case cases[] = {
        {"the last word",
         document(seq(1, {text(2, "one two")})),
         {id(2), 7},
         true,
         R"(seq[ "one " ])",
         {K::Backspacing}},
        {"spaces after the word go with it",
         document(seq(1, {text(2, "one two  ")})),
         {id(2), 9},
         true,
         R"(seq[ "one " ])",
         {K::Backspacing}},
        {"a contraction is one word",
         document(seq(1, {text(2, "it's don't")})),
         {id(2), 10},
         true,
         R"(seq[ "it's " ])",
         {K::Backspacing}},
        {"inside a word, its start",
         document(seq(1, {text(2, "one two")})),
         {id(2), 6},
         true,
         R"(seq[ "one o" ])",
         {K::Backspacing}},
        {"not past the block's start",
         two_paragraphs(),
         {id(4), 2},
         true,
         R"(seq[ "abc" para "f" ])",
         {K::Backspacing}},
        {"at the block's start it joins",
         two_paragraphs(),
         {id(4), 0},
         true,
         R"(seq[ "abc" "def" ])",
         {K::Join}},
        {"the next word",
         document(seq(1, {text(2, "one two")})),
         {id(2), 3},
         false,
         R"(seq[ "one" ])",
         {K::Deleting}},
        {"not past the block's end",
         document(seq(1, {text(2, "ab  "), para(3), text(4, "cd")})),
         {id(2), 2},
         false,
         R"(seq[ "ab" para "cd" ])",
         {K::Deleting}},
        {"at the block's end it joins",
         two_paragraphs(),
         {id(2), 3},
         false,
         R"(seq[ "abc" "def" ])",
         {K::Join}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session = Session::from_document(c.before);
        session.set_cursor(c.caret.node, c.caret.offset);
        const auto changed = c.backward ? session.backspace_word() : session.delete_word();
        ASSERT_TRUE(changed);
        EXPECT_TRUE(*changed);
        EXPECT_EQ(shape(session.document()), c.after);
        EXPECT_EQ(step_kinds(session), c.steps);
        expect_caches_in_step(session);
    }
}

// A word deletion may extend the running backspace step, but it closes that step behind it.
TEST(SessionDeleting, AKeyAfterAWordDeletionStartsAStepOfItsOwn) {
    Session session = Session::from_document(document(seq(1, {text(2, "one two three")})));
    session.set_cursor(id(2), 13);
    ASSERT_TRUE(session.delete_backward(1));
    ASSERT_TRUE(session.backspace_word());
    // An empty last kind is what keeps the next backspace from merging, although it has the same
    // kind as the step before.
    EXPECT_FALSE(session.last_kind());
    ASSERT_TRUE(session.delete_backward(1));
    EXPECT_EQ(shape(session.document()), R"(seq[ "one two" ])");
    // Three keys make two steps: the first holds "e" and then "thre", the second only the space
    // that followed "two".
    EXPECT_EQ(step_kinds(session), (std::vector<StepKind>{K::Backspacing, K::Backspacing}));
}

// Boundaries are positions in the text as shown, so a search can cross a paragraph break, unlike
// word deletion, which stops at the block.
TEST(SessionDeleting, WordBoundariesReadTheShownText) {
    // "one two" [0,7), a paragraph [7,9), "x'y z" [9,14); the take not in use is not read.
    const Session session = Session::from_document(document(
        seq(1, {text(2, "one two"), para(3), alt(4, {text(5, "x'y z"), text(6, "hidden")})})));
    struct Case {
        uint64_t position;
        bool forward;
        uint64_t boundary;
    };
    // From 9 backward the search passes the break and lands at 4, the start of "two". From 7
    // forward it passes the break and "x'y" to reach 12. Position 50 lies beyond the end at 14 and
    // is treated as the end, so going back gives 13, the start of "z".
    const Case cases[] = {
        {7, false, 4}, {5, false, 4}, {4, false, 0}, {9, false, 4},  {12, false, 9},
        {0, true, 3},  {3, true, 7},  {7, true, 12}, {14, true, 14}, {50, false, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << (c.forward ? " forward" : " backward"));
        EXPECT_EQ(session.word_boundary(c.position, c.forward), c.boundary);
    }
}

// Offsets count code points, not bytes or visible letters: "noir cafe" with its combining accent
// ends at 10. Stopping between a letter and its mark would leave the mark attached to the wrong
// text. The Thai case has no spaces, so its boundary at 6 cannot come from looking for blanks.
TEST(SessionDeleting, WordDeletionTakesMarksAndViramasWithTheirWord) {
    struct Case {
        const char* name;
        std::string text;
        uint64_t caret;
        bool forward;
        std::string left;
    };
    const Case cases[] = {
        {"forward over a decomposed accent", "cafe\u0301 noir", 0, true, " noir"},
        {"back over a decomposed accent", "noir cafe\u0301", 10, false, "noir "},
        {"back over a virama", "\u0928\u092e\u0938\u094d\u0924\u0947", 6, false, ""},
        {"back over one Thai word",
         "\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35\u0e04\u0e23\u0e31\u0e1a", 10, false,
         "\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35"},
        {"back over a word and the hyphen stays", "well-known", 10, false, "well-"},
        {"forward over an apostrophe", "don't go", 0, true, " go"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session = Session::from_document(document(seq(1, {text(2, c.text)})));
        session.set_cursor(id(2), c.caret);
        ASSERT_TRUE(c.forward ? session.delete_word() : session.backspace_word());
        // The case holds bare text, so it is wrapped here in the form that shape gives a document
        // with a single text.
        EXPECT_EQ(shape(session.document()), "seq[ \"" + c.left + "\" ]");
        expect_caches_in_step(session);
    }
}

// Stored carets and cursors may outlive the structure they were taken in, so this pins down which
// ones can still be used.
TEST(SessionDeleting, CaretChecksAfterAStructuralEdit) {
    Session session = Session::from_document(
        document(seq(1, {text(2, "ab"), para(3), alt(4, {text(5, "xyz"), text(6, "hidden")})})));
    struct Case {
        Ulid node;
        uint64_t offset;
        bool fits;
    };
    // An offset equal to the text's length fits, one more does not. A text in a take that is not
    // in use is accepted, so fitting does not mean being in view. A paragraph, a choice point and
    // an unknown id cannot hold a caret.
    const Case cases[] = {
        {id(2), 2, true},  {id(2), 3, false}, {id(6), 6, true},
        {id(3), 0, false}, {id(4), 0, false}, {id(99), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node.to_string() + " " + std::to_string(c.offset));
        EXPECT_EQ(session.caret_fits(c.node, c.offset), c.fits);
    }

    EXPECT_FALSE(session.resolve_cursor(std::nullopt));
    // Taken before the insertion, because the cursor has to be tied to the text as it was in order
    // to follow it.
    const auto cursor = session.peer().cursor_at({id(5), 1}, true);
    ASSERT_TRUE(cursor);
    ASSERT_TRUE(session.peer().insert_text(id(5), 0, "__"));
    // Two characters went in before offset 1, so the same place in the text is now offset 3.
    EXPECT_EQ(session.resolve_cursor(*cursor), (CaretPosition{id(5), 3}));
}

}  // namespace
}  // namespace penloft::core
