// The pause after a change before the window's history takes a checkpoint. The wait runs on the
// application's foreground timer unless a PauseTimer global replaces it (tests give it a clock
// of their own). Main thread only.
#pragma once

#include <chrono>
#include <functional>

#include "ui/core/task.h"

namespace penloft::app::shell {

// A global: makes the task that ends once `delay` has passed.
struct PauseTimer {
    std::function<ui::Task<void>(std::chrono::nanoseconds delay)> wait;
};

}  // namespace penloft::app::shell
