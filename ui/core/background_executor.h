// BackgroundExecutor: a pool of threads for work that must not hold up the main thread (network
// requests, file reading, spelling). spawn() is called on the main thread; the job runs on a pool
// thread and its result is handed back to the main thread through the dispatcher, where the
// answered Task ends. Dropping that Task does not stop a job already running; its result is then
// dropped. Destroying the executor waits for running jobs and drops those not started.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>

#include "ui/core/platform_dispatcher.h"
#include "ui/core/task.h"

namespace ui {

class BackgroundExecutor {
public:
    // `threads` of 0 takes one per logical processor.
    BackgroundExecutor(PlatformDispatcher& dispatcher, size_t threads = 0);
    ~BackgroundExecutor();
    BackgroundExecutor(const BackgroundExecutor&) = delete;
    BackgroundExecutor& operator=(const BackgroundExecutor&) = delete;

    // Runs `job` (callable with no argument; it must not touch the application) on a pool
    // thread. Main thread only.
    template <class Job>
    requires std::is_invocable_v<Job&>
    auto spawn(Job job) -> Task<std::invoke_result_t<Job&>> {
        using T = std::invoke_result_t<Job&>;
        auto state = std::make_shared<detail::TaskState<T>>();
        state->mark_started();
        post(
            [job = std::move(job), weak = std::weak_ptr(state), &dispatcher = dispatcher_] mutable {
                auto result = std::make_shared<detail::TaskValue<T>>(run(job));
                dispatcher.dispatch_on_main([weak = std::move(weak), result = std::move(result)] {
                    auto waiting = weak.lock();
                    if (!waiting || waiting->cancelled()) return;
                    waiting->result.emplace(std::move(*result));
                    waiting->complete();
                });
            });
        return Task<T>(std::move(state));
    }

    size_t thread_count() const;

private:
    template <class Job>
    static auto run(Job& job) {
        if constexpr (std::is_void_v<std::invoke_result_t<Job&>>) {
            job();
            return std::monostate{};
        } else {
            return job();
        }
    }

    // The threads and their queue, kept out of this widely included header.
    class Pool;

    void post(std::move_only_function<void()> job);

    PlatformDispatcher& dispatcher_;
    std::unique_ptr<Pool> pool_;
};

}  // namespace ui
