// The real-time side of the sharing tests: a Qt application for the websockets and the test
// server, and a loop that turns both Qt's events and the manual dispatcher's queue until a
// condition holds.
#pragma once

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <memory>

#include "ui/core/manual_dispatcher.h"

namespace penloft::app::sharing::testing {

// A Qt application for one test's length. One left behind would meet the application a later
// test's window platform makes in the same process, and Qt allows only one.
class QtApplicationScope {
public:
    QtApplicationScope() {
        if (!QCoreApplication::instance()) owned_ = std::make_unique<QCoreApplication>(argc_, argv_);
    }
    ~QtApplicationScope() {
        if (owned_) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QtApplicationScope(const QtApplicationScope&) = delete;
    QtApplicationScope& operator=(const QtApplicationScope&) = delete;

private:
    static inline int argc_ = 1;
    static inline char name_[] = "app_tests";
    static inline char* argv_[] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> owned_;
};

// Whether `done` came true within `limit` of real time.
inline bool run_until(ui::ManualDispatcher& dispatcher, const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        dispatcher.run_until_idle();
        if (done()) return true;
    }
    return false;
}

}  // namespace penloft::app::sharing::testing
