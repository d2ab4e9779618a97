#include "ui/backend_qt/qt_dispatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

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
    bool event(QEvent* event) override {
        if (event->type() != kTaskEvent) return QObject::event(event);
        static_cast<TaskEvent*>(event)->task();
        return true;
    }
};

}  // namespace

QtDispatcher::QtDispatcher()
    : receiver_(new TaskReceiver), main_thread_(std::this_thread::get_id()) {}

QtDispatcher::~QtDispatcher() {
    QObject* receiver = nullptr;
    {
        std::lock_guard lock(mutex_);
        receiver = std::exchange(receiver_, nullptr);
    }
    delete receiver;
}

void QtDispatcher::dispatch_on_main(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (receiver_ == nullptr) return;
    QCoreApplication::postEvent(receiver_, new TaskEvent(std::move(task)));
}

void QtDispatcher::dispatch_after(std::chrono::nanoseconds delay, std::function<void()> task) {
    // Qt's timers belong to the thread that starts them, so other threads start theirs on main.
    if (!is_main_thread()) {
        dispatch_on_main([this, delay, task = std::move(task)]() mutable {
            dispatch_after(delay, std::move(task));
        });
        return;
    }
    if (receiver_ == nullptr) return;
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(delay);
    QTimer::singleShot(std::max<std::chrono::milliseconds>(milliseconds, {}), Qt::PreciseTimer,
                       receiver_, std::move(task));
}

bool QtDispatcher::is_main_thread() const {
    return std::this_thread::get_id() == main_thread_;
}

}  // namespace ui::backend_qt
