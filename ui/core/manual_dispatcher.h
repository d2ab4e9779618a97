// A PlatformDispatcher for tests and benchmarks: nothing runs until the test steps it, and its
// clock moves only when the test advances it. Posting is safe from any thread; stepping, and the
// tasks it runs, happen on the thread that made the dispatcher (its "main thread").
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "ui/core/platform_dispatcher.h"

namespace ui {

class ManualDispatcher final : public PlatformDispatcher {
public:
    ManualDispatcher();

    void dispatch_on_main(std::function<void()> task) override;
    TimerId dispatch_after(std::chrono::nanoseconds delay, std::function<void()> task) override;
    void cancel_timer(TimerId timer) override;
    bool is_main_thread() const override;
    Clock::time_point now() const override;

    // Runs queued tasks, including those they queue, until none is left. Timers do not fire.
    // Answers how many ran.
    size_t run_until_idle();
    // Moves the clock forward by `step`, firing each timer that falls due on the way at its own
    // time, and running the queue after each. Answers how many tasks and timers ran.
    size_t advance_clock(std::chrono::nanoseconds step);
    // Waits up to `timeout` of real time for another thread to post, then runs the queue.
    // Answers whether anything ran.
    bool wait_and_run(std::chrono::milliseconds timeout);
    size_t pending_timers() const;

private:
    std::function<void()> pop_task();

    std::thread::id main_thread_;
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> queue_;
    // Keyed by deadline, then by order of posting, so timers due at once fire in that order.
    std::map<std::pair<Clock::time_point, TimerId>, std::function<void()>> timers_;
    std::unordered_map<TimerId, Clock::time_point> deadlines_;
    TimerId last_timer_ = 0;
    Clock::time_point now_;
};

}  // namespace ui
