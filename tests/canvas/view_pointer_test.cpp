/*
 * Drives presses, moves and releases through a DocumentView and checks the caret, selection, popup
 * and focus that result. The tests turn a block and a column into a window point from the view's
 * current geometry, then hand that point to the view inside act. Offsets run through the whole
 * text with two characters between paragraphs, so with "alpha beta" and "gamma" the second block
 * starts at 12.
 */
#include <gtest/gtest.h>

#include "tests/canvas/view_fixture.h"

namespace PENLOFT_FILE_LOCAL {

using namespace penloft;
using canvas::document::DocumentView;
using Cx = ui::Context<DocumentView>;
namespace fixture = shared::fixture;

// Characters are 10 px wide; a press 2 px into a character's cell falls before it.
class ViewPointerTest : public canvas::testing::ViewTest {
protected:
    // The point lies 5 px below the block's top, so columns are those of its first line. Column 3
    // lands 32 px right of the block's left edge.
    ui::Point at_char(size_t block, uint64_t column) {
        const auto& geometry = view().geometry();
        const auto& laid_out = geometry.main_blocks()[block];
        return {geometry.main_area.origin.x + laid_out.shape.left + float(column) * 10 + 2,
                geometry.main_area.origin.y + laid_out.top + 5};
    }
    void press(ui::Point point, size_t clicks = 1, bool shift = false) {
        act([&](DocumentView& v, Cx& cx) { v.pointer_press(point, std::nullopt, clicks, shift, window(), cx); });
    }
};

TEST_F(ViewPointerTest, APressPlacesTheCaretAndADragExtendsTheSelectionUntilRelease) {
    open_paragraphs({"alpha beta", "gamma"});
    press(at_char(0, 3));
    EXPECT_EQ(caret(), 3u);
    EXPECT_TRUE(view().drag_selecting());
    // Column 2 of the second block is offset 12 + 2 = 14; the other end stays where the press put
    // it.
    act([&](DocumentView& v, Cx& cx) { v.pointer_move(at_char(1, 2), true, cx); });
    EXPECT_EQ(selection(), std::pair(uint64_t(3), uint64_t(14)));
    act([](DocumentView& v, Cx&) { v.pointer_release(); });
    // The drag is over, so this move must leave the selection as it was.
    act([&](DocumentView& v, Cx& cx) { v.pointer_move(at_char(0, 1), false, cx); });
    EXPECT_EQ(selection(), std::pair(uint64_t(3), uint64_t(14)));
}

TEST_F(ViewPointerTest, DoubleAndTriplePressesSelectTheWordAndTheBlock) {
    open_paragraphs({"don't stop   now", "next"});
    press(at_char(0, 2), 2);
    EXPECT_EQ(selection(), std::pair(uint64_t(0), uint64_t(5)));
    EXPECT_FALSE(view().drag_selecting());
    // A double press between words takes the run of blanks, offsets 10 to 12, and ends before
    // "now" at 13.
    press(at_char(0, 11), 2);
    EXPECT_EQ(selection(), std::pair(uint64_t(10), uint64_t(13)));
    press(at_char(0, 7), 3);
    EXPECT_EQ(selection(), std::pair(uint64_t(0), uint64_t(16)));
}

TEST_F(ViewPointerTest, AShiftPressExtendsAndAPressBelowTheTextLandsOnTheLastLine) {
    open_paragraphs({"alpha beta", "gamma"});
    press(at_char(0, 2));
    press(at_char(0, 8), 1, true);
    EXPECT_EQ(selection(), std::pair(uint64_t(2), uint64_t(8)));
    const auto& geometry = view().geometry();
    // No character is under this point. Its height picks the last line and its x of 32 picks
    // column 3, which gives 12 + 3 = 15.
    press({geometry.main_area.origin.x + 32, geometry.main_area.origin.y + 250});
    EXPECT_EQ(caret(), 15u);
}

TEST_F(ViewPointerTest, DraggingIntoAChoicePointEndsTheSelectionUnderThePointer) {
    open(fixture::document_of({fixture::text("Before "), fixture::alt({"one", "two"}), fixture::text(" after")}));
    press(at_char(0, 2));
    // "Before " fills offsets 0 to 6, so column 8 is one character into "one".
    act([&](DocumentView& v, Cx& cx) { v.pointer_move(at_char(0, 8), true, cx); });
    EXPECT_EQ(selection(), std::pair(uint64_t(2), uint64_t(8)));
}

TEST_F(ViewPointerTest, APressDropsThePopupPreviewAndTheKeyboardComesBack) {
    open(fixture::document_of({fixture::text("Before "), fixture::alt({"one", "two"}), fixture::text(" after")}));
    // Offset 8 is inside the choice point, which starts at 7, so there are alternatives to open.
    place(8);
    act([&](DocumentView& v, Cx& cx) {
        v.open_alternatives(window(), cx);
        v.preview_take(1, cx);
    });
    ASSERT_TRUE(view().popup() && view().popup()->preview);
    EXPECT_EQ(view().main_text()->text, "Before two after");
    press(at_char(0, 2));
    EXPECT_FALSE(view().popup());
    EXPECT_EQ(view().main_text()->text, "Before one after");
    EXPECT_FALSE(view().active_alt());
    EXPECT_TRUE(view().focus_handle().is_focused(window().focus()));
}

}  // namespace PENLOFT_FILE_LOCAL
