// The real-time side of the sharing tests: a Qt application for the websockets and the test
// server, and a loop that turns both Qt's events and the manual dispatcher's queue until a
// condition holds.
#pragma once

#include <QCoreApplication>

#include <chrono>
#include <functional>

#include "ui/core/manual_dispatcher.h"

namespace penloft::app::sharing::testing {

inline void ensure_qt_application() {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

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
