// The scripted run's reach into the outline pane on a real document window, offscreen: the
// probe's lines, the click on the take beside the one in use, and the steps that walk, fold,
// name, delete and drag the pane's rows.
#include <functional>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "../shell/shell_fixture.h"
#include "../support/temp_folder.h"
#include "penloft/app/keymap/key_maps.h"
#include "penloft/app/outline/outline.h"
#include "penloft/app/tour/canvas.h"
#include "penloft/app/tour/outline.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/shell.h"
#include "penloft/app/tour/steps/click_alternative_row.h"
#include "penloft/app/tour/steps/drag_a_list.h"
#include "penloft/app/tour/steps/drag_a_section.h"
#include "penloft/app/tour/steps/fold_twice.h"
#include "penloft/app/tour/steps/name_and_delete.h"
#include "penloft/app/tour/steps/outline_for_a_shot.h"
#include "penloft/app/tour/steps/the_outline_pane.h"
#include "penloft/core/plain_text/text_of_nodes.h"
#include "penloft/shared/fixture/nodes.h"
#include "penloft/shared/fixture/samples.h"
#include "ui/backend_qt/qt_window_probe.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

// Runs the scripted steps for the outline pane against a window that really opens, and compares
// what they print with whole lines or parts of them. A test calls open first, since it fills the
// entry and the run that the other helpers and the steps use. Steps that are tasks go through
// printed_by, which turns the event loop until they end; the others are called directly with
// stdout captured around them. Several tests also look at the pane or the document afterwards, so
// that the printed words are not the only evidence.
class OutlineProbeTest : public ShellTest {
protected:
    // The key bindings go in before the window opens, and pending events and a draw follow, so a
    // step starts on a window that has been drawn. The run holds the window and shell of this
    // entry, so opening a second document has to replace the run as well.
    void open(core::Document document) {
        app().bind_keys(keymap::application_bindings());
        entry_ = open_window(shared::document::OpenDocument::from_document(std::move(document), 1));
        run_events();
        // A short pace: the steps' waits only let the window draw.
        run_.emplace(tour::Run{.folder = folder_.path(),
                               .examples_source = {},
                               .pid = 0,
                               .pace = std::chrono::milliseconds(5),
                               .shots = false,
                               .window = entry_->window,
                               .shell = entry_->shell,
                               .app = app().to_async()});
        tour::pacing::draw_now(entry_->window, app().to_async());
    }
    // Lets go of the window entry before the base fixture takes its own state down.
    void TearDown() override {
        entry_.reset();
        ShellTest::TearDown();
    }

    // GoogleTest allows one stdout capture at a time, so this cannot be called while another
    // capture is open.
    std::string probe(std::string_view label) {
        ::testing::internal::CaptureStdout();
        tour::shell::print_outline(entry_->shell, label, app());
        return ::testing::internal::GetCapturedStdout();
    }
    // Runs the step on the event loop to its end and answers what it printed.
    std::string printed_by(ui::Task<void> step) {
        ::testing::internal::CaptureStdout();
        // The step waits between its actions and goes on only while this thread handles events, so
        // the loop below turns them in slices of 5 ms until the task is ready.
        auto task = app().foreground().spawn(std::move(step));
        // A step that never ends fails the test after ten seconds instead of hanging it. The
        // capture is closed even then, so the partial output can be read and a later capture can
        // start.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!task.is_ready() && std::chrono::steady_clock::now() < deadline)
            ui::backend_qt::process_events_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(task.is_ready());
        return ::testing::internal::GetCapturedStdout();
    }
    // Refers to the pane's rows rather than copying them, so ask again after a step instead of
    // keeping the reference.
    const outline::Rows& rows() { return *shell_of(*entry_).outline()->read(app()).rows(); }

