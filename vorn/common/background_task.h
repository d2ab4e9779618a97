// One piece of work started on a thread of its own, whose result the starter takes when it
// needs it. Work that no thread has begun by then (none could be started, or the machine is
// too busy to run it yet) runs on the taker's thread instead of being waited for.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace vorn {

template <class T>
class BackgroundTask {
public:
    explicit BackgroundTask(std::function<T()> work) : work_(std::move(work)) {
        try {
            thread_ = std::jthread([this] {
                if (!claimed_.exchange(true)) result_.emplace(work_());
            });
        } catch (const std::system_error&) {
        }
    }
    // Work not yet begun is dropped; begun work is waited for.
    ~BackgroundTask() { claimed_.store(true); }
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    // The work's result, waited for or computed here; once only.
    T take() {
        if (!claimed_.exchange(true)) {
            result_.emplace(work_());
        } else {
            thread_.join();
        }
        return std::move(*result_);
    }

private:
    std::function<T()> work_;
    std::optional<T> result_;
    // Set by whichever thread runs the work.
    std::atomic<bool> claimed_{false};
    // Last, so that it is joined before the work and its result go.
    std::jthread thread_;
};

}  // namespace vorn
