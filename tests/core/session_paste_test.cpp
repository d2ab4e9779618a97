/*
 * Drives a Session through paste and paste_text and compares the resulting document with the
 * compact string that shape gives for it. Each test builds a small document with numbered ids,
 * places the caret or a selection, pastes, then looks at text, marks, caret and pending steps.
 * Texts alone join the caret's text, while markers and choice points split it and go between the
 * halves. Several tests undo afterwards, because a paste and the deletion of the selection it
 * replaces have to be a single step. No session is shared between tests.
 */
#include <gtest/gtest.h>

#include "block_printer.h"
#include "doc_builders.h"
#include "doc_shape.h"
#include "penloft/core/format/fragment_paste.h"
#include "penloft/core/model/tree_queries.h"
#include "penloft/core/plain_text/text_of_nodes.h"
#include "penloft/core/session/session.h"
#include "session_edit_support.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

// Takes the marks ahead of the configuration, the reverse of the order in which Fragment is
// filled, so a test can give marks and leave the chosen takes out.
Fragment fragment_of(std::vector<DocNode> nodes, MarksMap marks = {},
                     AltConfiguration configuration = {}) {
    return Fragment{std::move(nodes), std::move(configuration), std::move(marks)};
}

// A failed read comes back as its message in angle brackets, so the comparison fails with the
// reason in view instead of dereferencing an error. Choice points are read through the
// configuration, so a take that is not chosen adds nothing to the string.
std::string text_of(const Session& session) {
    const auto read = text_of_nodes(session.document().root, session.document().configuration);
    return read ? *read : "<" + read.error().message() + ">";
}

// The pasted texts add 4 + 9 = 13 characters at offset 2, which puts the caret at 15. The strong
// range 4..9 of the second text shifts by the 2 characters before the caret and the 4 of "one ",
// giving 10..15.
TEST(Paste, TextsAloneFlowIntoTheCaretsTextWithTheirMarks) {
    Session session = Session::from_document(document(seq(1, {para(2), text(3, "wxyz")})));
    session.set_cursor(id(3), 2);
    const Fragment texts =
        fragment_of({text(10, "one "), text(11, "two three")}, {{id(11), {{4, 9, Mark::Strong}}}});
    ASSERT_TRUE(session.paste(texts));
    EXPECT_EQ(shape(session.document()), R"(seq[ para "wxone two threeyz"<strong 10..15> ])");
    EXPECT_EQ(session.caret(), (CaretPosition{id(3), 15}));
    EXPECT_EQ(session.pending_steps().size(), 1u);
    EXPECT_EQ(session.pending_steps().back().kind, StepKind::Paste);
    expect_caches_in_step(session);
    // Typing exactly at the end of the strong range must not stretch it, and must open a second
    // step instead of joining the paste.
    ASSERT_TRUE(session.replace_selection("!"));
    EXPECT_EQ(shape(session.document()), R"(seq[ para "wxone two three!yz"<strong 10..15> ])");
    EXPECT_EQ(session.pending_steps().size(), 2u);
}

// The caret stands strictly inside the commented range 0..5, so the two pasted characters widen
// the range to 0..7. The fragment itself carries no comment.
TEST(Paste, PastedTextJoinsTheCommentAroundIt) {
    Document doc = document(seq(1, {text(2, "hello")}));
    doc.comments[id(90)] = Comment{{"A", AuthorKind::Person}, {1, 0}, "c", {}, std::nullopt};
    doc.anchors[id(2)] = {{id(90), 0, 5}};
    Session session = Session::from_document(doc);
    session.set_cursor(id(2), 2);
    ASSERT_TRUE(session.paste(fragment_of({text(10, "XY")})));
    EXPECT_EQ(shape(session.document()), R"(seq[ "heXYllo"<comment 0..7> ])");
}

