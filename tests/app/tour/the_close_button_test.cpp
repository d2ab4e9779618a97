// The last step: a second window on the document and the welcome over the first.
#include "penloft/app/tour/steps/the_close_button.h"

#include <vector>

#include <gtest/gtest.h>

#include "step_fixture.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

// The first argument is the list from before, the second the list from after. Order does not
// matter, and a window that has gone does not count as a new one.
TEST(TheCloseButtonStep, OnlyAWindowMissingFromTheFirstListIsNew) {
    const ui::WindowId a{1}, b{2}, c{3};
    EXPECT_FALSE(tour::the_close_button::opened_another({a, b}, {b, a}));
    EXPECT_FALSE(tour::the_close_button::opened_another({a, b}, {a}));
    EXPECT_TRUE(tour::the_close_button::opened_another({a, b}, {c, a, b}));
    EXPECT_TRUE(tour::the_close_button::opened_another({}, {a}));
}

// The whole output is compared, so the order of the three lines counts as well as their words. The
// fixture opens one window, and the count of 2 in both close lines includes the second one the
// step adds.
TEST_F(StepTest, TheLastStepOpensASecondWindowAndTheWelcomeOverTheFirst) {
    EXPECT_EQ(report_of(tour::the_close_button::run(*run_)),
              "drive: close   a second window, the welcome dismissed · no close button here · "
              "windows open 2\n"
              "drive: close   the welcome is open over the penloft window true\n"
              "drive: close   the penloft window, the welcome open · no close button here · "
              "windows open 2\n");
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
