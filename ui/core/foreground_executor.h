// ForegroundExecutor: runs tasks on the main thread's event loop, through the platform's
// dispatcher, and makes timers on the dispatcher's clock. Detached tasks live until they end or
// until the executor is destroyed, which destroys them where they wait. Main thread only.
#pragma once

#include <chrono>
#include <memory>
#include <type_traits>
#include <utility>

#include "ui/core/platform_dispatcher.h"
#include "ui/core/task.h"

namespace ui {

class ForegroundExecutor {
public:
    explicit ForegroundExecutor(PlatformDispatcher& dispatcher);
    ~ForegroundExecutor();
    ForegroundExecutor(const ForegroundExecutor&) = delete;
    ForegroundExecutor& operator=(const ForegroundExecutor&) = delete;

    // Starts `task` (a coroutine not yet started): its body runs from the next turn of the
    // loop, never inside this call.
    template <class T>
    Task<T> spawn(Task<T> task) {
        if (!task) fatal("a task that holds nothing was spawned");
        detail::state_of(task)->start(scheduler_);
        return task;
    }
    // Calls `make` (a callable answering a Task, such as a coroutine lambda) and starts what it
    // answers, keeping `make` and its captures alive as long as the coroutine runs.
    template <class Make>
    requires std::is_invocable_v<Make&>
    auto spawn(Make make) -> std::invoke_result_t<Make&> {
        auto keeper = std::make_shared<Make>(std::move(make));
        auto task = (*keeper)();
        detail::state_of(task)->keep(std::move(keeper));
        return spawn(std::move(task));
    }

    // A task that ends once `delay` has passed on the dispatcher's clock.
    Task<void> timer(std::chrono::nanoseconds delay);
    PlatformDispatcher::Clock::time_point now() const { return dispatcher_.now(); }
    PlatformDispatcher& dispatcher() const { return dispatcher_; }

private:
    PlatformDispatcher& dispatcher_;
    std::shared_ptr<detail::TaskScheduler> scheduler_;
};

}  // namespace ui