    // The lines that begin with `prefix`.
    static std::vector<std::string> lines_with(const std::string& printed,
                                               std::string_view prefix) {
        // getline takes the line break off, so expected lines are written without one. The order
        // of printing is kept, which lets tests index the result.
        std::vector<std::string> kept;
        std::istringstream lines(printed);
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with(prefix)) kept.push_back(line);
        }
        return kept;
    }

    TempFolder folder_;
    // Optional because a window exists only once open has run, and a test may drop it early to
    // open another.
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
    // A row is asked whether it is a take first, because the result of get is dereferenced. In
    // this document the search passes the paragraph, the first fork and its take in use, and stops
    // at row 3.
    while (row < rows().size() && !(rows()[row].kind.is<outline::EntryKind::Take>() &&
                                    !rows()[row].kind.get<outline::EntryKind::Take>()->in_use))
        ++row;
    ASSERT_LT(row, rows().size());
    // The fork and the row's id are copied before the click, which may replace the rows; the id
    // then finds the same row again wherever it stands.
    const core::Ulid fork = rows()[row].kind.get<outline::EntryKind::Take>()->alternative;
    const std::string id = rows()[row].id.str();

    ::testing::internal::CaptureStdout();
    const auto clicked = tour::click_alternative_row(*run_);
    EXPECT_EQ(
        ::testing::internal::GetCapturedStdout(),
        fmt::format("drive: click  outline row {}: the alternative beside the one in use\n", row));
    run_events();
    EXPECT_EQ(clicked, fork);
    const auto* now = shell_of(*entry_).outline()->read(app()).row_by_id(id);
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(now->kind.get<outline::EntryKind::Take>()->in_use);
    // The clicked fork has two takes, rows 2 and 3. An absent fork counts none, so the answer of a
    // click that found nothing can be passed straight on.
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
    // Just the start is compared, as the rows themselves are printed after it.
    EXPECT_TRUE(
        lines.starts_with("drive: expand 1 of 7 rows shown \u2192 7 of 7 \u00b7 the "
                          "keyboard is the penloft\n"
                          "drive: shut   7 of 7 rows shown \u2192 1 of 7 \u00b7 the "
                          "keyboard is the penloft\n"
                          "drive: folds  outline 7 rows, 1 drawn, "))
        << lines;
}

TEST_F(OutlineProbeTest, AWalkWithNoRowThatOpensPrintsOneLineAndLeavesTheKeyboard) {
    open(shared::fixture::document_from_paragraphs({"Only prose here.", "And a second line."}));
    EXPECT_EQ(printed_by(tour::the_outline_pane::run(*run_)),
              "drive: enter  the pane draws no row with rows under it\n");
    EXPECT_EQ(tour::shell::keyboard_holder(entry_->window, app().to_async()), 0);
}

TEST_F(OutlineProbeTest, TheKeyboardWalkOpensAndShutsTheRowAndPutsTheCaretBack) {
    open(shared::fixture::three_sections());
    // Taken before the walk, because the space presses move the caret; the last check compares
    // against it to show that the step put the caret back.
    const uint64_t start = shell_of(*entry_).document_view().read(app()).document_offset();
    const std::string lines = printed_by(tour::the_outline_pane::run(*run_));
    const auto enters = lines_with(lines, "drive: enter  press");
    ASSERT_EQ(enters.size(), 2u) << lines;
    // The first heading starts open: enter shuts it, then opens it; the keyboard stays in the pane.
    EXPECT_EQ(enters[0],
              "drive: enter  press 1 on One: open Some(false) · the caret moved: false "
              "· the keyboard is the outline");
    EXPECT_EQ(enters[1],
              "drive: enter  press 2 on One: open Some(true) · the caret moved: false "
              "· the keyboard is the outline");
    const auto spaces = lines_with(lines, "drive: space  the selection is on");
    ASSERT_EQ(spaces.size(), 3u) << lines;
    // Each space goes one row down from the top, onto a row with a place in the text, and takes
    // the caret there.
    EXPECT_TRUE(spaces[0].starts_with("drive: space  the selection is on Some(\"The first section"))
        << lines;
    EXPECT_TRUE(
        spaces[1].starts_with("drive: space  the selection is on Some(\"Two\") · the "
                              "caret went 10 → 99 in Some(\"Two\")"))
        << lines;
    EXPECT_TRUE(
        spaces[2].starts_with("drive: space  the selection is on Some(\"The second section"))
        << lines;
    EXPECT_TRUE(lines.ends_with("drive: space  esc left the keyboard in the penloft\n")) << lines;
    EXPECT_EQ(shell_of(*entry_).document_view().read(app()).document_offset(), start);
}

TEST_F(OutlineProbeTest, FoldingTwiceOpensTheParagraphWithTheCaretThenClosesIt) {
    open(shared::fixture::paragraph_choice());
    // The caret starts in the first paragraph, outside the one that folds, so the first click has
    // to move it, from 0 to 35.
    tour::canvas::caret_to(shell_of(*entry_).document_view(), app(), 0);
    ::testing::internal::CaptureStdout();
    // This step is not a task, so it is captured here and not through printed_by.
    tour::fold_twice(*run_);
    const std::string lines = ::testing::internal::GetCapturedStdout();
    // The choice point is the second paragraph, which starts after the first one and its break.
    EXPECT_EQ(lines,
              "drive: fold   click 1 opened it: Some(true) · the caret went 0 → 35\n"
              "drive: fold   click 2 closed it: Some(true) · the caret stayed: true\n");
}

