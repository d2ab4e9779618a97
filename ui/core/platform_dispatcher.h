// What the framework's executors need of the platform's event loop. The Qt backend gives one
// over its event loop; tests give a ManualDispatcher they step by hand.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace ui {

class PlatformDispatcher {
public:
    using Clock = std::chrono::steady_clock;
    // Names a task given to dispatch_after until it runs or is cancelled; never 0.
    using TimerId = uint64_t;

    virtual ~PlatformDispatcher() = default;
    // Runs `task` on the main thread after what is already queued there. Any thread may call.
    virtual void dispatch_on_main(std::function<void()> task) = 0;
    // Runs `task` on the main thread once `delay` has passed on now()'s clock. Any thread may
    // call.
    virtual TimerId dispatch_after(std::chrono::nanoseconds delay, std::function<void()> task) = 0;
    // The timer's task never runs, is destroyed, and the loop no longer wakes for it; a timer
    // that already ran, or was cancelled, is no matter. Main thread only.
    virtual void cancel_timer(TimerId timer) = 0;
    virtual bool is_main_thread() const = 0;
    // The monotonic clock that dispatch_after's delays are measured on; tests step their own.
    // Any thread may call.
    virtual Clock::time_point now() const { return Clock::now(); }
};

}  // namespace ui