// A marker in the fragment rules out joining the texts, so "A" and "B" stay nodes of their own and
// the caret's text is divided around them. At the very end an empty text is added, because the
// caret needs a text after the pasted nodes. At the very start no empty text is left in front.
TEST(Paste, NodesGoBetweenTheHalvesOfTheCaretsText) {
    const Fragment structured =
        fragment_of({text(10, "A"), para(11), text(12, "B")}, {{id(12), {{0, 1, Mark::Emphasis}}}});
    const struct {
        const char* name;
        uint64_t offset;
        std::string shape;
        // The caret's node: the old text when it stays after the paste.
        bool caret_on_old;
    } cases[] = {
        {"in the middle", 2, R"(seq[ "he" "A" para "B"<emphasis 0..1> "llo" ])", false},
        {"at the start", 0, R"(seq[ "A" para "B"<emphasis 0..1> "hello" ])", true},
        {"at the end", 5, R"(seq[ "hello" "A" para "B"<emphasis 0..1> "" ])", false},
    };
    for (const auto& c : cases) {
        Session session = Session::from_document(document(seq(1, {text(2, "hello")})));
        session.set_cursor(id(2), c.offset);
        ASSERT_TRUE(session.paste(structured)) << c.name;
        EXPECT_EQ(shape(session.document()), c.shape) << c.name;
        ASSERT_TRUE(session.caret()) << c.name;
        EXPECT_EQ(session.caret()->offset, 0u) << c.name;
        // At offset 0 the whole old text is what follows the paste, so the caret is still in
        // id(2). In the other two cases the text after the paste is a different node.
        EXPECT_EQ(session.caret()->node == id(2), c.caret_on_old) << c.name;
        EXPECT_EQ(session.document().root.children()->back().id(), session.caret()->node) << c.name;
        expect_caches_in_step(session);
        // The split and the inserted nodes have to go together, leaving "hello" as one text again.
        ASSERT_TRUE(session.undo()) << c.name;
        EXPECT_EQ(shape(session.document()), R"(seq[ "hello" ])") << c.name;
    }
}

// After the first paste the caret is at the start of "b", so the second copy lands between the
// first copy and "b". The star in the shape marks the chosen take, which has to be carried over to
// the new ids of each copy.
TEST(Paste, PastingTwiceGivesIndependentCopiesThatShowTheCopiedTake) {
    Session session = Session::from_document(document(seq(1, {text(2, "ab")})));
    session.set_cursor(id(2), 1);
    const Fragment choice = fragment_of({para(10), alt(11, {text(12, "x"), text(13, "y")})},
                                        {{id(13), {{0, 1, Mark::Strong}}}}, {{id(11), id(13)}});
    ASSERT_TRUE(session.paste(choice));
    ASSERT_TRUE(session.paste(choice));
    EXPECT_EQ(shape(session.document()),
              R"(seq[ "a" para alt{"x" *"y"<strong 0..1>} para alt{"x" *"y"<strong 0..1>} "b" ])");
    UlidSet ids;
    // Reusing the fragment's ids would make the second paste clash with the first, so no top node
    // may keep id 10 or 11 and no two may be equal.
    for (const DocNode& node : *session.document().root.children()) {
        EXPECT_TRUE(ids.insert(node.id()).second);
        EXPECT_NE(node.id(), id(10));
        EXPECT_NE(node.id(), id(11));
    }
    EXPECT_EQ(session.pending_steps().size(), 2u);
}

// The caret is in "xy", inside a take of alt 3. Markers are refused there at whatever depth of the
// fragment they sit, and even a single line feed is refused with the same error. Text without
// breaks is accepted and gives "xpy".
TEST(Paste, MarkersAndLineFeedsAreRefusedInsideATake) {
    const Document doc =
        document(seq(1, {text(2, "a"), alt(3, {seq(4, {text(5, "xy")}), text(6, "z")})}));
    const SessionError refusal = SessionError::ParagraphBreakInAlt{};
    const struct {
        const char* name;
        std::function<SessionResult<void>(Session&)> paste;
        bool refused;
    } cases[] = {
        {"a marker",
         [](Session& s) {
             return s.paste(fragment_of({text(10, "p"), para(11)}));
         },
         true},
        {"a marker in a choice point",
         [](Session& s) { return s.paste(fragment_of({alt(10, {seq(11, {para(12)})})})); }, true},
        {"a line feed", [](Session& s) { return s.paste_text("p\nq"); }, true},
        {"texts", [](Session& s) { return s.paste(fragment_of({text(10, "p")})); }, false},
        {"a line", [](Session& s) { return s.paste_text("p"); }, false},
    };
    for (const auto& c : cases) {
        Session session = Session::from_document(doc);
        session.set_cursor(id(5), 1);
        const auto pasted = c.paste(session);
        if (c.refused) {
            ASSERT_FALSE(pasted) << c.name;
            EXPECT_EQ(pasted.error(), refusal) << c.name;
            // A refusal must come before anything is edited: the document equals the original, ids
            // included, and no step is pending.
            EXPECT_EQ(session.document(), doc) << c.name;
            EXPECT_TRUE(session.pending_steps().empty()) << c.name;
        } else {
            ASSERT_TRUE(pasted) << c.name;
            EXPECT_EQ(shape(session.document()), R"(seq[ "a" alt{seq[ "xpy" ] "z"} ])") << c.name;
        }
    }
}

