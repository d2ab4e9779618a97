// The Export All pane between runs and during one: its close button, Select All, showing it
// again, the rules of its check boxes and the current row of its list.
#include <gtest/gtest.h>

#include "penloft/app/export_pane/row_stepping.h"
#include "ui/window/frame_record.h"
#include "tests/app/export_pane/export_pane_fixture.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

using core::test::id;

// start() only sets the run up and its waves wait for the loop, so the second close_clicked()
// comes before any file is written. That is why the notice counts 0 of 2.
TEST_F(ExportPaneTest, CloseHidesAnIdlePaneAndOnlyAsksARunningOneToStop) {
    open(choice_points({2}));
    act([](ExportPane& pane, auto& cx) { pane.close_clicked(cx); });
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<ExportPaneEvent::Hide>(events[0].value));
    // The Hide from the idle close is dropped here, so that an empty list further down proves the
    // running close sent no event.
    events.clear();
    start();
    act([](ExportPane& pane, auto& cx) { pane.close_clicked(cx); });
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(pane().running()->cancel_requested);
    finish();
    EXPECT_EQ(notices(), std::vector<std::string>{"Stopped after 0 of 2 files in Ferry"});
}

// The takes are 11 and 12 under choice point 10, and 14, 15 and 16 under choice point 13. The file
// count is the product of the checked takes: 2 x 3 = 6 at first, and 1 x 3 = 3 once 11 is
// unchecked.
TEST_F(ExportPaneTest, ChecksKeepATakePerChoicePointAndFreezeWhileRunning) {
    open(choice_points({2, 3}));
    const auto checked = [&](uint64_t take) { return !pane().model().unchecked().contains(id(take)); };
    // The last checked take of a choice point stays checked.
    act([](ExportPane& pane, auto& cx) { pane.check_take(id(11), false, cx); });
    act([](ExportPane& pane, auto& cx) { pane.check_take(id(12), false, cx); });
    EXPECT_FALSE(checked(11));
    EXPECT_TRUE(checked(12));
    EXPECT_EQ(pane().file_count(), mpz_class(3));
    // Asking for the state a take already has changes nothing.
    act([](ExportPane& pane, auto& cx) { pane.check_take(id(12), true, cx); });
    EXPECT_TRUE(checked(12));
    // While a run goes, no box, row or key changes a check.
    start();
    // The loop is not run between start() and these calls, so the run cannot have ended yet. A
    // call that got through would show: the first or the last would check 11 again, and the click
    // would uncheck 14.
    act([](ExportPane& pane, auto& cx) {
        pane.check_take(id(11), true, cx);
        pane.take_row_clicked(id(14), cx);
        pane.select_all(cx);
    });
    EXPECT_FALSE(checked(11));
    EXPECT_TRUE(checked(14));
    // Select All is refused while a run goes, so the run must end before it is tried again.
    finish();
    // Select All checks every take again and recounts.
    act([](ExportPane& pane, auto& cx) { pane.select_all(cx); });
    EXPECT_TRUE(pane().model().unchecked().empty());
    EXPECT_EQ(pane().file_count(), mpz_class(6));
}

TEST_F(ExportPaneTest, ShowingThePaneAgainStartsAfreshOnlyWhileIdle) {
    open(choice_points({2, 3}));
    act([](ExportPane& pane, auto& cx) { pane.check_take(id(11), false, cx); });
    // The pane is idle, so prepare() drops the uncheck of 11 and takes the new base folder, which
    // need not exist at this point.
    act([&](ExportPane& pane, auto& cx) { pane.prepare(folder / "elsewhere", "Ferry", cx); });
    EXPECT_TRUE(pane().model().unchecked().empty());
    EXPECT_EQ(pane().base_folder(), folder / "elsewhere");

    // The base goes back to the temporary folder because `elsewhere` was not created, and a run
    // does not make a missing base folder.
    act([&](ExportPane& pane, auto& cx) {
        pane.set_base_folder(folder.path(), cx);
        pane.check_take(id(11), false, cx);
    });
    start();
    // During a run prepare() keeps the checks and the base folder but still takes the new name, so
    // the destination becomes the old base with `Boat`.
    act([&](ExportPane& pane, auto& cx) { pane.prepare(folder / "elsewhere", "Boat", cx); });
    EXPECT_FALSE(pane().model().unchecked().empty());
    EXPECT_EQ(pane().base_folder(), folder.path());
    EXPECT_EQ(pane().export_name(), "Boat");
    EXPECT_EQ(pane().destination(), folder / "Boat");
    finish();
}

