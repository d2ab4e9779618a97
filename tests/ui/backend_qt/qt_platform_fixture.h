// A Qt platform whose appearance the test sets, for tests that open real offscreen windows.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "ui/backend_qt/qt_platform.h"

namespace ui::backend_qt {

// Reports a light appearance until the test changes it, then tells its observer. It holds a single
// observer: setting another replaces the first.
class FakeAppearance final : public AppearanceSource {
public:
    Appearance current() const override { return current_; }
    void set_observer(std::function<void(Appearance)> changed) override {
        changed_ = std::move(changed);
    }
    void change(Appearance appearance) {
        // Stored before the observer is called, so an observer that asks for the current
        // appearance gets the new one. Without an observer, only the stored value changes.
        current_ = appearance;
        if (changed_) changed_(appearance);
    }

private:
    Appearance current_ = Appearance::light;
    std::function<void(Appearance)> changed_;
};

// Gives each test a platform of its own. The platform receives ownership of the appearance source;
// appearance_ merely borrows it and is of use only until TearDown.
class QtPlatformTest : public ::testing::Test {
protected:
    void SetUp() override { platform_ = make_platform(nullptr, &appearance_); }
    void TearDown() override { platform_.reset(); }

    // `appearance`, when given, points to the fake the platform is given.
    static std::unique_ptr<Platform> make_platform(std::unique_ptr<DialogProvider> dialogs,
                                                   FakeAppearance** appearance = nullptr) {
        // Qt needs the argument count and array to stay valid as long as its application object
        // lives, so they are static rather than local to the call.
        static char program_name[] = "ui_tests";
        static char* arguments[] = {program_name, nullptr};
        static int argument_count = 1;
        auto source = std::make_unique<FakeAppearance>();
        // Taken before the source is moved into the options, after which the unique pointer here
        // is empty.
        if (appearance != nullptr) *appearance = source.get();
        return make_qt_platform(
            argument_count, arguments,
            QtPlatformOptions{.appearance = std::move(source), .dialogs = std::move(dialogs)});
    }

    // Opens a shown window whose input lands in `received_`.
    PlatformWindow& open_window() {
        auto id = platform_->open_window(WindowOptions{.bounds = Bounds{{0, 0}, {400, 300}},
                                                       .title = "Test",
                                                       .app_id = "penloft",
                                                       .show = true,
                                                       .focus = true});
        EXPECT_TRUE(id.has_value());
        PlatformWindow& window = *platform_->window(*id);
        // Every window opened here appends to the same list, so input to several windows is mixed
        // in order of arrival.
        window.set_input_callback([this](const InputEvent& event) { received_.push_back(event); });
        return window;
    }

    // Runs the event loop until `done` holds, for a few seconds at most.
    static bool run_until(const std::function<bool()>& done) {
        // The condition is tested before any event is handled, so one that already holds returns
        // at once. It is tested again at the end, so a timeout returns false unless the last pass
        // met it.
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return done();
    }

    // Goes on for the whole duration even when the event queue empties, so timers that come due
    // within it still fire. The 5 ms limit on each pass keeps a steady stream of events from
    // stretching the wait much.
    static void run_for(std::chrono::milliseconds duration) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < duration.count()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }

    FakeAppearance* appearance_ = nullptr;
    std::unique_ptr<Platform> platform_;
    std::vector<InputEvent> received_;
};

}  // namespace ui::backend_qt
