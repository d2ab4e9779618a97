// Wakeup: how the socket's driver sleeps until one of its sources (the outgoing queue, the
// connection) has something. Sources poke it; the driver awaits it. A poke with nobody waiting
// is kept for the next wait, and one wait is woken once however often it is poked, so the task
// is never resumed where it waits for something else. Main thread only.
#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

#include "ui/core/task.h"

namespace penloft::app::sharing {

class Wakeup {
public:
    void poke() {
        if (auto wake = std::exchange(waker_, nullptr)) {
            wake();
        } else {
            poked_ = true;
        }
    }

    class Awaiter {
    public:
        explicit Awaiter(Wakeup& wakeup) : wakeup_(wakeup) {}
        bool await_ready() { return std::exchange(wakeup_.poked_, false); }
        template <ui::detail::TaskPromise P>
        void await_suspend(std::coroutine_handle<P> handle) {
            wakeup_.waker_ = handle.promise().core().waker();
        }
        void await_resume() {}

    private:
        Wakeup& wakeup_;
    };
    // Awaited inside a task: resumes at the next poke, or at once when one came since the last.
    Awaiter wait() { return Awaiter(*this); }

private:
    std::function<void()> waker_;
    bool poked_ = false;
};

}  // namespace penloft::app::sharing