TEST_F(ExportPaneTest, AHiddenPaneFollowsTheDocumentOnlyOnceShownAgain) {
    open(choice_points({2}));
    act([](ExportPane& pane, auto& cx) { pane.check_take(id(11), false, cx); });
    const size_t rows_before = pane().model().rows().size();
    // Each call adds one take to choice point 10 through the view, not the pane, so the pane's
    // rows change only if it follows the document.
    const auto add_take = [&] {
        view_->update(app(), [](canvas::document::DocumentView& view, auto& vcx) {
            view.add_take(id(10), vcx);
        });
    };
    add_take();
    EXPECT_EQ(pane().model().rows().size(), rows_before + 1) << "shown: the new take's row";

    act([](ExportPane& pane, auto& cx) { pane.set_shown(false, cx); });
    add_take();
    EXPECT_EQ(pane().model().rows().size(), rows_before + 1) << "hidden: the rows stay";
    act([](ExportPane& pane, auto& cx) { pane.set_shown(true, cx); });
    EXPECT_EQ(pane().model().rows().size(), rows_before + 2) << "shown again: both new takes";
    EXPECT_TRUE(pane().model().unchecked().contains(id(11))) << "the checks stay";
}

TEST_F(ExportPaneTest, APaneMadeHiddenReadsTheDocumentOnlyOnceShown) {
    // With `shown` false, open() returns before prepare(), so set_shown(true) alone has to bring
    // in the rows and the count.
    open(choice_points({2, 3}), 4, false);
    EXPECT_TRUE(pane().model().rows().empty());
    EXPECT_FALSE(pane().file_count());
    act([](ExportPane& pane, auto& cx) { pane.set_shown(true, cx); });
    // choice_points() gives the same ids on each call, so a separately built outline can be
    // compared row for row.
    EXPECT_EQ(pane().model().rows(), shared::outline::OutlineModel(choice_points({2, 3})).rows());
    EXPECT_EQ(pane().file_count(), mpz_class(6));
}

TEST_F(ExportPaneTest, TheCurrentRowStepsOverChoicePointsAndTakesAndHoldsAtTheEnds) {
    open(choice_points({2}));
    const auto current = [&] { return pane().current_row() ? pane().current_row()->str() : "none"; };
    std::vector<std::string> keys;
    for (const auto& row : pane().model().rows())
        if (export_pane::is_selectable(row)) keys.push_back(export_pane::row_key(row).str());
    // The three keys are choice point 10 and its takes 11 and 12, in the order of the rows.
    ASSERT_EQ(keys.size(), 3u);
    act([](ExportPane& pane, auto& cx) { pane.step_row(-1, cx); });
    EXPECT_EQ(current(), keys[0]) << "no current row: the first";
    act([](ExportPane& pane, auto& cx) { pane.step_row(-1, cx); });
    EXPECT_EQ(current(), keys[0]);
    // From the first key the steps reach the second and the third, and the last step has nowhere
    // to go and stays.
    act([](ExportPane& pane, auto& cx) {
        pane.step_row(1, cx);
        pane.step_row(1, cx);
        pane.step_row(1, cx);
    });
    EXPECT_EQ(current(), keys[2]);
    // Space on a take row toggles it; the second take stays as the last checked one.
    act([](ExportPane& pane, auto& cx) { pane.check_row(cx); });
    EXPECT_TRUE(pane().model().unchecked().contains(id(12)));
    // The step back lands on take 11. As 12 has just been unchecked, 11 is the last one left and
    // check_row() must not uncheck it.
    act([](ExportPane& pane, auto& cx) { pane.step_row(-1, cx); pane.check_row(cx); });
    EXPECT_FALSE(pane().model().unchecked().contains(id(11)));
}

TEST_F(ExportPaneTest, DrawsIdleRunningAndWithProgress) {
    // Eight choice points of two takes make 256 files, and one worker needs several waves for
    // them, so the run is still going when the clock is moved below.
    open(choice_points({2, 2, 2, 2, 2, 2, 2, 2}), 1);
    window().set_root(*pane_);
    window().record_frames(true);
    window().draw();
    // Every row is drawn under its key, the take rows with their check boxes.
    for (const auto& row : pane().model().rows())
        EXPECT_TRUE(window().frame_record()->bounds_of(export_pane::row_key(row).view()));
    // The key ends in the take's id as a ULID writes it, where 11 is the digit B.
    EXPECT_TRUE(window().frame_record()->holds("export-list", "check-0000000000000000000000000B"));
    start();
    window().draw();
    loop().advance_clock(std::chrono::milliseconds(500));
    ASSERT_TRUE(pane().running()->progress_shown);
    window().draw();
    finish();
    window().draw();
}

TEST_F(ExportPaneTest, DrawsATakeLeftAsTheLastCheckedOneWithItsTooltip) {
    open(choice_points({2}));
    window().set_root(*pane_);
    window().record_frames(true);
    act([](ExportPane& pane, auto& cx) { pane.check_take(id(11), false, cx); });
    window().draw();
    // Take 12, written with the digit C, is the one that can no longer be unchecked, and its box
    // must still be drawn.
    EXPECT_TRUE(window().frame_record()->holds("export-list", "check-0000000000000000000000000C"));
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
