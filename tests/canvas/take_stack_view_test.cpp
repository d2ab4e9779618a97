/*
 * Checks how a document view opens, keeps and closes the stack, which has one panel for each take
 * of a choice point. A test opens the document with two choice points, sets the caret by node id
 * and offset, and then changes the view through run. That helper draws a frame after its update,
 * so the assertions read a view that has already been drawn. Emitted events pile up in one list
 * across the steps, so a test either clears the list first or expects the earlier events to be in
 * it still.
 */
#include <gtest/gtest.h>

#include "tests/canvas/takes_fixture.h"

namespace PENLOFT_FILE_LOCAL {

using namespace penloft;
using canvas::ColumnKind;
using canvas::document::DocumentView;
using canvas::document::ViewEvent;
using canvas::testing::id;
using Events = std::vector<ViewEvent>;

class TakeStackViewTest : public canvas::testing::TakesTest {
protected:
    void stack_takes() {
        run([](DocumentView& v, auto& cx, ui::Window&) { v.stack_takes(cx); });
    }
};

TEST_F(TakeStackViewTest, StackTakesOpensAndClosesTheStackOfTheChoicePointAtTheCaret) {
    open_takes();
    // Node 12 is the plain text " end", outside both choice points, so there is nothing to stack
    // and no event.
    caret_at(12, 2);
    stack_takes();
    EXPECT_FALSE(view().stack());
    EXPECT_EQ(events, Events{});

    caret_at(5, 1);
    stack_takes();
    ASSERT_TRUE(view().stack());
    EXPECT_EQ(view().stack()->alternative, id(4));
    EXPECT_EQ(view().stack()->panels.size(), 3u);
    EXPECT_EQ(view().column().kind, ColumnKind::Main);
    EXPECT_EQ(events, Events{ViewEvent::StackOpened});

    // The same call closes an open stack. The list still holds the one StackOpened from before, so
    // closing emits nothing.
    stack_takes();
    EXPECT_FALSE(view().stack());
    EXPECT_EQ(events, Events{ViewEvent::StackOpened});
}

TEST_F(TakeStackViewTest, StackTakesReplacesTheSecondColumnWithTheComparedChoicePoint) {
    open_takes();
    caret_at(10, 0);
    run([](DocumentView& v, auto& cx, ui::Window&) { v.compare(cx); });
    ASSERT_TRUE(view().second());
    // The caret is again in plain text, where the first test got no stack. Here the open
    // comparison supplies the choice point, 9, and the stack takes the second column's place.
    caret_at(12, 2);
    stack_takes();
    EXPECT_FALSE(view().second());
    ASSERT_TRUE(view().stack());
    EXPECT_EQ(view().stack()->alternative, id(9));
}

TEST_F(TakeStackViewTest, PuttingATakeInUseKeepsACaretThatIsStillShown) {
    open_takes();
    caret_at(5, 1);
    stack_takes();
    // Node 8 is shown whichever take is in use. The caret is held as node and offset, so it stays
    // at {8, 1} while its place in the whole text goes from 7 to 6, "xy" being one shorter than
    // "one".
    caret_at(8, 1);
    events.clear();
    run([](DocumentView& v, auto& cx, ui::Window&) { v.put_take_in_use(id(4), id(7), cx); });
    EXPECT_EQ(in_use(4), id(7));
    EXPECT_EQ(view().session().caret(), (core::CaretPosition{id(8), 1}));
    ASSERT_TRUE(view().stack());
    for (const auto& panel : view().stack()->panels)
        EXPECT_EQ(panel.in_use, panel.take == id(7));
    EXPECT_EQ(text(), "ab xy cdp end");
    EXPECT_EQ(events, Events{});
}

TEST_F(TakeStackViewTest, AFailedSelectionIsReportedAndChangesNothing) {
    open_takes();
    caret_at(5, 1);
    stack_takes();
    // Take 11 belongs to choice point 9, so it cannot be selected for 4.
    const std::string written = stderr_of([&] {
        run([](DocumentView& v, auto& cx, ui::Window&) { v.put_take_in_use(id(4), id(11), cx); });
    });
    EXPECT_TRUE(written.starts_with("canvas: select take failed: ")) << written;
    EXPECT_EQ(in_use(4), id(5));
}

TEST_F(TakeStackViewTest, ARebuildThatFindsTheChoicePointGoneClosesTheStack) {
    open_takes();
    caret_at(5, 1);
    stack_takes();
    run([](DocumentView& v, auto& cx, ui::Window& w) { v.collapse(w, cx); });
    EXPECT_FALSE(view().stack());
    EXPECT_EQ(view().column().kind, ColumnKind::Main);
}

TEST_F(TakeStackViewTest, WhatTheContextBarAndTheScriptedRunAsk) {
    open_takes();
    caret_at(8, 1);
    EXPECT_FALSE(view().stack_take_text(id(6)));
    EXPECT_TRUE(view().focused_stack_takes().empty());
    caret_at(5, 1);
    stack_takes();
    caret_at(8, 1);
    EXPECT_EQ(view().stack_take_text(id(6)), "three");
    EXPECT_EQ(view().stack_take_text(id(7)), "xy");
    EXPECT_FALSE(view().stack_take_text(id(8)));
    // Positions count from one: "three" is the second of three takes. Choice point 9 has no take
    // 6, so the next call answers nothing.
    EXPECT_EQ(view().take_position(id(4), id(6)), (std::pair<size_t, size_t>{2, 3}));
    EXPECT_FALSE(view().take_position(id(9), id(6)));

    run([](DocumentView& v, auto& cx, ui::Window&) { v.set_hover_node(id(6), cx); });
    EXPECT_EQ(view().focused_stack_takes(), std::vector{id(6)});
    // Take 5 is the one in use, so hovering it offers no take to act on.
    run([](DocumentView& v, auto& cx, ui::Window&) { v.set_hover_node(id(5), cx); });
    EXPECT_TRUE(view().focused_stack_takes().empty());

    EXPECT_FALSE(view().has_selection());
    EXPECT_TRUE(view().has_word_at_caret());
    select(10, 13);
    EXPECT_TRUE(view().has_selection());
}

class StackSelectButtonTest : public TakeStackViewTest {};

TEST_F(StackSelectButtonTest, TheHoveredTakesSelectButtonPutsItInUse) {
    open_takes();
    caret_at(5, 1);
    stack_takes();
    // The hover comes before the frame, so that the geometry read next is that of a stack with
    // take 6 hovered.
    run([](DocumentView& v, auto& cx, ui::Window&) { v.set_hover_node(id(6), cx); });
    frame();
    const auto geometry = view().geometry();
    ASSERT_TRUE(geometry.stack);
    const auto panel = std::ranges::find(geometry.stack->panels, id(6), &canvas::PanelGeometry::take_id);
    ASSERT_NE(panel, geometry.stack->panels.end());
    const ui::Bounds row = panel->label_row;
    click({row.left() + 8, row.top() + row.size.height / 2});
    frame();
    EXPECT_EQ(in_use(4), id(6));
    ASSERT_TRUE(view().stack());
    EXPECT_TRUE(view().stack()->panels[1].in_use);
}

}  // namespace PENLOFT_FILE_LOCAL
