// Work handed to a thread of its own: it runs exactly once, whether its thread or the taker
// gets to it first, and a task never taken leaves nothing running.
#include "vorn/common/background_task.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "vorn/common/few_threads.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

TEST(BackgroundTask, TheWorkRunsOnceWhoeverGetsToItFirst) {
    // Taken at once, the taker mostly wins; taken later, the thread does.
    for (const bool wait_first : {false, true}) {
        for (int round = 0; round < 50; ++round) {
            std::atomic<int> runs{0};
            BackgroundTask<std::vector<int>> task([&] {
                ++runs;
                return std::vector<int>{round, round + 1};
            });
            if (wait_first) std::this_thread::sleep_for(std::chrono::microseconds(200));
            EXPECT_EQ(task.take(), (std::vector<int>{round, round + 1}));
            EXPECT_EQ(runs.load(), 1);
        }
    }
}

// Work its thread has begun ends before the task goes; work not begun is dropped.
TEST(BackgroundTask, AnAbandonedTaskLeavesNoWorkRunning) {
    for (const int wait_us : {0, 50, 500}) {
        std::atomic<int> started{0};
        std::atomic<int> finished{0};
        {
            BackgroundTask<int> task([&] {
                ++started;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                return ++finished;
            });
            std::this_thread::sleep_for(std::chrono::microseconds(wait_us));
        }
        EXPECT_LE(started.load(), 1);
        EXPECT_EQ(finished.load(), started.load());
    }
}

// The first failing item in order is found however the items fall to the threads, and every
// item before it was checked.
TEST(FirstFailureOnThreads, FindsTheFirstFailingItemInOrder) {
    struct Case {
        const char* name;
        size_t count;
        std::vector<size_t> failing;
        size_t expected;
    };
    const std::vector<Case> cases = {
        {"none fails", 500, {}, 500},
        {"no items", 0, {}, 0},
        {"the first", 500, {0, 499}, 0},
        {"the last", 500, {499}, 499},
        {"several, one early", 500, {17, 250, 251, 498}, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 20; ++round) {
            std::vector<std::atomic<bool>> checked(c.count);
            const size_t found = first_failure_on_threads(4, c.count, [&](size_t i) {
                checked[i] = true;
                return std::ranges::find(c.failing, i) == c.failing.end();
            });
            EXPECT_EQ(found, c.expected);
            for (size_t i = 0; i < found; ++i)
                ASSERT_TRUE(checked[i].load()) << i;
        }
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace vorn
