// A scripted-run step on a real document window offscreen: an untitled window, the run that
// drives it (its folder a fresh temporary one, process number 4242) and the report a step prints
// when it is run to its end.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "../shell/shell_fixture.h"
#include "../support/temp_folder.h"
#include "penloft/app/keymap/key_maps.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/run.h"
#include "ui/backend_qt/qt_window_probe.h"

namespace penloft::app::testing {

class StepTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        app().bind_keys(keymap::application_bindings());
        entry_ = open_untitled();
        run_.emplace(tour::Run{.folder = folder_.path(),
                               .examples_source = folder_.path() / "source",
                               .pid = 4242,
                               .pace = tour::pacing::pace(false),
                               .shots = false,
                               .window = entry_->window,
                               .shell = entry_->shell,
                               .app = app().to_async()});
        run_events();
        tour::pacing::draw_now(entry_->window, app().to_async());
    }
    void TearDown() override {
        entry_.reset();
        ShellTest::TearDown();
    }

    // The step's report, once it has run to its end.
    std::string report_of(ui::Task<void> step) {
        ::testing::internal::CaptureStdout();
        auto running = app().foreground().spawn(std::move(step));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!running.is_ready() && std::chrono::steady_clock::now() < deadline)
            ui::backend_qt::process_events_for(std::chrono::milliseconds(5));
        const std::string said = ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(running.is_ready());
        return said;
    }

    TempFolder folder_;
    std::optional<shell::DocumentWindow> entry_;
    std::optional<tour::Run> run_;
};

}  // namespace penloft::app::testing
