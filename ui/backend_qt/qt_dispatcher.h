// Runs the framework's posted work on Qt's event loop. Made and destroyed on the main thread
// while the application object exists; tasks still queued when it is destroyed never run.
#pragma once

#include <mutex>
#include <thread>
#include <unordered_map>

#include "ui/core/platform_dispatcher.h"

class QObject;

namespace ui::backend_qt {

class QtDispatcher final : public PlatformDispatcher {
public:
    QtDispatcher();
    ~QtDispatcher() override;
    QtDispatcher(const QtDispatcher&) = delete;
    QtDispatcher& operator=(const QtDispatcher&) = delete;

    void dispatch_on_main(std::function<void()> task) override;
    TimerId dispatch_after(std::chrono::nanoseconds delay, std::function<void()> task) override;
    void cancel_timer(TimerId timer) override;
    bool is_main_thread() const override;

private:
    struct Timer {
        std::chrono::milliseconds delay;
        std::function<void()> task;
        // Qt's id once the timer runs on the main thread; 0 while its start is still posted.
        int started = 0;
    };

    void start_timer(TimerId timer);
    void fire(int started);

    // Other threads post under the mutex, so the receiver cannot vanish between their check and
    // their post while the dispatcher is being destroyed. The timers are kept under it too, as
    // any thread may ask for one.
    std::mutex mutex_;
    QObject* receiver_;
    std::thread::id main_thread_;
    std::unordered_map<TimerId, Timer> timers_;
    std::unordered_map<int, TimerId> started_;
    TimerId last_timer_ = 0;
};

}  // namespace ui::backend_qt
