/*
 * Calls the editing operations of a DocumentView directly and checks the text shown, the caret,
 * the clipboard and the announced events. act() runs each operation as one update and then draws a
 * frame, so the next operation meets a laid-out document. A test opens its document first, because
 * opening builds a new view, and installs a clipboard after that. Recorded events pile up while a
 * document is opened and the caret placed, so tests clear them just before the step they measure.
 * The failure tests spoil the session or its caret on purpose and compare the line printed to
 * stderr.
 */
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "penloft/canvas/clipboard/clipboard.h"
#include "tests/canvas/view_fixture.h"

namespace PENLOFT_FILE_LOCAL {

using namespace penloft;
using canvas::ClipboardContents;
using canvas::document::DocumentView;
using Cx = ui::Context<DocumentView>;
namespace fixture = shared::fixture;

// A clipboard in memory, as another program would leave it.
class HeldClipboard final : public canvas::ClipboardProvider {
public:
    void write(ClipboardContents contents, ui::App&) override {
        ++writes;
        held = std::move(contents);
    }
    // Hands out a copy and keeps `held`, so the same contents can be pasted more than once.
    ClipboardContents read(ui::App&) override { return held; }

    ClipboardContents held;
    // Tells "nothing was written" apart from "empty contents were written", which `held` alone
    // could not.
    int writes = 0;
};

class ViewEditingTest : public canvas::testing::ViewTest {
protected:
    // The test and the view share one object, so a test can fill `held` before a paste and inspect
    // it after a cut. It is installed in the view that is open now; another open builds a new
    // view, which needs its own call.
    std::shared_ptr<HeldClipboard> use_held_clipboard() {
        auto clipboard = std::make_shared<HeldClipboard>();
        act([&](DocumentView& v, Cx&) { v.set_clipboard(clipboard); });
        return clipboard;
    }
    // Without a range the text goes in at the caret.
    void type(std::string_view typed) {
        act([&](DocumentView& v, Cx& cx) { v.type_text(std::nullopt, typed, cx); });
    }
    // Counts what was recorded since the last clear_events(), and other kinds of event are left
    // out.
    size_t edits() { return size_t(std::ranges::count(events, ViewEvent::Edited)); }
};

// While nothing but the session holds its projection, a typed text is adjusted into it where
// it stands: a copy costs a long document's whole projection on every key.
TEST_F(ViewEditingTest, TypingAdjustsTheProjectionWhereItStands) {
    struct Case {
        const char* what;
        std::optional<ui::ByteRange> range;
        std::string expected;
    };
    const Case cases[] = {
        {"a key at the caret", std::nullopt, "abc"},
        {"the input method's text before the caret", ui::ByteRange{0, 0}, "bac"},
    };
    // Gives the bare address, so that the test does not itself become a second holder of the
    // projection.
    const auto shown_projection = [&] { return view().session().projection().get(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open_paragraphs({"ac"});
        place(1);
        const core::Projection* before = shown_projection();
        act([&](DocumentView& v, Cx& cx) { v.type_text(c.range, "b", cx); });
        EXPECT_EQ(text(), c.expected);
        // The text has changed while the address has not, so the object was adjusted rather than
        // replaced.
        EXPECT_EQ(shown_projection(), before);
    }
}

TEST_F(ViewEditingTest, TypingInsertsAtTheCaretAndAnnouncesAnEdit) {
    open_paragraphs({"ac"});
    place(1);
    clear_events();
    type("b");
    EXPECT_EQ(text(), "abc");
    EXPECT_EQ(caret(), 2u);
    EXPECT_EQ(edits(), 1u);
    ASSERT_FALSE(changes.empty());
    // The document's change has to come first among the changes, ahead of other kinds.
    const auto* changed = std::get_if<canvas::document::DocumentChanged>(&changes.front());
    ASSERT_TRUE(changed && changed->batch);
    EXPECT_EQ(changed->batch->count, 1u);
    // The batch must lead to the revision the session has now, or a listener following batches
    // would lag behind it.
    EXPECT_EQ(changed->batch->to_revision, view().session().revision());
}

TEST_F(ViewEditingTest, TypedLineBreaksBecomeSpacesAndHashesAndASpaceMakeAHeading) {
    open_paragraphs({"", "after"});
    place(0);
    // A carriage return and a line feed each give a space of their own, so "\r\n" leaves two after
    // the "b".
    type("a\nb\r\n");
    EXPECT_EQ(text(), "a b  \n\nafter");

    open_paragraphs({"title", "after"});
    place(0);
    type("## ");
    EXPECT_EQ(text().find('#'), std::string::npos);
    const auto& blocks = view().shown()->blocks;
    // The block is looked up by its text, not by offset 0, because a heading's marker stands
    // before it and shifts the offsets.
    const auto title = std::ranges::find_if(blocks, [&](const auto& b) { return text().substr(b.start, b.end - b.start) == "title"; });
    ASSERT_NE(title, blocks.end());
    EXPECT_TRUE(title->section_start);
    EXPECT_EQ(title->section_level, 2u);
}

TEST_F(ViewEditingTest, EnterSplitsAParagraphButInsideATakeIsSilentAndChangesNothing) {
    open_paragraphs({"abcd"});
    place(2);
    act([](DocumentView& v, Cx& cx) { v.paragraph_break(cx); });
    EXPECT_EQ(text(), "ab\n\ncd");

    open(fixture::document_of({fixture::text("Before "), fixture::alt({"one", "two"}), fixture::text(" after")}));
    // "Before " covers offsets 0-7 and the shown take "one" 7-10, so 8 falls between its "o" and
    // "n".
    place(8);
    clear_events();
    testing::internal::CaptureStderr();
    act([](DocumentView& v, Cx& cx) { v.paragraph_break(cx); });
    // Enter inside a take is a quiet refusal, unlike a failed split, which prints a line.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(text(), "Before one after");
    EXPECT_TRUE(events.empty());
}

TEST_F(ViewEditingTest, BackspaceAndDeleteAtBlockEdgesJoinTheBlocks) {
    open_paragraphs({"ab", "cd"});
    // "ab" covers 0-2 and the break 2-4, so 4 is the start of "cd". One backspace removes both
    // line feeds and leaves the caret at the seam, 2.
    place(4);
    act([](DocumentView& v, Cx& cx) { v.backspace(cx); });
    EXPECT_EQ(text(), "abcd");
    EXPECT_EQ(caret(), 2u);

    open_paragraphs({"ab", "cd"});
    // The same break seen from its other side, at the end of "ab".
    place(2);
    act([](DocumentView& v, Cx& cx) { v.delete_forward(cx); });
    EXPECT_EQ(text(), "abcd");
}

TEST_F(ViewEditingTest, DeletingToALineEdgeAtThatEdgeTakesOneCharacter) {
    open_paragraphs({"abc def"});
    // Offset 7 is the end of the line and of the document, so nothing follows that could be
    // deleted. From 4 the deletion takes "def", from 2 it takes "ab", and at 0 nothing stands
    // before the caret.
    place(7);
    act([](DocumentView& v, Cx& cx) { v.delete_to_line_end(cx); });
    EXPECT_EQ(text(), "abc def");
    place(4);
    act([](DocumentView& v, Cx& cx) { v.delete_to_line_end(cx); });
    EXPECT_EQ(text(), "abc ");
    place(2);
    act([](DocumentView& v, Cx& cx) { v.delete_to_line_start(cx); });
    EXPECT_EQ(text(), "c ");
    place(0);
    act([](DocumentView& v, Cx& cx) { v.delete_to_line_start(cx); });
    EXPECT_EQ(text(), "c ");
}

TEST_F(ViewEditingTest, AMarkToggleAnnouncesOnlyWhenTheDocumentOrTheMarksAtTheCaretChanged) {
    open_paragraphs({"plain words"});
    place(2);
    // Extends the selection from 2 to the end of "plain" at 5, so the toggle marks "ain" and gives
    // one span.
    act([](DocumentView& v, Cx& cx) { v.move_by_word(true, true, cx); });
    clear_events();
    act([](DocumentView& v, Cx& cx) { v.toggle_mark(core::Mark::Strong, cx); });
    EXPECT_EQ(std::ranges::count(events, ViewEvent::MarkToggled), 1);
    ASSERT_EQ(view().shown()->spans.size(), 1u);
    EXPECT_EQ(view().shown()->spans[0].mark, core::Mark::Strong);

    // Now nothing is selected. The toggle changes the marks for the next typed text, which is
    // announced as well, and the "x" typed then carries Emphasis and makes the second span.
    place(8);
    clear_events();
    act([](DocumentView& v, Cx& cx) { v.toggle_mark(core::Mark::Emphasis, cx); });
    EXPECT_EQ(std::ranges::count(events, ViewEvent::MarkToggled), 1);
    type("x");
    EXPECT_EQ(view().shown()->spans.size(), 2u);
}

TEST_F(ViewEditingTest, CopyWithNothingSelectedWritesNothingAndCutDeletesNothing) {
    open_paragraphs({"abc"});
    auto clipboard = use_held_clipboard();
    place(1);
    act([](DocumentView& v, Cx& cx) {
        EXPECT_FALSE(v.copy_selection(cx.app()));
        v.cut(cx);
    });
    EXPECT_EQ(clipboard->writes, 0);
    EXPECT_EQ(text(), "abc");
}

TEST_F(ViewEditingTest, CopyThenPasteKeepsTheTextAndItsMarks) {
    open_paragraphs({"bold move"});
    auto clipboard = use_held_clipboard();
    place(0);
    // Selects "bold" and marks it, then extends the same selection over " move" before cutting.
    // The toggle must leave the selection standing, or the cut would miss the first word.
    act([](DocumentView& v, Cx& cx) {
        v.move_by_word(true, true, cx);
        v.toggle_mark(core::Mark::Strong, cx);
        v.move_by_word(true, true, cx);
        v.cut(cx);
    });
    ASSERT_EQ(clipboard->writes, 1);
    EXPECT_EQ(clipboard->held.text, "bold move");
    EXPECT_TRUE(clipboard->held.fragment);
    EXPECT_TRUE(clipboard->held.html);
    EXPECT_EQ(text(), "");
    act([](DocumentView& v, Cx& cx) { v.paste(cx); });
    EXPECT_EQ(text(), "bold move");
    ASSERT_EQ(view().shown()->spans.size(), 1u);
    // The mark comes back on "bold" alone, bytes 0-4, not on the whole pasted text.
    EXPECT_EQ(view().shown()->spans[0].end, 4u);
}

TEST_F(ViewEditingTest, PastedTextIsTypedOnOneLineAndBecomesParagraphsOnSeveral) {
    open_paragraphs({"x"});
    auto clipboard = use_held_clipboard();
    place(1);
    clipboard->held = ClipboardContents{.text = "one", .html = std::nullopt, .rtf = std::nullopt, .fragment = std::nullopt};
    act([](DocumentView& v, Cx& cx) { v.paste(cx); });
    EXPECT_EQ(text(), "xone");
    // The caret stands after "one", so the first pasted paragraph continues the line and the
    // second starts a new one.
    clipboard->held.text = "two\n\nthree";
    act([](DocumentView& v, Cx& cx) { v.paste(cx); });
    EXPECT_EQ(text(), "xonetwo\n\nthree");
    // Contents with no form filled in must paste as nothing, without an event.
    clipboard->held = ClipboardContents{};
    clear_events();
    act([](DocumentView& v, Cx& cx) { v.paste(cx); });
    EXPECT_TRUE(events.empty());
}

TEST_F(ViewEditingTest, TheWordBeingTypedIsKeptOnlyWhileItEndsInAWordCharacter) {
    open_paragraphs({"x"});
    place(1);
    type(" café");
    ASSERT_TRUE(view().typing_word());
    // Offsets count bytes: "x" and the space take 0-2, and "café" takes five bytes because "é" has
    // two, which gives 2-7.
    EXPECT_EQ(view().typing_word()->start, 2u);
    EXPECT_EQ(view().typing_word()->end, 7u);
    type(".");
    EXPECT_FALSE(view().typing_word());
}

TEST_F(ViewEditingTest, TwoTypedHyphensBecomeADash) {
    open_paragraphs({"a"});
    place(1);
    // Two separate updates, as two key presses would be; the second finds the first hyphen already
    // in the text.
    type("-");
    type("-");
    EXPECT_EQ(text(), "a—");
}

// Each failing edit prints its own line and leaves the text as it was.
struct FailureCase {
    // The beginning of the expected line. The error's own words follow it and are not compared.
    const char* line;
    std::function<void(DocumentView&, Cx&)> fail;
};

class ViewFailureTest : public ViewEditingTest {
protected:
    // "ab", a paragraph break, "cd"; the session's peer loses the break behind its back, so
    // that deleting across it fails.
    void lose_the_break() {
        act([](DocumentView& v, Cx&) {
            // The root's children are "ab", the break's marker and "cd", so index 1 is the marker.
            const core::Ulid marker = (*v.session().document().root.children())[1].id();
            ASSERT_TRUE(v.session().peer().delete_node(marker));
            // Selects 1-5, that is "b", the break and "c". The session still shows the break, so
            // the selection can be made, but carrying out a deletion over it meets the missing
            // node.
            v.session().move_caret(std::nullopt, 1, 5, true);
        });
    }
    // The caret stands in a node no document holds.
    static void lose_the_caret(DocumentView& v) { v.session().set_cursor(core::Ulid{9, 9}, 1); }
};

TEST_F(ViewFailureTest, EveryFailedEditPrintsItsLabelledLine) {
    // Handed straight to finish_list_edit as the result of a list edit, so that case needs no
    // spoilt document.
    const core::SessionError refused = core::SessionError::NoCursor{};
    const std::vector<FailureCase> selection_cases = {
        {"canvas: backspace failed: ", [](DocumentView& v, Cx& cx) { v.backspace(cx); }},
        {"canvas: delete failed: ", [](DocumentView& v, Cx& cx) { v.delete_forward(cx); }},
        {"canvas: backspace by word failed: ", [](DocumentView& v, Cx& cx) { v.backspace_word(cx); }},
        {"canvas: delete by word failed: ", [](DocumentView& v, Cx& cx) { v.delete_word(cx); }},
        {"canvas: delete to line start failed: ", [](DocumentView& v, Cx& cx) { v.delete_to_line_start(cx); }},
        {"canvas: delete to line end failed: ", [](DocumentView& v, Cx& cx) { v.delete_to_line_end(cx); }},
    };
    for (const auto& c : selection_cases) {
        SCOPED_TRACE(c.line);
        // Every case starts from a fresh document, because lose_the_break() leaves the session and
        // its peer at odds.
        open_paragraphs({"ab", "cd"});
        lose_the_break();
        clear_events();
        testing::internal::CaptureStderr();
        act(c.fail);
        const std::string printed = testing::internal::GetCapturedStderr();
        // rfind with position 0 looks for a match at the very start only, so this checks that the
        // output begins with the label.
        EXPECT_EQ(printed.rfind(c.line, 0), 0u) << printed;
        EXPECT_EQ(text(), "ab\n\ncd");
        EXPECT_TRUE(events.empty());
    }
    const std::vector<FailureCase> caret_cases = {
        {"canvas: insert failed: ", [](DocumentView& v, Cx& cx) { lose_the_caret(v); v.type_text(std::nullopt, "x", cx); }},
        {"canvas: split failed: ", [](DocumentView& v, Cx& cx) { lose_the_caret(v); v.paragraph_break(cx); }},
        {"canvas: line break failed: ", [](DocumentView& v, Cx& cx) { lose_the_caret(v); v.line_break(cx); }},
        {"canvas: list item failed: ", [&](DocumentView& v, Cx& cx) { v.finish_list_edit(std::unexpected(refused), cx); }},
        {"canvas: paste failed: ", [](DocumentView& v, Cx& cx) { lose_the_caret(v); v.paste(cx); }},
        {"canvas: select failed: ", [](DocumentView& v, Cx& cx) { v.select_alternative(core::Ulid{5, 5}, core::Ulid{6, 6}, cx); }},
        {"canvas: delete alternative failed: ", [](DocumentView& v, Cx& cx) { v.delete_take(core::Ulid{5, 5}, core::Ulid{6, 6}, cx); }},
        {"canvas: label failed: ", [](DocumentView& v, Cx& cx) { v.label_take(core::Ulid{5, 5}, core::Ulid{6, 6}, "x", cx); }},
        {"canvas: name failed: ", [](DocumentView& v, Cx& cx) { v.name_alternative(core::Ulid{5, 5}, "x", cx); }},
    };
    for (const auto& c : caret_cases) {
        SCOPED_TRACE(c.line);
        open_paragraphs({"ab", "cd"});
        auto clipboard = use_held_clipboard();
        // Two lines make the paste take its own path; text of one line would be typed instead. The
        // other cases leave the clipboard unused.
        clipboard->held.text = "one\ntwo";
        testing::internal::CaptureStderr();
        act(c.fail);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(printed.rfind(c.line, 0), 0u) << printed;
        EXPECT_EQ(text(), "ab\n\ncd");
    }
}

TEST_F(ViewFailureTest, AFailedMarkTogglePrintsItsLineWithTheMarksName) {
    open_paragraphs({"ab cd"});
    act([](DocumentView& v, Cx&) {
        const core::Ulid node = (*v.session().document().root.children())[0].id();
        // A failed ASSERT returns from this lambda alone, and the test body would go on.
        ASSERT_TRUE(v.session().peer().delete_node(node));
        v.session().move_caret(std::nullopt, 0, 4, true);
    });
    testing::internal::CaptureStderr();
    act([](DocumentView& v, Cx& cx) { v.toggle_mark(core::Mark::Underline, cx); });
    const std::string toggled = testing::internal::GetCapturedStderr();
    EXPECT_EQ(toggled.rfind("canvas: toggling underline failed: ", 0), 0u) << toggled;

}

TEST_F(ViewFailureTest, AFailureLineThatCannotBeWrittenIsDroppedAndEditingGoesOn) {
    // In this style the child process runs the test again from its start, so the opening and the
    // lost break below happen there as well.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    open_paragraphs({"ab", "cd"});
    lose_the_break();
    // The child closes stderr before the failing backspace, so the failure line has nowhere to go.
    // It then types "x" and exits with 0 if the text shows it, with 3 if not; a crash would give
    // neither.
    EXPECT_EXIT(
        {
            ::close(STDERR_FILENO);
            act([](DocumentView& v, Cx& cx) { v.backspace(cx); });
            place(1);
            type("x");
            std::exit(text().find('x') != std::string::npos ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace PENLOFT_FILE_LOCAL
