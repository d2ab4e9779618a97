// The scripted run's reach into the outline pane on a real document window, offscreen: the
// probe's lines and the click on the take beside the one in use.
#include <gtest/gtest.h>

#include "../shell/shell_fixture.h"
#include "penloft/app/keymap/key_maps.h"
#include "penloft/app/outline/outline.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/outline.h"
#include "penloft/app/tour/steps/click_alternative_row.h"
#include "penloft/app/tour/steps/the_outline_pane.h"
#include "ui/backend_qt/qt_window_probe.h"
#include "penloft/shared/fixture/nodes.h"
#include "penloft/shared/fixture/samples.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

class OutlineProbeTest : public ShellTest {
protected:
    void open(core::Document document) {
        app().bind_keys(keymap::application_bindings());
        entry_ = open_window(shared::document::OpenDocument::from_document(std::move(document), 1));
        run_events();
        run_.emplace(tour::Run{.folder = {},
                               .examples_source = {},
                               .pid = 0,
                               .pace = tour::pacing::pace(false),
                               .shots = false,
                               .window = entry_->window,
                               .shell = entry_->shell,
                               .app = app().to_async()});
        tour::pacing::draw_now(entry_->window, app().to_async());
    }
    void TearDown() override {
        entry_.reset();
        ShellTest::TearDown();
    }

    std::string probe(std::string_view label) {
        ::testing::internal::CaptureStdout();
        tour::shell::print_outline(entry_->shell, label, app());
        return ::testing::internal::GetCapturedStdout();
    }
    // Runs the step on the event loop to its end and answers what it printed.
    std::string printed_by(ui::Task<void> step) {
        ::testing::internal::CaptureStdout();
        auto task = app().foreground().spawn(std::move(step));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!task.is_ready() && std::chrono::steady_clock::now() < deadline)
            ui::backend_qt::process_events_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(task.is_ready());
        return ::testing::internal::GetCapturedStdout();
    }
    const outline::Rows& rows() { return *shell_of(*entry_).outline()->read(app()).rows(); }

    std::optional<shell::DocumentWindow> entry_;
    std::optional<tour::Run> run_;
};

TEST_F(OutlineProbeTest, AnEmptyPenloftHasASummaryAndASelectionLineOnly) {
    open(shared::fixture::document_of({}));
    EXPECT_EQ(probe("tree"),
              "drive: tree   outline 0 rows, 0 drawn, 0 stale, 0 issues · the caret is in None\n"
              "drive:        the tree's selection is on None\n");
}

TEST_F(OutlineProbeTest, EachRowShowsItsKindDepthFoldAndTheTakeInUse) {
    open(shared::fixture::two_choices());
    // The paragraph starts closed, so the caret's mark sits on it rather than on a take.
    EXPECT_EQ(probe("tree"),
              "drive: tree   outline 7 rows, 1 drawn, 0 stale, 0 issues \u00b7 the caret is in "
              "Some(\"The frost came\")\n"
              "drive:        the tree's selection is on None\n"
              "drive:        \u25b8 0 d0 para    The frost came overnight. \u203a\n"
              "drive:          1 d1   variant The frost came \u203a\n"
              "drive:          2 d2     alt'ive \u25c9 The frost came  \n"
              "drive:          3 d2     alt'ive \u25cb Frost arrived  \n"
              "drive:          4 d1   variant overnight \u203a\n"
              "drive:          5 d2     alt'ive \u25c9 overnight  \n"
              "drive:          6 d2     alt'ive \u25cb in the night  \n");
}

TEST_F(OutlineProbeTest, TheClickChoosesTheFirstTakeNotInUseAndNamesItsFork) {
    open(shared::fixture::two_choices());
    size_t row = 0;
    while (row < rows().size() && !(rows()[row].kind.is<outline::EntryKind::Take>() &&
                                    !rows()[row].kind.get<outline::EntryKind::Take>()->in_use))
        ++row;
    ASSERT_LT(row, rows().size());
    const core::Ulid fork = rows()[row].kind.get<outline::EntryKind::Take>()->alternative;
    const std::string id = rows()[row].id.str();

    ::testing::internal::CaptureStdout();
    const auto clicked = tour::click_alternative_row(*run_);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              fmt::format("drive: click  outline row {}: the alternative beside the one in use\n",
                          row));
    run_events();
    EXPECT_EQ(clicked, fork);
    const auto* now = shell_of(*entry_).outline()->read(app()).row_by_id(id);
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(now->kind.get<outline::EntryKind::Take>()->in_use);
    EXPECT_EQ(tour::count_alternative_rows(*run_, clicked), 2u);
    EXPECT_EQ(tour::count_alternative_rows(*run_, std::nullopt), 0u);
}

TEST_F(OutlineProbeTest, APenloftWithoutTakesLeavesTheClickWithNothingToChoose) {
    open(shared::fixture::three_sections());
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(tour::click_alternative_row(*run_), std::nullopt);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "drive: click  the pane shows no alternative to use\n");
}

TEST_F(OutlineProbeTest, TheChordHidesThePaneAndShowsItAgain) {
    open(shared::fixture::two_choices());
    ASSERT_TRUE(shell_of(*entry_).outline_shown());
    EXPECT_EQ(printed_by(tour::the_outline_pane::toggle(*run_)),
              "drive: toggle outline away\ndrive: toggle outline showing\n");
    EXPECT_TRUE(shell_of(*entry_).outline_shown());
}

TEST_F(OutlineProbeTest, ExpandingShowsEveryRowAndCollapsingShutsThemAgain) {
    open(shared::fixture::two_choices());
    const std::string lines = printed_by(tour::the_outline_pane::rows(*run_));
    EXPECT_TRUE(lines.starts_with("drive: expand 1 of 7 rows shown \u2192 7 of 7 \u00b7 the "
                                  "keyboard is the penloft\n"
                                  "drive: shut   7 of 7 rows shown \u2192 1 of 7 \u00b7 the "
                                  "keyboard is the penloft\n"
                                  "drive: folds  outline 7 rows, 1 drawn, "))
        << lines;
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
