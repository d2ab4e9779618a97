/*
 * Checks what a DocumentView hands to the element that draws it, and the view's state for
 * comments, flashes, hover labels and appearance. inputs() asks the view for a fresh element each
 * time, so a test moves the caret first and asks again afterwards. The comment tests share one
 * setup of two overlapping comments. Timed behaviour is driven by the platform's manual clock, so
 * the tests step through delays without waiting.
 */
#include <chrono>

#include <gtest/gtest.h>

#include "tests/canvas/view_fixture.h"

namespace PENLOFT_FILE_LOCAL {

using namespace penloft;
using canvas::DocumentElement;
using canvas::document::CommentAtCaretChanged;
using canvas::document::DocumentView;
using Cx = ui::Context<DocumentView>;
namespace fixture = shared::fixture;

class ViewInputsTest : public canvas::testing::ViewTest {
protected:
    // The element is built inside the update, before act() draws its frame, and carried out
    // through the optional, which the update has filled by the time act() returns.
    DocumentElement inputs() {
        std::optional<DocumentElement> element;
        act([&](DocumentView& v, Cx& cx) { element = v.element_inputs(window(), cx); });
        return std::move(*element);
    }
};

TEST_F(ViewInputsTest, OffsetsReachTheElementInBytesOfTheirText) {
    open_paragraphs({"plain"});
    place(3);
    EXPECT_EQ(inputs().caret->offset, 3u);

    open_paragraphs({"é plain"});
    // The caret is placed by characters, the element counts bytes. Character 3 comes after "é",
    // the space and "p", which take 2 + 1 + 1 = 4 bytes; extending by one character ends at byte
    // 5.
    place(3);
    act([](DocumentView& v, Cx& cx) { v.move_by_chars(1, true, cx); });
    const auto element = inputs();
    EXPECT_EQ(element.caret->offset, 5u);
    // True in the middle of the text too, so the flag does not mean that the offset is 0.
    EXPECT_TRUE(element.caret->at_line_start);
    EXPECT_EQ(element.selection, (canvas::ByteRange{4, 5}));
}

TEST_F(ViewInputsTest, APreviewedTakeHidesTheCaretSelectionAndMatches) {
    open(fixture::document_of({fixture::text("Before "), fixture::alt({"one", "two"}), fixture::text(" after")}));
    place(8);
    // Selects one character inside "one" first, so there is a caret and a selection to hide. Takes
    // count from 0, so preview_take(1) shows "two".
    act([&](DocumentView& v, Cx& cx) {
        v.move_by_chars(1, true, cx);
        v.open_alternatives(window(), cx);
        v.preview_take(1, cx);
    });
    const auto element = inputs();
    EXPECT_EQ(element.shown->text, "Before two after");
    EXPECT_TRUE(element.previewed_alternative);
    // The caret and the selection were counted in the text with "one", while the element shows
    // another text.
    EXPECT_FALSE(element.caret);
    EXPECT_FALSE(element.selection);
    EXPECT_TRUE(element.find_matches.empty());
}

// Two comments over "aaaa bbbb cccc": the first on "aaaa bbbb", the second on "bbbb cccc".
class ViewCommentTest : public ViewInputsTest {
protected:
    void SetUp() override {
        // "aaaa bbbb cccc" covers 0-14 and "tail" 16-20. The second paragraph gives the tests a
        // place outside both comments and a second line.
        open_paragraphs({"aaaa bbbb cccc", "tail"});
        act([&](DocumentView& v, Cx& cx) {
            // comment_range gives an empty result for a range it refuses; both ranges here hold
            // text, so the results are read directly.
            first = *v.comment_range(0, 9, core::Author{"Ann"}, "one", cx);
            second = *v.comment_range(5, 14, core::Author{"Ben"}, "two", cx);
        });
    }
    core::Ulid first;
    core::Ulid second;
};

TEST_F(ViewCommentTest, OverlappingCommentsGiveThreeRunsAndTheActiveOneStandsOut) {
    // At the document's end the caret touches neither comment, so neither is active. The ranges
    // 0-9 and 5-14 then split into 0-5, the overlap 5-9, and 9-14.
    place(20);
    const auto palette = view().style().palette;
    auto highlights = inputs().highlights;
    ASSERT_EQ(highlights.size(), 3u);
    EXPECT_EQ(highlights[0].range, (canvas::ByteRange{0, 5}));
    EXPECT_EQ(highlights[1].range, (canvas::ByteRange{5, 9}));
    EXPECT_EQ(highlights[2].range, (canvas::ByteRange{9, 14}));
    EXPECT_EQ(highlights[0].fill, canvas::tint(palette.ink, palette.comment_alpha));
    EXPECT_EQ(highlights[1].fill, canvas::tint(palette.ink, palette.comment_overlap_alpha));

    // Runs of one fill that touch become one.
    place(2);
    // With the caret in the first comment, its plain part 0-5 and the overlap 5-9 both take the
    // active fill, so they merge into 0-9.
    highlights = inputs().highlights;
    ASSERT_EQ(highlights.size(), 2u);
    EXPECT_EQ(highlights[0].range, (canvas::ByteRange{0, 9}));
    EXPECT_EQ(highlights[0].fill, canvas::tint(palette.ink, palette.comment_active_alpha));
    EXPECT_EQ(highlights[1].fill, canvas::tint(palette.ink, palette.comment_alpha));
    EXPECT_EQ(inputs().comment_offsets, (std::vector<uint64_t>{0, 5}));
}

TEST_F(ViewCommentTest, NextAndPreviousCommentWalkTheirStartsAndReportTheCommentAtTheCaret) {
    place(20);
    // The fixture records ViewEvent and ViewChange; this third kind needs a subscription of its
    // own, held until the test ends.
    std::vector<std::optional<core::Ulid>> reported;
    const auto subscription = app().subscribe<CommentAtCaretChanged>(
        *view_, [&](const auto&, const CommentAtCaretChanged& e, ui::App&) { reported.push_back(e.comment); });
    clear_events();
    act([](DocumentView& v, Cx& cx) { v.previous_comment(cx); });
    EXPECT_EQ(caret(), 5u);
    // Offset 5 lies inside both comments, and the one that starts there is reported.
    EXPECT_EQ(view().comment_at_caret(), second);
    act([](DocumentView& v, Cx& cx) { v.previous_comment(cx); });
    EXPECT_EQ(caret(), 0u);
    act([](DocumentView& v, Cx& cx) { v.previous_comment(cx); });
    EXPECT_EQ(caret(), 0u);
    act([](DocumentView& v, Cx& cx) { v.next_comment(cx); });
    EXPECT_EQ(caret(), 5u);
    // Four calls but three arrivals: the third finds no comment before offset 0 and stays silent.
    EXPECT_EQ(std::ranges::count(events, ViewEvent::CommentReached), 3);
    EXPECT_EQ(reported, (std::vector<std::optional<core::Ulid>>{second, first, second}));
}

TEST_F(ViewCommentTest, CommentingAnEmptyRangeFailsWithoutARefresh) {
    clear_events();
    act([](DocumentView& v, Cx& cx) { EXPECT_FALSE(v.comment_range(3, 3, core::Author{"Ann"}, "x", cx)); });
    // Other kinds of change may be recorded; what must not appear is a change of the document.
    EXPECT_TRUE(std::ranges::none_of(changes, [](const auto& c) {
        return std::holds_alternative<canvas::document::DocumentChanged>(c);
    }));
}

TEST_F(ViewCommentTest, TheCommentHookGivesTheTopOfTheAnchorsLine) {
    const auto top = view().geometry().main_area.origin.y;
    EXPECT_EQ(view().comment_hook(5), top);
    // The text ends at 20, so an offset past it answers like one in the last line.
    EXPECT_EQ(view().comment_hook(1000), view().comment_hook(19));
    EXPECT_GT(*view().comment_hook(19), top);
}

class ViewOperationsTest : public ViewInputsTest {};

TEST_F(ViewOperationsTest, TheFlashFadesInAndOutOverSixHundredMilliseconds) {
    open(fixture::document_of({fixture::text("Before "), fixture::alt({"one", "two"}), fixture::text(" after")}));
    const core::Ulid alt = view().shown()->regions.at(0).alt;
    // An id the document does not hold starts no flash.
    act([&](DocumentView& v, Cx& cx) { v.flash_node(core::Ulid{3, 3}, cx); });
    EXPECT_FALSE(view().flash());
    act([&](DocumentView& v, Cx& cx) { v.flash_node(alt, cx); });
    EXPECT_EQ(view().flash_alpha(app())->second, 1.0f);
    platform_.manual_dispatcher().advance_clock(std::chrono::milliseconds(300));
    // Half of the 600 ms has passed, so the strength has fallen from 1 to about 0.5; the tolerance
    // covers rounding.
    EXPECT_NEAR(view().flash_alpha(app())->second, 0.5f, 0.01f);
    platform_.manual_dispatcher().advance_clock(std::chrono::milliseconds(300));
    EXPECT_FALSE(view().flash_alpha(app()));
}

TEST_F(ViewOperationsTest, TheOutlineMovesTheCaretToANodeAndToAChoicePointsEnd) {
    open(fixture::document_of({fixture::text("Before "), fixture::alt({"one", "two"}), fixture::text(" after")}));
    const core::Ulid alt = view().shown()->regions.at(0).alt;
    bool found = false;
    act([&](DocumentView& v, Cx& cx) { found = v.caret_to_node(alt, cx); });
    EXPECT_TRUE(found);
    // The choice point shows "one" at 7-10: its node is reached at 7 and its end at 10.
    EXPECT_EQ(caret(), 7u);
    act([&](DocumentView& v, Cx& cx) { found = v.caret_to_alt_end(alt, cx); });
    EXPECT_EQ(caret(), 10u);
    act([&](DocumentView& v, Cx& cx) { found = v.caret_to_node(core::Ulid{3, 3}, cx); });
    EXPECT_FALSE(found);
    // The failed search left the caret at 10, and the end edge still counts as being at the choice
    // point.
    EXPECT_EQ(view().alt_id_at_caret(), alt);
}

TEST_F(ViewOperationsTest, ASpanLabelShowsAfterTheDelayOverTheSameSpan) {
    open(fixture::document_of({fixture::text("Before "),
                               fixture::named_alt("ladder", {"first", "one"}, {"second", "two"}),
                               fixture::text(" after")}));
    const core::Ulid alt = view().shown()->regions.at(0).alt;
    act([&](DocumentView& v, Cx& cx) { v.hover_span(alt, cx); });
    // Not shown at 400 ms, shown once the clock has moved 500 ms in all.
    platform_.manual_dispatcher().advance_clock(std::chrono::milliseconds(400));
    EXPECT_FALSE(view().hover_label());
    platform_.manual_dispatcher().advance_clock(std::chrono::milliseconds(100));
    EXPECT_EQ(view().hover_label(), alt);
    EXPECT_EQ(view().span_label(alt)->view(), "ladder");
    // Leaving the span takes the label away at once, without a delay.
    act([&](DocumentView& v, Cx& cx) { v.hover_span(std::nullopt, cx); });
    EXPECT_FALSE(view().hover_label());
}

TEST_F(ViewOperationsTest, TheSameFaceOrAppearanceDoesNotRedraw) {
    open_paragraphs({"a"});
    size_t notified = 0;
    // Counts the view's own notifications. act() draws a frame each time, and that alone must not
    // count.
    const auto observed = app().observe(*view_, [&](const auto&, ui::App&) { ++notified; });
    act([](DocumentView& v, Cx& cx) {
        v.set_face(v.style().font_family, v.style().advance_ratio, cx);
        v.set_dark_appearance(false, cx);
    });
    EXPECT_EQ(notified, 0u);
    // A real change notifies exactly once, which also shows that the observer was listening above.
    act([](DocumentView& v, Cx& cx) { v.set_dark_appearance(true, cx); });
    EXPECT_EQ(notified, 1u);
    EXPECT_TRUE(view().style().palette.dark);
}

}  // namespace PENLOFT_FILE_LOCAL
