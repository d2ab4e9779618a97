/*
 * Checks the document view's operations on takes: forking, comparing, cycling, collapsing,
 * deleting, moving between choice points and escaping. A test usually opens the sample document,
 * places the caret by node and offset, and performs the operation through `run`. It then looks at
 * the document, at the view's state and at `events`. Events pile up until cleared, so a test
 * clears them wherever it wants those of one operation alone. Operations that cannot be done are
 * expected to emit none, and those that fail also write a line to stderr.
 */
#include <gtest/gtest.h>

#include "tests/canvas/takes_fixture.h"

namespace PENLOFT_FILE_LOCAL {

using namespace penloft;
using canvas::document::DocumentView;
using canvas::document::ViewEvent;
using canvas::testing::id;
using Events = std::vector<ViewEvent>;

// The sample reads "ab one cdp end". Choice point 4 starts at offset 3 and holds takes 5, 6 and 7,
// with 5 ("one") in use; another starts at offset 9 and holds 10 and 11.
class TakeOperationsTest : public canvas::testing::TakesTest {
protected:
    // Turns the caret's place into an offset in the whole shown text, where caret_at takes one
    // within a node. Node 5, offset 1 gives 4: the three characters of "ab " and one of "one".
    uint64_t document_offset() {
        return view().session().caret_offset(*view().session().projection());
    }
};

TEST_F(TakeOperationsTest, ForkWithoutASelectionAddsATakeOnlyInsideAChoicePoint) {
    open_takes();
    // Node 12 lies after both choice points, so there is nothing to add a take to and no selection
    // to make one from.
    caret_at(12, 2);
    run([](DocumentView& v, auto& cx, ui::Window& w) { v.fork(w, cx); });
    EXPECT_EQ(events, Events{});
    EXPECT_FALSE(view().active_alt());

    caret_at(5, 1);
    run([](DocumentView& v, auto& cx, ui::Window& w) { v.fork(w, cx); });
    // The three takes have become four, and the choice point is now the active one.
    EXPECT_EQ(takes_of(4), 4u);
    EXPECT_EQ(view().active_alt(), id(4));
    EXPECT_EQ(events, Events{ViewEvent::Forked});
}

TEST_F(TakeOperationsTest, ForkOfASelectionKeepsItSelectedInTheNewChoicePoint) {
    open_takes(core::test::document(core::test::seq(1, {core::test::text(2, "one two three")})));
    select(4, 7);
    run([](DocumentView& v, auto& cx, ui::Window& w) { v.fork(w, cx); });
    // Asserted because the next line reads through it.
    ASSERT_TRUE(view().active_alt());
    EXPECT_EQ(takes_of(*view().active_alt()), 2u);
    const auto selection = view().session().selection();
    ASSERT_TRUE(selection);
    // The new take shows the same text as the old, so the offsets still mark "two".
    EXPECT_EQ(std::pair(selection->anchor, selection->head), std::pair(uint64_t{4}, uint64_t{7}));
    EXPECT_EQ(view().session().selected_text(), "two");
    EXPECT_EQ(events, Events{ViewEvent::Forked});
}

// The steps follow on from each other without the caret being put back. From 5, forward gives 6, 7
// and then 5 again, and one step back from 5 wraps to 7.
TEST_F(TakeOperationsTest, CyclingGoesRoundTheTakesBothWays) {
    open_takes();
    caret_at(5, 1);
    struct Step {
        int step;
        uint64_t in_use;
    };
    for (const Step s : {Step{1, 6}, Step{1, 7}, Step{1, 5}, Step{-1, 7}}) {
        events.clear();
        run([&](DocumentView& v, auto& cx, ui::Window&) { v.cycle_take(s.step, cx); });
        EXPECT_EQ(in_use(4), id(s.in_use)) << s.step;
        EXPECT_EQ(view().active_alt(), id(4));
        EXPECT_EQ(events, Events{ViewEvent::TakeCycled});
    }
}

TEST_F(TakeOperationsTest, WithTheStackOpenCyclingMovesTheMarkAcrossThePanels) {
    open_takes();
    caret_at(5, 1);
    run([](DocumentView& v, auto& cx, ui::Window&) { v.stack_takes(cx); });
    ASSERT_TRUE(view().stack());
    for (const uint64_t expected : {6, 7, 5}) {
        events.clear();
        run([](DocumentView& v, auto& cx, ui::Window&) { v.cycle_take(1, cx); });
        EXPECT_EQ(in_use(4), id(expected));
        // The stack must survive each cycle, and is asserted again before its panels are read.
        ASSERT_TRUE(view().stack());
        for (const auto& panel : view().stack()->panels)
            EXPECT_EQ(panel.in_use, panel.take == id(expected));
        EXPECT_EQ(events, Events{ViewEvent::TakeCycled});
    }
}

// Take 5 stays in use in the main column, so the second column goes through the others only: it
// opens on 6 and moves to 7.
TEST_F(TakeOperationsTest, WithTheSecondColumnOpenCyclingChangesOnlyTheComparedTake) {
    open_takes();
    caret_at(5, 1);
    run([](DocumentView& v, auto& cx, ui::Window&) { v.compare(cx); });
    ASSERT_TRUE(view().second());
    EXPECT_EQ(view().second()->take, id(6));
    events.clear();
    run([](DocumentView& v, auto& cx, ui::Window&) { v.cycle_take(1, cx); });
    EXPECT_EQ(view().second()->take, id(7));
    EXPECT_EQ(in_use(4), id(5));
    EXPECT_EQ(events, Events{ViewEvent::TakeCycled});

    // A choice point of two takes has one other take: nothing to cycle.
    run([](DocumentView& v, auto& cx, ui::Window&) { v.compare(cx); });
    caret_at(10, 1);
    run([](DocumentView& v, auto& cx, ui::Window&) { v.compare(cx); });
    ASSERT_TRUE(view().second());
    EXPECT_EQ(view().second()->take, id(11));
    // Opening the column may leave events behind; only those of the cycle are to be judged.
    events.clear();
    run([](DocumentView& v, auto& cx, ui::Window&) { v.cycle_take(1, cx); });
    EXPECT_EQ(view().second()->take, id(11));
    EXPECT_EQ(events, Events{});
}

TEST_F(TakeOperationsTest, CollapseKeepsTheTakeInUseAndForgetsTheChoicePoint) {
    open_takes();
    caret_at(12, 2);
    // Outside a choice point this does nothing, so `events` is still empty for the second half.
    run([](DocumentView& v, auto& cx, ui::Window& w) { v.collapse(w, cx); });
    EXPECT_EQ(events, Events{});

    caret_at(5, 1);
    run([](DocumentView& v, auto& cx, ui::Window& w) {
        v.set_active_alt(id(4), cx);
        v.collapse(w, cx);
    });
    // No takes are left because the choice point itself is gone, its place filled by the text of
    // take 5. The active choice point must be cleared with it, or it would name a node that no
    // longer exists.
    EXPECT_EQ(takes_of(4), 0u);
    EXPECT_EQ(text(), "ab one cdp end");
    EXPECT_FALSE(view().active_alt());
    EXPECT_EQ(events, Events{ViewEvent::Collapsed});
}

TEST_F(TakeOperationsTest, DeletingTheTakeInUseKeepsTheChoicePointSelected) {
    open_takes();
    caret_at(5, 1);
    run([](DocumentView& v, auto& cx, ui::Window& w) { v.delete_alternative(w, cx); });
    EXPECT_EQ(takes_of(4), 2u);
    // Only that the deleted take is no longer in use is required, not which of the other two
    // replaces it.
    EXPECT_NE(in_use(4), id(5));
    EXPECT_EQ(view().active_alt(), id(4));
    EXPECT_EQ(events, Events{ViewEvent::AlternativeDeleted});
}

TEST_F(TakeOperationsTest, NextAndPreviousForkSkipTheChoicePointAtTheCaret) {
    struct Case {
        uint64_t node, offset;
        bool forward;
        // None: the caret stays.
        std::optional<uint64_t> expected;
    };
    // As offsets, the carets stand at 1, 4, 12, 4, 12 and 7, and the choice points start at 3 and
    // 9. From 4, inside the first, going back must not stop at 3, the start of the choice point
    // the caret is already in.
    const Case cases[] = {
        {3, 1, true, 3},              // to the first choice point
        {5, 1, true, 9},              // past the one the caret is in
        {12, 2, true, std::nullopt},  // none after
        {5, 1, false, std::nullopt},  // none before the first
        {12, 2, false, 9},            // back to the last
        {8, 1, false, 3},
    };
    for (const Case& c : cases) {
        // Opened anew for each case, so that no case starts from where the last one left the
        // caret.
        open_takes();
        caret_at(c.node, c.offset);
        // Read before the move, since a case without a target expects just this offset afterwards.
        const uint64_t before = document_offset();
        run([&](DocumentView& v, auto& cx, ui::Window& w) { v.move_to_fork(c.forward, w, cx); });
        EXPECT_EQ(document_offset(), c.expected.value_or(before))
            << c.node << ' ' << c.offset << ' ' << c.forward;
        EXPECT_EQ(events, Events{});
    }
}

TEST_F(TakeOperationsTest, EscapeClosesThePopupThenTheSelectionThenTheChoicePoint) {
    open_takes();
    caret_at(5, 1);
    // Sets up three layers for Escape to undo one at a time: an open popup, a selection, and a
    // caret inside a choice point.
    select(4, 5);
    run([](DocumentView& v, auto& cx, ui::Window& w) { v.open_alternatives(w, cx); });
    ASSERT_TRUE(view().popup());

    const auto escape = [&] {
        // Counted afresh for each press, so that a press which undoes something must notify
        // exactly once.
        notifications = 0;
        run([](DocumentView& v, auto& cx, ui::Window& w) { v.escape(w, cx); });
    };
    escape();
    EXPECT_FALSE(view().popup());
    EXPECT_TRUE(focused());
    EXPECT_FALSE(view().active_alt());
    EXPECT_EQ(notifications, 1);
    // The first press must take the popup alone and leave the selection for the next.
    ASSERT_TRUE(view().session().selection());

    escape();
    const auto selection = view().session().selection();
    // No selection and an empty one both count as cleared.
    EXPECT_TRUE(!selection || selection->anchor == selection->head);
    // The caret stays at the selection's head, still inside "one".
    EXPECT_EQ(document_offset(), 5u);
    EXPECT_EQ(notifications, 1);

    escape();
    // The caret leaves the choice point at its end: it starts at 3 and "one" is three long.
    EXPECT_EQ(document_offset(), 6u);
    EXPECT_FALSE(view().affinity());
    EXPECT_EQ(notifications, 1);

    escape();
    // With nothing left to undo, a press must not cause a redraw.
    EXPECT_EQ(notifications, 0);
    // Closing the popup and the later presses emit nothing; the one event is from opening it.
    EXPECT_EQ(events, Events{ViewEvent::PopupOpened});
}

TEST_F(TakeOperationsTest, HeadingEditsRefreshOrReportTheirLabel) {
    open_takes();
    // Both failures are captured together and compared with the whole output, which proves that
    // the paragraph break error is silent and only the missing cursor is written.
    std::string written = stderr_of([&] {
        run([](DocumentView& v, auto& cx, ui::Window&) {
            v.finish_heading_edit(std::unexpected(core::SessionError::ParagraphBreakInAlt{}),
                                  "heading", cx);
            v.finish_heading_edit(std::unexpected(core::SessionError::NoCursor{}), "relevel", cx);
        });
    });
    EXPECT_EQ(written, "canvas: relevel failed: " +
                           core::SessionError(core::SessionError::NoCursor{}).message() + "\n");
    EXPECT_EQ(events, Events{});
    // On success the label goes unused and the event is emitted instead.
    run([](DocumentView& v, auto& cx, ui::Window&) { v.finish_heading_edit({}, "heading", cx); });
    EXPECT_EQ(events, Events{ViewEvent::HeadingChanged});
}

// Each case first brings about a state in which the operation must fail, then performs it with
// stderr captured.
TEST_F(TakeOperationsTest, EachFailureWritesOneLineAndEmitsNothing) {
    struct Case {
        const char* line;
        std::function<void(TakeOperationsTest&)> arrange;
        std::function<void(DocumentView&, ui::Context<DocumentView>&, ui::Window&)> act;
    };
    // The peer loses the choice point the session still shows.
    const auto lose_choice_point = [](TakeOperationsTest& t) {
        // The caret is placed first, while the choice point still exists. Deleting through the
        // peer goes past the view, so the operation starts as usual and fails only when it reaches
        // the document.
        t.caret_at(5, 1);
        t.run([](DocumentView& v, auto&, ui::Window&) {
            ASSERT_TRUE(v.session().peer().delete_node(id(4)));
        });
    };
    // The fork's selection runs from 1 to 4, across the choice point's start at 3. Adding a take
    // fails because node 3 is plain text.
    const Case cases[] = {
        {"canvas: fork failed: ", [](TakeOperationsTest& t) { t.select(1, 4); },
         [](DocumentView& v, auto& cx, ui::Window& w) { v.fork(w, cx); }},
        {"canvas: add failed: ", [](TakeOperationsTest&) {},
         [](DocumentView& v, auto& cx, ui::Window&) { v.add_take(id(3), cx); }},
        {"canvas: delete alternative failed: ", lose_choice_point,
         [](DocumentView& v, auto& cx, ui::Window& w) { v.delete_alternative(w, cx); }},
        {"canvas: cycle failed: ", lose_choice_point,
         [](DocumentView& v, auto& cx, ui::Window&) { v.cycle_take(1, cx); }},
        {"canvas: collapse failed: ", lose_choice_point,
         [](DocumentView& v, auto& cx, ui::Window& w) { v.collapse(w, cx); }},
    };
    for (const Case& c : cases) {
        open_takes();
        c.arrange(*this);
        // Cleared after arranging, so that only the operation's own events count.
        events.clear();
        const std::string written = stderr_of([&] { run(c.act); });
        // Only the beginning is compared, as the rest is the error's own message.
        EXPECT_TRUE(written.starts_with(c.line)) << written;
        EXPECT_EQ(std::ranges::count(written, '\n'), 1) << written;
        EXPECT_TRUE(written.ends_with("\n")) << c.line;
        EXPECT_EQ(events, Events{}) << c.line;
    }
}

}  // namespace PENLOFT_FILE_LOCAL
