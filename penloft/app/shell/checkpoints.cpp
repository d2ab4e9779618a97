// The history pane's naming commands, carried out on the window's history copy.
#include "penloft/app/shell/checkpoints.h"

#include <utility>

#include "penloft/app/shell/shell.h"
#include "penloft/app/telemetry/counting.h"

namespace penloft::app::shell {

// Changes the step in place inside history_, so the save that follows writes the new name. A
// missing step gives false without a message, count or save.
bool Shell::name_checkpoint(const core::Ulid& step, std::optional<std::string> name,
                            ui::Context<Shell>& cx) {
    core::Step* found = history_.find_step(step);
    if (found == nullptr) return false;
    found->set_checkpoint_name(std::move(name));
    telemetry::count_event(cx.app(), telemetry::TelemetryEvent::CheckpointNamed);
    cx.notify();
    resave(cx);
    return true;
}

// The history decides whether the name is taken. Its refusal is shown to the writer here, unlike a
// missing step in name_checkpoint, and leaves the file unwritten.
bool Shell::name_path(const core::Ulid& path, std::string name, ui::Context<Shell>& cx) {
    auto named = history_.name_path(path, std::move(name));
    if (!named) {
        report_problem(named.error().message(), cx);
        return false;
    }
    telemetry::count_event(cx.app(), telemetry::TelemetryEvent::PathNamed);
    cx.notify();
    resave(cx);
    return true;
}

}  // namespace penloft::app::shell
