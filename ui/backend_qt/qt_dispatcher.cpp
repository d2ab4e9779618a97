/*
 * Runs functions on the main thread, at once or after a delay, by posting events to a hidden
 * QObject and starting Qt timers on it. A delayed task is stored under the framework's id first
 * and gets its Qt timer afterwards on the main thread; `fire` maps the Qt id back, removes both
 * entries and runs the task. One mutex guards the receiver and both maps, and no task runs while
 * it is held.
 */
#include "ui/backend_qt/qt_dispatcher.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimerEvent>

namespace ui::backend_qt {
namespace {

const QEvent::Type kTaskEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class TaskEvent final : public QEvent {
public:
    explicit TaskEvent(std::function<void()> task) : QEvent(kTaskEvent), task(std::move(task)) {}
    std::function<void()> task;
};

class TaskReceiver final : public QObject {
public:
    explicit TaskReceiver(std::function<void(int)> fire) : fire_(std::move(fire)) {}

    bool event(QEvent* event) override {
        if (event->type() != kTaskEvent) return QObject::event(event);
        // Qt owns the posted event and deletes it after delivery, and the task with it.
        static_cast<TaskEvent*>(event)->task();
        return true;
    }

protected:
    void timerEvent(QTimerEvent* event) override { fire_(event->timerId()); }

private:
    std::function<void(int)> fire_;
};

}  // namespace

QtDispatcher::QtDispatcher()
    : receiver_(new TaskReceiver([this](int started) { fire(started); })),
      main_thread_(std::this_thread::get_id()) {}

QtDispatcher::~QtDispatcher() {
    QObject* receiver = nullptr;
    {
        std::lock_guard lock(mutex_);
        // The receiver is cleared under the lock but deleted outside it. Deleting it destroys the
        // queued tasks, and what they captured may call `dispatch_on_main`, which takes the same
        // mutex and then finds null.
        receiver = std::exchange(receiver_, nullptr);
    }
    delete receiver;
}

void QtDispatcher::dispatch_on_main(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (receiver_ == nullptr) return;
    QCoreApplication::postEvent(receiver_, new TaskEvent(std::move(task)));
}

PlatformDispatcher::TimerId QtDispatcher::dispatch_after(std::chrono::nanoseconds delay,
                                                         std::function<void()> task) {
    // Rounded up so that a task does not run early: 1.2 ms becomes 2 ms. Negative delays become 0.
    const auto milliseconds =
        std::max<std::chrono::milliseconds>(std::chrono::ceil<std::chrono::milliseconds>(delay), {});
    TimerId timer = 0;
    {
        std::lock_guard lock(mutex_);
        timer = ++last_timer_;
        // Stored before the Qt timer starts, so that `cancel_timer` can find it while the start is
        // still posted.
        timers_.emplace(timer, Timer{milliseconds, std::move(task)});
    }
    // Qt's timers belong to the thread that starts them, so other threads start theirs on main.
    if (is_main_thread()) {
        start_timer(timer);
    } else {
        dispatch_on_main([this, timer] { start_timer(timer); });
    }
    return timer;
}

void QtDispatcher::start_timer(TimerId timer) {
    std::lock_guard lock(mutex_);
    const auto found = timers_.find(timer);
    // The entry is gone if the timer was cancelled before its posted start arrived.
    if (found == timers_.end() || receiver_ == nullptr) return;
    found->second.started = receiver_->startTimer(found->second.delay, Qt::PreciseTimer);
    started_.emplace(found->second.started, timer);
}

void QtDispatcher::fire(int started) {
    std::function<void()> task;
    {
        std::lock_guard lock(mutex_);
        // Qt's timers repeat until killed; this one is meant to fire once.
        receiver_->killTimer(started);
        const auto timer = started_.find(started);
        if (timer == started_.end()) return;
        // Needs no check: an id in `started_` has its entry in `timers_`, as both are added and
        // removed under one lock.
        const auto found = timers_.find(timer->second);
        task = std::move(found->second.task);
        timers_.erase(found);
        started_.erase(timer);
    }
    task();
}

void QtDispatcher::cancel_timer(TimerId timer) {
    std::function<void()> cancelled;
    {
        std::lock_guard lock(mutex_);
        const auto found = timers_.find(timer);
        // An id that was never given out, or whose task has already been taken by `fire`, is
        // ignored.
        if (found == timers_.end()) return;
        if (found->second.started != 0) {
            if (receiver_ != nullptr) receiver_->killTimer(found->second.started);
            started_.erase(found->second.started);
        }
        cancelled = std::move(found->second.task);
        timers_.erase(found);
    }
    // Out of the lock: what the task held may ask for another timer as it goes.
}

bool QtDispatcher::is_main_thread() const {
    return std::this_thread::get_id() == main_thread_;
}

}  // namespace ui::backend_qt
