// Runs the framework's posted work on Qt's event loop. Made and destroyed on the main thread
// while the application object exists; tasks still queued when it is destroyed never run.
#pragma once

#include <mutex>
#include <thread>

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
    void dispatch_after(std::chrono::nanoseconds delay, std::function<void()> task) override;
    bool is_main_thread() const override;

private:
    // Other threads post under the mutex, so the receiver cannot vanish between their check and
    // their post while the dispatcher is being destroyed.
    std::mutex mutex_;
    QObject* receiver_;
    std::thread::id main_thread_;
};

}  // namespace ui::backend_qt
