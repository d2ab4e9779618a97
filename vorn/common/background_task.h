// One piece of work started on a thread of its own, whose result the starter takes when it
// needs it. When no thread can be started, the work runs on the taker's thread.
#pragma once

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
            thread_ = std::jthread([this] { result_.emplace(work_()); });
        } catch (const std::system_error&) {
        }
    }
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    // Waits for the work and hands over its result; once only.
    T take() {
        if (thread_.joinable()) thread_.join();
        if (!result_) result_.emplace(work_());
        return std::move(*result_);
    }

private:
    std::function<T()> work_;
    std::optional<T> result_;
    // Last, so that it is joined before the work and its result go: an abandoned task's
    // destructor waits for the work to end.
    std::jthread thread_;
};

}  // namespace vorn
