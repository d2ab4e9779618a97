/*
 * Drives a coroutine through the loop: a waker posts resume(), which runs the body to its next
 * suspension. A body that has ended resumes its awaiter directly, within the same turn. Once
 * finished or cancelled, a core ignores further resumptions.
 */
#include "ui/core/task.h"

namespace ui::detail {

TaskCore::~TaskCore() {
    destroy_frame();
}

void TaskCore::destroy_frame() {
    if (frame_) std::exchange(frame_, nullptr).destroy();
    // The callable that made the frame may own what the frame referred to: it goes after it.
    keeper_.reset();
}

void TaskCore::start(const std::shared_ptr<TaskScheduler>& scheduler) {
    if (started_ || !scheduler) return;
    started_ = true;
    scheduler_ = scheduler;
    waker()();
}

void TaskCore::resume() {
    if (!frame_ || running_ || finished_ || cancelled_) return;
    // The body may drop the last handle to its own task; this keeps the members read below alive.
    auto self = shared_from_this();
    running_ = true;
    frame_.resume();
    running_ = false;
    if (cancelled_) {
        destroy_frame();
        return;
    }
    if (frame_.done()) {
        // The body's locals are destroyed before the awaiter continues.
        destroy_frame();
        complete();
    }
}

void TaskCore::complete() {
    auto self = shared_from_this();
    finished_ = true;
    on_cancel_ = nullptr;
    if (auto waiter = std::exchange(waiter_, {}).lock()) waiter->resume();
    if (auto scheduler = scheduler_.lock()) scheduler->detached.erase(this);
}

void TaskCore::cancel() {
    if (finished_) return;
    cancelled_ = true;
    if (auto hook = std::exchange(on_cancel_, nullptr)) hook();
    // A running frame cannot be destroyed under itself; resume() does it once the body suspends.
    if (!running_) destroy_frame();
}

void TaskCore::detach() {
    if (finished_ || cancelled_) return;
    if (auto scheduler = scheduler_.lock()) scheduler->detached.emplace(this, shared_from_this());
}

std::function<void()> TaskCore::waker() {
    auto scheduler = scheduler_.lock();
    if (!scheduler) return [] {};
    return [dispatcher = &scheduler->dispatcher, weak = weak_from_this()] {
        dispatcher->dispatch_on_main([weak] {
            if (auto core = weak.lock()) core->resume();
        });
    };
}

}  // namespace ui::detail