TEST_F(OutlineProbeTest, StepsWithNothingToWorkOnSayWhyOrStaySilent) {
    struct Case {
        const char* name;
        // A plain function pointer, because open consumes its document and each case has to build
        // a fresh one. The lambda below captures nothing and so converts to it.
        core::Document (*document)();
        std::function<ui::Task<void>(tour::Run)> step;
        const char* printed;
    };
    // The first document has no takes, so naming ends without a word. In the second, "One." has
    // nothing above it and "Two." nothing below, so neither paragraph has a block on both sides.
    const Case cases[] = {
        {"naming without a take beside the one in use", &shared::fixture::three_sections,
         &tour::name_and_delete::run, ""},
        {"deleting a paragraph with no block either side",
         [] {
             return shared::fixture::document_from_paragraphs({"One.", "Two."});
         },
         &tour::name_and_delete::paragraph,
         "drive: ¶      the pane shows no paragraph with a block either side\n"},
    };
    for (const Case& c : cases) {
        open(c.document());
        EXPECT_EQ(printed_by(c.step(*run_)), c.printed) << c.name;
        // Drops this case's window entry before the next open fills it again.
        entry_.reset();
    }
    open(shared::fixture::three_sections());
    ::testing::internal::CaptureStdout();
    tour::fold_twice(*run_);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "drive: fold   no paragraph carries a variant\n");
}

TEST_F(OutlineProbeTest, NamingAddingAndDeletingATakeShowInThePaneAndTheDeleteIsUndone) {
    open(shared::fixture::two_choices());
    const std::string lines = printed_by(tour::name_and_delete::run(*run_));
    const auto naming = lines_with(lines, "drive: name   ");
    ASSERT_EQ(naming.size(), 2u) << lines;
    // The ids are matched as any digits, so the test does not depend on their values. The first
    // naming is of a fork and the second of one take, which is told by its fork and its own id.
    EXPECT_TRUE(std::regex_match(naming[0], std::regex(R"(drive: name   the pane is naming )"
                                                       R"(Some\(Alt\(Ulid\(\d+\)\)\))")))
        << naming[0];
    EXPECT_TRUE(std::regex_match(
        naming[1], std::regex(R"(drive: name   the pane is naming Some\(Alternative \{ )"
                              R"(alt: Ulid\(\d+\), child: Ulid\(\d+\) \}\))")))
        << naming[1];
    EXPECT_EQ(lines_with(lines, "drive: +"),
              std::vector<std::string>{"drive: +      the variant went 2 → 3 alternatives"});
    // The document starts with 7 rows and the added take makes 8, so the delete goes back to 7.
    // The undo restores the eighth, which the row count at the end checks.
    EXPECT_EQ(lines_with(lines, "drive:        the delete"),
              std::vector<std::string>{"drive:        the delete took a row away: 8 → 7"});
    // Both names and the added take stay; the deleted take is back.
    const auto& document = shell_of(*entry_).document_view().read(app()).session().document();
    // Reads the document itself, not the pane: with "The frost came" and "overnight" in use, the
    // sentence is what it was at the start.
    EXPECT_EQ(core::text_of_nodes(document.root, document.configuration).value(),
              "The frost came overnight.");
    EXPECT_EQ(lines_with(lines, "drive: undo").size(), 1u) << lines;
    std::vector<std::string> names;
    for (const auto& row : rows()) {
        if (row.named) names.push_back(outline::first_text(row).str());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"the arrival", "spare"}));
    EXPECT_EQ(rows().size(), 8u);
}

