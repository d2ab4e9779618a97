/*
 * Names the update steps for log lines and tells which statuses block a new cycle.
 */
#include "penloft/app/updates/status.h"

namespace penloft::app::updates {

std::string_view step_name(UpdateStep step) {
    switch (step) {
        case UpdateStep::Check: return "Check";
        case UpdateStep::Download: return "Download";
        case UpdateStep::Install: return "Install";
    }
    return "Check";
}

// Ready counts as busy although no job is running: once an update is installed, Updater::check
// starts no further cycle.
bool is_busy(const UpdateStatus& status) {
    return std::holds_alternative<StatusChecking>(status) ||
           std::holds_alternative<StatusDownloading>(status) ||
           std::holds_alternative<StatusInstalling>(status) || std::holds_alternative<StatusReady>(status);
}

}  // namespace penloft::app::updates
