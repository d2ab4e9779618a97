#include "ui/core/foreground_executor.h"

namespace ui {

ForegroundExecutor::ForegroundExecutor(PlatformDispatcher& dispatcher)
    : dispatcher_(dispatcher), scheduler_(std::make_shared<detail::TaskScheduler>(dispatcher)) {}

ForegroundExecutor::~ForegroundExecutor() {
    // Destroying a frame may end other detached tasks, which then leave the map themselves.
    while (!scheduler_->detached.empty()) {
        auto core = scheduler_->detached.begin()->second;
        scheduler_->detached.erase(scheduler_->detached.begin());
        core->cancel();
    }
}

Task<void> ForegroundExecutor::timer(std::chrono::nanoseconds delay) {
    auto state = std::make_shared<detail::TaskState<void>>();
    state->mark_started();
    const auto timer = dispatcher_.dispatch_after(delay, [weak = std::weak_ptr(state)] {
        if (auto due = weak.lock(); due && !due->cancelled()) {
            due->result.emplace();
            due->complete();
        }
    });
    // A dropped timer would otherwise still wake the loop once, for nothing.
    state->on_cancel([scheduler = std::weak_ptr(scheduler_), timer] {
        if (auto live = scheduler.lock()) live->dispatcher.cancel_timer(timer);
    });
    return Task<void>(std::move(state));
}

}  // namespace ui
