// What a scripted run holds for its whole life: where it keeps its files, its pace, the window
// it drives and the application handle it reaches the window through between awaits. Plain
// value, copied into each operation; main thread only.
#pragma once

#include <chrono>
#include <filesystem>

#include "ui/core/async_app.h"
#include "ui/core/entity.h"
#include "ui/window/window_id.h"

namespace penloft::app::shell {
class Shell;
}

namespace penloft::app::tour {

struct Run {
    // The run's private folder (mode 0700): output files, fixtures and the examples folder.
    std::filesystem::path folder;
    // Where the example documents are read from; never written.
    std::filesystem::path examples_source;
    long pid = 0;
    std::chrono::nanoseconds pace{};
    bool shots = false;
    ui::WindowId window;
    ui::Entity<app::shell::Shell> shell;
    ui::AsyncApp app;
};

}  // namespace penloft::app::tour