// One line feed gives a break and a run of two or more gives a single para, so four in a row make
// no empty paragraphs. CR LF and a lone CR count like LF. The first line joins "x" and the last
// joins "y"; a break at either end of the text leaves that side as it was.
TEST(Paste, PlainTextBreaksAtLineFeeds) {
    const struct {
        std::string text;
        std::string shape;
    } cases[] = {
        {"A\nB\n\nC", R"(seq[ "xA" break "B" para "Cy" ])"},
        {"A\r\nB\r\n\r\nC", R"(seq[ "xA" break "B" para "Cy" ])"},
        {"A\rB\r\rC", R"(seq[ "xA" break "B" para "Cy" ])"},
        {"A\n", R"(seq[ "xA" break "y" ])"},
        {"A\n\n", R"(seq[ "xA" para "y" ])"},
        {"A\n\n\n\n", R"(seq[ "xA" para "y" ])"},
        {"\nA", R"(seq[ "x" break "Ay" ])"},
        {"A\n\nB\nC\n\nD", R"(seq[ "xA" para "B" break "C" para "Dy" ])"},
        {"\n\n\n", R"(seq[ "x" para "y" ])"},
        {"\n\nA\n\n", R"(seq[ "x" para "A" para "y" ])"},
    };
    for (const auto& c : cases) {
        Session session = Session::from_document(document(seq(1, {text(2, "xy")})));
        session.set_cursor(id(2), 1);
        ASSERT_TRUE(session.paste_text(c.text)) << c.text;
        EXPECT_EQ(shape(session.document()), c.shape) << c.text;
        EXPECT_EQ(session.pending_steps().size(), 1u) << c.text;
        EXPECT_EQ(session.pending_steps().back().kind, StepKind::Paste) << c.text;
        expect_caches_in_step(session);
        ASSERT_TRUE(session.undo()) << c.text;
        EXPECT_EQ(shape(session.document()), R"(seq[ "xy" ])") << c.text;
    }
}

// The first line continues the text before the caret, marks and all; the tail keeps its own.
TEST(Paste, LinesPastedInsideAMarkTakeItOnlyWhereTypingWould) {
    Document doc = document(seq(1, {text(2, "xyz")}));
    doc.marks[id(2)] = {{0, 3, Mark::Strong}};
    Session session = Session::from_document(doc);
    session.set_cursor(id(2), 1);
    // "A" is inserted within strong 0..3 and takes the mark, giving 0..2. "B" and "C" become plain
    // texts. "D" is put before "yz" without the mark, so the tail's range starts at 1.
    ASSERT_TRUE(session.paste_text("A\nB\nC\n\nD"));
    EXPECT_EQ(shape(session.document()),
              R"(seq[ "xA"<strong 0..2> break "B" break "C" para "Dyz"<strong 1..3> ])");
    const auto& texts = session.projection()->texts;
    EXPECT_EQ(session.caret(), (CaretPosition{texts.back().node, 1}));
    expect_caches_in_step(session);
    ASSERT_TRUE(session.undo());
    EXPECT_EQ(session.document(), doc);
}

TEST(Paste, ThreeLinesAreOneStepThatOneUndoTakesBack) {
    Session session = Session::from_document(document(seq(1, {para(2), text(3, "start end")})));
    session.set_cursor(id(3), 6);
    ASSERT_TRUE(session.paste_text("A\nB\n\nC"));
    // A para reads as two line feeds and a break as one, so the leading para accounts for the
    // first two characters.
    EXPECT_EQ(text_of(session), "\n\nstart A\nB\n\nCend");
    ASSERT_TRUE(session.caret());
    EXPECT_EQ(session.caret()->offset, 1u);
    EXPECT_EQ(session.document().root.children()->back().id(), session.caret()->node);
    EXPECT_EQ(session.pending_steps().size(), 1u);
    // With no last kind after the paste, the "!" typed next cannot be merged into it and one undo
    // removes the "!" alone.
    EXPECT_EQ(session.last_kind(), std::nullopt);
    ASSERT_TRUE(session.replace_selection("!"));
    EXPECT_EQ(text_of(session), "\n\nstart A\nB\n\nC!end");
    EXPECT_EQ(session.pending_steps().size(), 2u);
    ASSERT_TRUE(session.undo());
    ASSERT_TRUE(session.undo());
    EXPECT_EQ(shape(session.document()), R"(seq[ para "start end" ])");
    EXPECT_EQ(session.caret(), (CaretPosition{id(3), 6}));
    ASSERT_TRUE(session.redo());
    EXPECT_EQ(text_of(session), "\n\nstart A\nB\n\nCend");
}

