/*
 * Checks the dispatcher that brings work to the main thread, at once or after a delay. Tasks are
 * posted from the main thread and from a second one, then the event loop is turned and the tests
 * compare what ran, in which order and on which thread. Nothing runs until the loop turns, so a
 * test can join its thread and cancel timers first. The recording vectors need no lock, as only
 * tasks on the main thread write to them.
 */
#include <atomic>
#include <memory>
#include <thread>

#include "qt_platform_fixture.h"

namespace ui::backend_qt {
namespace PENLOFT_FILE_LOCAL {

using QtDispatcherTest = QtPlatformTest;

TEST_F(QtDispatcherTest, RunsPostedWorkInOrderOnTheMainThreadFromAnyThread) {
    PlatformDispatcher& dispatcher = platform_->dispatcher();
    std::vector<int> ran;
    std::atomic<bool> all_on_main = true;
    const auto post = [&](int value) {
        // `value` is copied because the parameter is gone by the time the task runs; the rest are
        // locals that outlive it.
        dispatcher.dispatch_on_main([&, value] {
            if (!dispatcher.is_main_thread()) all_on_main = false;
            ran.push_back(value);
        });
    };
    for (int value = 0; value < 50; ++value)
        post(value);
    std::atomic<bool> other_thread_is_main = true;
    std::thread other([&] {
        other_thread_is_main = dispatcher.is_main_thread();
        for (int value = 50; value < 100; ++value)
            post(value);
    });
    // Joining before the last post fixes one order across both threads: 0 to 49, then 50 to 99,
    // then 100, which makes 101 tasks.
    other.join();
    post(100);

    ASSERT_TRUE(run_until([&] { return ran.size() == 101; }));
    std::vector<int> expected(101);
    for (int value = 0; value <= 100; ++value)
        expected[static_cast<size_t>(value)] = value;
    EXPECT_EQ(ran, expected);
    EXPECT_TRUE(all_on_main);
    EXPECT_FALSE(other_thread_is_main);
    EXPECT_TRUE(dispatcher.is_main_thread());
}

TEST_F(QtDispatcherTest, DelayedWorkRunsByItsDelayOnTheMainThread) {
    using namespace std::chrono_literals;
    PlatformDispatcher& dispatcher = platform_->dispatcher();
    std::vector<std::string> ran;
    std::atomic<bool> all_on_main = true;
    const auto record = [&](std::string name) {
        return [&, name] {
            if (!dispatcher.is_main_thread()) all_on_main = false;
            ran.push_back(name);
        };
    };
    // Gaps wide enough that a thread started late on a loaded machine keeps its place.
    const auto start = std::chrono::steady_clock::now();
    // Posted first but due last, so the expected order can come only from the delays.
    dispatcher.dispatch_after(400ms, record("late"));
    dispatcher.dispatch_after(1500us, record("soon"));
    std::thread other([&] { dispatcher.dispatch_after(200ms, record("from another thread")); });
    other.join();

    ASSERT_TRUE(run_until([&] { return ran.size() == 3; }));
    // A lower bound only: the longest delay must not be cut short, while a loaded machine may take
    // longer.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 400ms);
    EXPECT_EQ(ran, (std::vector<std::string>{"soon", "from another thread", "late"}));
    EXPECT_TRUE(all_on_main);
}

TEST_F(QtDispatcherTest, CancelledDelayedWorkNeverRunsAndLetsGoOfWhatItHeld) {
    using namespace std::chrono_literals;
    PlatformDispatcher& dispatcher = platform_->dispatcher();
    std::vector<std::string> ran;
    auto held = std::make_shared<int>(0);
    const auto record = [&](std::string name) {
        // Each task copies `held`, so its use count tells how many tasks still exist.
        return [&ran, name, held] { ran.push_back(name); };
    };
    const auto soon = dispatcher.dispatch_after(1ms, record("cancelled on main"));
    PlatformDispatcher::TimerId from_other = 0;
    // Cancelled before its start, posted from the other thread, reaches the main thread.
    std::thread other([&] { from_other = dispatcher.dispatch_after(1ms, record("cancelled from another thread")); });
    // Also makes `from_other` ready to read, since the other thread writes it.
    other.join();
    dispatcher.dispatch_after(60ms, record("kept"));
    dispatcher.cancel_timer(soon);
    dispatcher.cancel_timer(from_other);
    // One count is the test's own pointer and one the kept task's. With both cancelled tasks still
    // stored it would be 4, so cancelling must destroy them at once and not just skip them later.
    EXPECT_EQ(held.use_count(), 2) << "only the kept task still holds what it captured";

    ASSERT_TRUE(run_until([&] { return !ran.empty(); }));
    // Goes on well past the 1 ms delays, so a cancelled task would have had time to show up.
    run_for(100ms);
    EXPECT_EQ(ran, std::vector<std::string>{"kept"});
    // Cancelling an id that is already cancelled must do nothing.
    dispatcher.cancel_timer(soon);
}

TEST_F(QtDispatcherTest, TheLoopSleepsThroughACancelledTimer) {
    using namespace std::chrono_literals;
    PlatformDispatcher& dispatcher = platform_->dispatcher();
    // Drains events left over from start-up, which would otherwise be counted as wakes.
    run_for(20ms);
    // The 30 ms would pass long before the poke at 300 ms, so a timer left running would add a
    // wake.
    dispatcher.cancel_timer(dispatcher.dispatch_after(30ms, [] {}));
    std::atomic<bool> poked = false;
    std::thread poke([&] {
        std::this_thread::sleep_for(300ms);
        dispatcher.dispatch_on_main([&] { poked = true; });
    });
    int wakes = 0;
    while (!poked) {
        // Blocks until there is something to process, so each pass of the loop is one wake.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ++wakes;
    }
    poke.join();
    EXPECT_EQ(wakes, 1) << "only the posted work woke the loop";
}

TEST_F(QtDispatcherTest, WorkStillQueuedWhenThePlatformGoesNeverRuns) {
    bool ran = false;
    platform_->dispatcher().dispatch_on_main([&] { ran = true; });
    platform_->dispatcher().dispatch_after(std::chrono::milliseconds(1), [&] { ran = true; });
    // Both tasks are still waiting here, one queued and one on a timer, and must go with their
    // platform.
    platform_.reset();
    // A new platform turns the event loop again for 50 ms, long enough for either task to run if
    // it had survived.
    platform_ = make_platform(nullptr);
    run_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace ui::backend_qt