TEST_F(OutlineProbeTest, DeletingAParagraphKeepsItsNeighboursAndTheUndoBringsItBack) {
    open(shared::fixture::three_sections());
    const std::string lines = printed_by(tour::name_and_delete::paragraph(*run_));
    // The deleted block takes 300 - 214 = 86 characters with it. The long text is cut to 59
    // characters and an ellipsis, so the expected line ends inside a word.
    EXPECT_EQ(lines_with(lines, "drive: ¶      "),
              (std::vector<std::string>{"drive: ¶      Delete Paragraph on The first section holds "
                                        "a short paragraph so that the outli…",
                                        "drive: ¶      6 blocks → 5 · 300 → 214 chars · 0 issues"}))
        << lines;
    EXPECT_EQ(lines_with(lines, "drive:        both"),
              std::vector<std::string>{
                  "drive:        both are still there, and Some(\"Two\") follows One now"});
    // The undo has to restore the place as well as the counts: the paragraph must follow One
    // again, not merely exist somewhere.
    EXPECT_EQ(lines_with(lines, "drive: undo"),
              std::vector<std::string>{"drive: undo   the paragraph is back: 6 blocks · 300 "
                                       "chars · Some(\"The first section holds a short "
                                       "paragraph so that the outli…\") follows One again"})
        << lines;
}

TEST_F(OutlineProbeTest, TheShotSetsTwoHeadingsAndTheUndoTakesThemBack) {
    open(shared::fixture::document_from_paragraphs(
        {"First words.", "Second words.", "Third words.", "Fourth words."}));
    const std::string lines = printed_by(tour::outline_for_a_shot::run(*run_));
    // Parts of lines are searched for, since a row's number and depth come before its kind. The
    // second paragraph becomes the level 1 heading and the fourth the level 2.
    EXPECT_NE(lines.find("h1      Second words."), std::string::npos) << lines;
    EXPECT_NE(lines.find("h2      Fourth words."), std::string::npos) << lines;
    EXPECT_NE(lines.find("drive: shot   the caret is in None\n"), std::string::npos) << lines;
    // No headings may be left, so the undo must take back both changes and not just the later one.
    EXPECT_TRUE(lines.ends_with("drive: shot   undone · 0 headings left\n")) << lines;
}

TEST_F(OutlineProbeTest, DraggingTheLastChapterToTheHeadMovesItAndTheUndoChordMovesItBack) {
    open(shared::fixture::document_from_paragraphs({"Waiting."}));
    // The step brings its own chapters: the window opens on "Waiting." and the first report
    // already reads One, Two, Three.
    const std::string lines = printed_by(tour::drag_a_section::run(*run_));
    EXPECT_EQ(lines_with(lines, "drive: move   the"),
              std::vector<std::string>{"drive: move   the penloft reads One, Two, Three"})
        << lines;
    EXPECT_EQ(
        lines_with(lines, "drive: move   lifted"),
        std::vector<std::string>{"drive: move   lifted Some(\"Three\") · the line is above One"})
        << lines;
    EXPECT_EQ(lines_with(lines, "drive: drop   the"),
              std::vector<std::string>{"drive: drop   the penloft reads Three, One, Two"})
        << lines;
    EXPECT_EQ(lines_with(lines, "drive: undo   the"),
              std::vector<std::string>{"drive: undo   the penloft reads One, Two, Three"})
        << lines;
    // A file the step writes to the run's folder must be gone by its end.
    EXPECT_TRUE(std::filesystem::is_empty(folder_.path()));
}

TEST_F(OutlineProbeTest, ListDragsReportTheDropLineWithTheLevelItOffers) {
    open(shared::fixture::document_from_paragraphs({"Waiting."}));
    const std::string lines = printed_by(tour::drag_a_list::run(*run_));
    // The list goes below the closing paragraph, the item one level deeper under the last item,
    // and the sub-list back to the top level above the closing paragraph.
    const auto drags = lines_with(lines, "drive: lists  ");
    // The first of the four lines is counted but not compared; the other three belong to one drag
    // each.
    ASSERT_EQ(drags.size(), 4u) << lines;
    EXPECT_EQ(drags[1],
              "drive: lists  the list Brush first: the line was at the end of the penloft, at "
              "level 1");
    EXPECT_EQ(
        drags[2],
        "drive: lists  an item Then the dead wood: the line was at the end of the penloft, at "
        "level 2");
    EXPECT_EQ(drags[3],
              "drive: lists  a sub-list the cankered limbs: the line was above Marta keeps the "
              "ladder in the barn., at level 1");
    // One drop for each drag, so a drag that showed the right line but never dropped fails here.
    EXPECT_EQ(lines_with(lines, "drive: drop").size(), 3u) << lines;
    // The undo chord takes back the last drop only: the sub-list is under the moved item again.
    EXPECT_NE(lines.substr(lines.rfind("drive: undo"))
                  .find("d7               item   ▪ the "
                        "cankered limbs"),
              std::string::npos)
        << lines;
    EXPECT_TRUE(std::filesystem::is_empty(folder_.path()));
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
