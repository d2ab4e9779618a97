// How the fork walk judges the stops of the caret: one fork on per press, from outside every
// fork to the first, held at the last, and a document without forks.
#include "penloft/app/tour/steps/fork_tour.h"

#include <gtest/gtest.h>

#include <vector>

namespace PENLOFT_FILE_LOCAL {

using penloft::app::tour::fork_tour::fork_number;
using penloft::app::tour::fork_tour::ForkPosition;
using penloft::app::tour::fork_tour::one_fork_at_a_time;

TEST(ForkTourStep, JudgesEachStopAgainstOnePressOn) {
    const ForkPosition none;
    struct Case {
        const char* name;
        std::vector<ForkPosition> visited;
        size_t forks;
        bool one_at_a_time;
    };
    const Case cases[] = {
        {"from prose through three forks", {none, 0, 1, 2}, 3, true},
        {"from inside the first fork", {0, 1, 2, 2}, 3, true},
        {"held at the last fork", {1, 2, 2}, 3, true},
        {"a skipped fork", {none, 0, 2, 2}, 3, false},
        {"a press that left every fork", {none, 0, none}, 2, false},
        {"a press that did not move off prose", {none, none}, 1, false},
        {"a press that went back", {1, 0}, 2, false},
        {"no forks at all", {none}, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(one_fork_at_a_time(c.visited, c.forks), c.one_at_a_time) << c.name;
}

TEST(ForkTourStep, NumbersForksFromOne) {
    EXPECT_EQ(fork_number(std::nullopt), "none");
    EXPECT_EQ(fork_number(0), "1");
    EXPECT_EQ(fork_number(11), "12");
}

}  // namespace PENLOFT_FILE_LOCAL