// Deleting 1..3 leaves the caret at the end of "a", with no tail behind it. The last line "D" then
// serves as the text for the caret, and no empty text is added after it.
TEST(Paste, LinesPastedOverASelectionAtTheEndFollowOneAnother) {
    Session session = Session::from_document(document(seq(1, {text(2, "abc")})));
    session.move_caret(std::nullopt, 1, 3, true);
    ASSERT_TRUE(session.paste_text("A\nB\n\nC\nD"));
    EXPECT_EQ(shape(session.document()), R"(seq[ "aA" break "B" para "C" break "D" ])");
    const auto& last = session.document().root.children()->back();
    EXPECT_EQ(session.caret(), (CaretPosition{last.id(), 1}));
    expect_caches_in_step(session);
    ASSERT_TRUE(session.undo());
    EXPECT_EQ(shape(session.document()), R"(seq[ "abc" ])");
}

// Without a line feed paste_text takes the route of typing: the step's kind is Typing, id(2) stays
// the same node, and the caret ends at 1 + 2 = 3. The typed run still counts 0.
TEST(Paste, ALineWithoutLineFeedIsTypedOverTheSelection) {
    Session session = Session::from_document(document(seq(1, {text(2, "abcdef")})));
    session.move_caret(std::nullopt, 1, 4, true);
    ASSERT_TRUE(session.paste_text("XY"));
    EXPECT_EQ(shape(session.document()), R"(seq[ "aXYef" ])");
    EXPECT_EQ(session.pending_steps().back().kind, StepKind::Typing);
    EXPECT_EQ(session.typed_run(), 0u);
    EXPECT_EQ(session.caret(), (CaretPosition{id(2), 3}));
}

TEST(Paste, AFragmentReplacesTheSelection) {
    Session session =
        Session::from_document(document(seq(1, {text(2, "abc"), para(3), text(4, "def")})));
    // A para takes two positions, so "abc" is 0..3, the para 3..5 and "def" 5..8. Selecting 1..6
    // removes "bc", the para and "d", leaving "a" and "ef" around the paste.
    session.move_caret(std::nullopt, 1, 6, true);
    ASSERT_TRUE(session.paste(fragment_of({text(10, "Q"), para(11), text(12, "R")})));
    EXPECT_EQ(text_of(session), "aQ\n\nRef");
    EXPECT_EQ(session.selection(), std::nullopt);
    EXPECT_EQ(session.pending_steps().size(), 1u);
    expect_caches_in_step(session);
    ASSERT_TRUE(session.undo());
    EXPECT_EQ(text_of(session), "abc\n\ndef");
}

// An empty fragment counts as success, yet it must not split the caret's text or leave a step that
// undo would have to pass through.
TEST(Paste, NothingToPasteChangesNothing) {
    Session session = Session::from_document(document(seq(1, {text(2, "ab")})));
    session.set_cursor(id(2), 1);
    ASSERT_TRUE(session.paste(fragment::from_blocks({})));
    ASSERT_TRUE(session.paste(Fragment{}));
    EXPECT_EQ(shape(session.document()), R"(seq[ "ab" ])");
    EXPECT_TRUE(session.pending_steps().empty());
}

// Pasting over a selection normally deletes it first. Empty text has to return before that, so the
// selection and the revision stay as they were.
TEST(Paste, EmptyTextChangesNothingNotEvenTheSelection) {
    const Document doc = document(seq(1, {text(2, "ab")}));
    Session session = Session::from_document(doc);
    session.move_caret(std::nullopt, 0, 1, true);
    ASSERT_TRUE(session.paste_text(""));
    EXPECT_EQ(session.document(), doc);
    EXPECT_TRUE(session.pending_steps().empty());
    EXPECT_EQ(session.selection(), (Selection{0, 1}));
    EXPECT_EQ(session.revision(), 0u);
}

TEST(Paste, BlocksFromOutsideFormatsPasteAsTheirDocument) {
    Session session = Session::from_document(document(seq(1, {text(2, "ab")})));
    session.set_cursor(id(2), 1);
    const std::vector<import::Block> blocks = {{{"T"}, {}, {}, 1},
                                               {{"x", "y"}, {{1, 0, 1, Mark::Strong}}, {}, {}}};
    ASSERT_TRUE(session.paste(fragment::from_blocks(blocks)));
    EXPECT_EQ(shape(session.document()),
              R"(seq[ "a" section1 "T" para "x" break "y"<strong 0..1> "b" ])");
}

