/*
 * Keeps posted tasks in a first-in, first-out queue and timers in a map ordered by deadline, with
 * a second map from timer id to deadline so that a cancel can find its entry. One mutex guards all
 * of these and the clock. Tasks are moved out and called with it released, so they may post,
 * cancel or read the clock themselves. Due timers bypass the queue: advance_clock calls them
 * directly.
 */
#include "ui/core/manual_dispatcher.h"

namespace ui {

ManualDispatcher::ManualDispatcher() : main_thread_(std::this_thread::get_id()) {}

void ManualDispatcher::dispatch_on_main(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    posted_.notify_all();
}

PlatformDispatcher::TimerId ManualDispatcher::dispatch_after(std::chrono::nanoseconds delay,
                                                             std::function<void()> task) {
    std::lock_guard lock(mutex_);
    auto deadline = now_ + std::chrono::duration_cast<Clock::duration>(delay);
    const TimerId timer = ++last_timer_;
    timers_.emplace(std::pair{deadline, timer}, std::move(task));
    deadlines_.emplace(timer, deadline);
    return timer;
}

void ManualDispatcher::cancel_timer(TimerId timer) {
    std::function<void()> cancelled;
    {
        std::lock_guard lock(mutex_);
        const auto deadline = deadlines_.find(timer);
        if (deadline == deadlines_.end()) return;
        const auto entry = timers_.find({deadline->second, timer});
        cancelled = std::move(entry->second);
        timers_.erase(entry);
        deadlines_.erase(deadline);
    }
    // Out of the lock: what the task held may post again as it goes.
}

bool ManualDispatcher::is_main_thread() const {
    return std::this_thread::get_id() == main_thread_;
}

PlatformDispatcher::Clock::time_point ManualDispatcher::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

std::function<void()> ManualDispatcher::pop_task() {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return {};
    auto task = std::move(queue_.front());
    queue_.pop_front();
    return task;
}

size_t ManualDispatcher::run_until_idle() {
    size_t ran = 0;
    while (auto task = pop_task()) {
        task();
        ++ran;
    }
    return ran;
}

size_t ManualDispatcher::advance_clock(std::chrono::nanoseconds step) {
    Clock::time_point target;
    {
        std::lock_guard lock(mutex_);
        // Fixed before any task runs, so timers added on the way count against the same end. With
        // a step of 10 ms, timers due at 3 and 10 both fire; one that the first sets for 5 ms
        // later fires between them, at 8.
        target = now_ + std::chrono::duration_cast<Clock::duration>(step);
    }
    size_t ran = run_until_idle();
    for (;;) {
        std::function<void()> timer;
        {
            std::lock_guard lock(mutex_);
            if (timers_.empty() || timers_.begin()->first.first > target) {
                now_ = target;
                break;
            }
            auto due = timers_.begin();
            // The clock stands at the timer's own deadline while it runs, so delays it asks for
            // count from there.
            now_ = due->first.first;
            timer = std::move(due->second);
            deadlines_.erase(due->first.second);
            timers_.erase(due);
        }
        timer();
        ran += 1 + run_until_idle();
    }
    return ran;
}

bool ManualDispatcher::wait_and_run(std::chrono::milliseconds timeout) {
    {
        std::unique_lock lock(mutex_);
        // The condition is checked before waiting, so a task already queued is run without delay.
        posted_.wait_for(lock, timeout, [this] { return !queue_.empty(); });
    }
    return run_until_idle() > 0;
}

size_t ManualDispatcher::pending_timers() const {
    std::lock_guard lock(mutex_);
    return timers_.size();
}

}  // namespace ui
