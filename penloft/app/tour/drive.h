// The scripted run's main script: it drives the first window as a user would, row by row in a
// fixed order, and prints one report line per check. Feature steps that this build does not
// carry yet print one pending line each, so the run still reaches its end. The script ends
// with "drive: done" (or one of its two early stops) and quits the application. One foreground
// task on the main thread.
#pragma once

#include <filesystem>

#include "penloft/app/tour/run.h"
#include "ui/core/task.h"

namespace penloft::app::tour {

struct OutputPaths {
    std::filesystem::path document;  // the JSON document file the run saves to
    std::filesystem::path binary;    // the binary document file it bundles to
};

// "drive: step   <name> is not in this build yet": the line a feature step prints until it is.
void pending_step(std::string_view name);

ui::Task<void> drive(Run run, OutputPaths outputs);

}  // namespace penloft::app::tour