TEST(Paste, CopiedBlocksAndAChoicePointReadTheSameWherePasted) {
    Document doc = document(seq(1, {text(2, "intro"), para(3), text(4, "one"),
                                    alt(5, {seq(6, {text(7, "red")}), seq(8, {text(9, "blue")})}),
                                    text(10, "two"), para(11), text(12, "end")}),
                            {{5, 8}});
    doc.marks[id(4)] = {{1, 3, Mark::Emphasis}};
    Session session = Session::from_document(doc);
    // "intro" 0..5, para 5..7, "one" 7..10, "blue" 10..14, "two" 14..17, para 17..19.
    session.set_cursor(id(2), 2);
    session.move_caret(std::nullopt, 2, 16, true);
    const auto copied = session.copy_fragment();
    ASSERT_TRUE(copied);
    const std::string before = text_of(session);
    // The selection 2..16 covers 14 positions. They match string indexes because the text is ASCII
    // and a para is two characters in both.
    const std::string piece = before.substr(2, 14);
    session.set_cursor(id(12), 3);
    ASSERT_TRUE(session.paste(*copied));
    EXPECT_EQ(text_of(session), before + piece);
    // One entry is the original choice point's and the other belongs to the pasted copy under its
    // new id.
    EXPECT_EQ(session.document().configuration.size(), 2u);
    expect_caches_in_step(session);
    ASSERT_TRUE(session.undo());
    EXPECT_EQ(session.document(), doc);
}

TEST(Paste, ContentFromOutsideThatDoesNotFitIsRefusedOrMadeToFit) {
    const Document doc = document(seq(1, {text(2, "ab")}));
    Session session = Session::from_document(doc);
    session.set_cursor(id(2), 1);

    // Two nodes with one id would make marks and chosen takes ambiguous, so the fragment is
    // refused whole.
    const auto twice = session.paste(fragment_of({text(10, "p"), para(11), text(10, "q")}));
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error().message(), "Cannot paste: two nodes of the fragment share an id");
    const auto bytes = session.paste_text("a\xff\xfe\nb");
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().message(), "Cannot paste: the text is not UTF-8");
    EXPECT_EQ(session.document(), doc);
    EXPECT_TRUE(session.pending_steps().empty());

    // Ranges past their texts or of nodes it lacks, a take of another alt, an empty alt.
    const Fragment loose = fragment_of(
        {text(10, "pq"), para(11), alt(12, {text(13, "r")}), alt(14, {}), text(15, "s")},
        {{id(10), {{1, 50, Mark::Strong}, {40, 60, Mark::Emphasis}}}, {id(99), {{0, 1}}}},
        {{id(12), id(10)}, {id(77), id(13)}});
    // Range 1..50 is cut to the two characters of "pq" and 40..60, wholly past them, is dropped.
    // Marks of id(99) and both configuration entries go too: id(10) is no take of alt 12, and 77
    // is not in the fragment.
    ASSERT_TRUE(session.paste(loose));
    EXPECT_EQ(shape(session.document()),
              R"(seq[ "a" "pq"<strong 1..2> para alt{"r"} alt{} "s" "b" ])");
    expect_caches_in_step(session);
    // The range 1..9 must be cut to the length of "tu" before the text joins "b". Cut afterwards,
    // it would reach 1..3 and make "b" strong as well.
    ASSERT_TRUE(session.paste(fragment_of({text(20, "tu")}, {{id(20), {{1, 9, Mark::Strong}}}})));
    EXPECT_EQ(shape(session.document()),
              R"(seq[ "a" "pq"<strong 1..2> para alt{"r"} alt{} "s" "tub"<strong 1..2> ])");
}

// The lines add 1500 * 80 characters, 1000 single line feeds and 500 double ones. Each reads back
// unchanged, so the sizes can be compared exactly, with 2 for "ab". The long line has no line feed
// and makes a step of its own, hence the two undos.
TEST(Paste, AVeryLargeTextPastes) {
    std::string line(80, 'w');
    std::string huge;
    for (int i = 0; i < 1500; ++i)
        huge += line + (i % 3 == 2 ? "\n\n" : "\n");
    const std::string long_line(2'000'000, 'z');
    Session session = Session::from_document(document(seq(1, {text(2, "ab")})));
    session.set_cursor(id(2), 1);
    ASSERT_TRUE(session.paste_text(huge));
    EXPECT_EQ(session.pending_steps().size(), 1u);
    EXPECT_EQ(text_of(session).size(), 2 + huge.size());
    ASSERT_TRUE(session.paste_text(long_line));
    EXPECT_EQ(text_of(session).size(), 2 + huge.size() + long_line.size());
    ASSERT_TRUE(session.undo());
    ASSERT_TRUE(session.undo());
    EXPECT_EQ(shape(session.document()), R"(seq[ "ab" ])");
}

}  // namespace
}  // namespace penloft::core
