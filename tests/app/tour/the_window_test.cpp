// The window step: the close key refused over unsaved writing and carried out over none, and the
// resize that rewraps the column.
#include "penloft/app/tour/steps/the_window.h"

#include <gtest/gtest.h>

#include "penloft/app/tour/input.h"
#include "step_fixture.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

// The verdict rests on the count alone, so two open windows read as closed just as zero does.
TEST(TheWindowStep, OnlyExactlyOneWindowLeftReadsAsARefusedClose) {
    struct Case {
        size_t open;
        std::string_view verdict;
    };
    for (const Case& c : {Case{0, "THE WINDOW CLOSED"}, Case{1, "the close was refused"},
                          Case{2, "THE WINDOW CLOSED"}})
        EXPECT_EQ(tour::the_window::close_verdict(c.open), c.verdict) << c.open;
}

// The typed text is what makes the document unsaved, so it has to go in before the step runs. The
// question lands in the fixture's dialogs_ list rather than on an attached sheet, which is why the
// report says no sheet while one prompt is recorded.
TEST_F(StepTest, TheCloseKeyOverUnsavedWritingAsksAndLeavesTheWindowOpen) {
    tour::input::type_text(entry_->window, app().to_async(), "kept");
    EXPECT_EQ(report_of(tour::the_window::run(*run_)),
              "drive: close  \u2318W over an untitled penloft: the close was refused · 1 window(s) "
              "open\ndrive: sheet  no sheet was attached · 1 window(s) open\n");
    ASSERT_EQ(dialogs_->prompts.size(), 1u);
    EXPECT_EQ(dialogs_->prompts[0].message, "Do you want to keep this new document “Untitled”?");
}

// Nothing is typed first, so the same key closes the window without a question. The step must
// still get through its sheet line with no window left.
TEST_F(StepTest, TheCloseKeyOverAnUntouchedDocumentClosesIt) {
    EXPECT_EQ(report_of(tour::the_window::run(*run_)),
              "drive: close  \u2318W over an untitled penloft: THE WINDOW CLOSED · 0 window(s) "
              "open\ndrive: sheet  no sheet was attached · 0 window(s) open\n");
}

// Runs one step that narrows and then widens the window, and reads its four lines in that order.
TEST_F(StepTest, NarrowingRewrapsTheColumnAndWideningGivesItsWidthBack) {
    tour::input::type_text(entry_->window, app().to_async(),
                           "A paragraph long enough to wrap in a narrow window, and then some "
                           "more words so that it wraps again when the window is narrower still.");
    const std::string said = report_of(tour::the_window::narrow(*run_));
    std::vector<std::string> lines;
    // The position moves past each newline, so the one that ends the report adds no empty fifth
    // line.
    for (size_t at = 0; at < said.size();) {
        const size_t end = said.find('\n', at);
        lines.push_back(said.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), 4u) << said;
    EXPECT_TRUE(lines[0].starts_with("drive: narrow blocks  1 · drawn  1 · column ")) << lines[0];
    // The window width is padded to four characters, hence two spaces before 560 and one before
    // 1100.
    EXPECT_TRUE(lines[1].starts_with("drive: narrow the window is  560px · the column wraps at "))
        << lines[1];
    EXPECT_TRUE(lines[1].ends_with(" · 1 blocks reshaped for it")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("drive: widen  blocks  1 · ")) << lines[2];
    EXPECT_TRUE(lines[3].starts_with("drive: widen  the window is 1100px · ")) << lines[3];
    // "wraps at " is nine characters long, so adding 9 lands on the number. The search for "px"
    // starts there because the window's own width earlier in the line also ends in px.
    const auto width = [](const std::string& line) {
        const size_t at = line.find("wraps at ") + 9;
        return std::stof(line.substr(at, line.find("px", at) - at));
    };
    // Compares the two column widths without fixing either figure.
    EXPECT_LT(width(lines[1]), width(lines[3]));
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
