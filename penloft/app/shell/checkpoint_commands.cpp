// The history pane's checkpoint commands, carried out on the window's history copy and its
// document view; every command that changed the history writes the file again.
#include "penloft/app/shell/checkpoint_commands.h"

#include <ctime>
#include <utility>

#include "penloft/app/shell/shell.h"
#include "penloft/app/telemetry/counting.h"

namespace penloft::app::shell {

namespace {

constexpr std::string_view kAlreadyAtCheckpoint = "the penloft is already at a checkpoint";

// localtime_r fills a struct of the caller's own, where localtime would share one buffer between
// calls; it gives null when the time cannot be put into calendar fields, and the label then ends
// up empty.
std::optional<std::tm> local_day(std::time_t seconds) {
    std::tm parts{};
    if (localtime_r(&seconds, &parts) == nullptr) return std::nullopt;
    return parts;
}

// strftime returns the number of characters written without the closing zero, or 0 when the text
// does not fit in the 64 bytes, so the string takes just that length and is empty on overflow.
std::string local_text(const std::tm& parts, const char* format) {
    char buffer[64];
    return std::string(buffer, std::strftime(buffer, sizeof buffer, format, &parts));
}

// tm_yday counts from 1 January, so year and day of the year settle it without month and day; the
// year keeps 5 January of two years apart.
bool same_day(const std::tm& a, const std::tm& b) {
    return a.tm_year == b.tm_year && a.tm_yday == b.tm_yday;
}

// "14:05" today, "yesterday 23:50", else "Mon 5 Jan", in local time.
std::string step_time_label(const core::UtcTime& at, std::time_t now) {
    const auto when = local_day(static_cast<std::time_t>(at.seconds));
    const auto today = local_day(now);
    const auto yesterday = local_day(now - 24 * 60 * 60);
    if (!when || !today || !yesterday) return {};
    // Today is tried first and any day that matches neither falls through, one in the future
    // included. With now at Tue 6 Jan 09:00, a step from Tue 08:10 reads "08:10", one from Mon
    // 23:50 "yesterday 23:50" and one from Sunday "Sun 4 Jan".
    if (same_day(*when, *today)) return local_text(*when, "%H:%M");
    if (same_day(*when, *yesterday)) return "yesterday " + local_text(*when, "%H:%M");
    return local_text(*when, "%a %-d %b");
}

// The time label, followed by the name when the step is a checkpoint that has one, as in "14:05 ·
// Second draft"; a step the history does not hold is called the first draft.
std::string continue_label(const core::History& history, const core::Ulid& step) {
    const core::Step* found = history.find_step(step);
    if (found == nullptr) return "the first draft";
    std::string label = step_time_label(found->at, std::time(nullptr));
    if (found->checkpoint && found->checkpoint->name)
        label += " \u00b7 " + *found->checkpoint->name;
    return label;
}

}  // namespace

void Shell::run_checkpoint_command(const HistoryPaneCommand& command, ui::Window& window,
                                   ui::Context<Shell>& cx) {
    using Command = HistoryPaneCommand;
    // Just the adding is done here in full. The other three go to methods that count and save for
    // themselves, and the naming results can be dropped because there is nothing left to do after
    // a refusal.
    if (const auto* add = std::get_if<Command::AddCheckpoint>(&command.value)) {
        pull_session_steps(cx.app());
        const vorn::Frontiers present =
            view_->read(cx.app()).session().peer().doc().state_frontiers();
        // The present with no parent is the default; a step under the marker replaces both. The
        // test for an existing checkpoint is made for the present alone, not for a marked step.
        vorn::Frontiers version = present;
        std::optional<core::Ulid> parent;
        if (add->step) {
            const core::Step* marked = history_.find_step(*add->step);
            // A step that has left the history ends the command before anything is counted or
            // written.
            if (marked == nullptr) return;
            version = marked->version;
            parent = marked->id;
        } else if (const auto at = history_.step_at_version(present);
                   at && history_.steps()[*at].checkpoint) {
            report_problem(std::string(kAlreadyAtCheckpoint), cx);
            return;
        }
        (void)history_.add_checkpoint(version, parent, add->name);
        telemetry::count_event(cx.app(), telemetry::TelemetryEvent::CheckpointAdded);
        cx.notify();
        resave(cx);
    } else if (const auto* naming = std::get_if<Command::NameCheckpoint>(&command.value)) {
        (void)name_checkpoint(naming->step, naming->name, cx);
    } else if (const auto* path = std::get_if<Command::NamePath>(&command.value)) {
        (void)name_path(path->path, path->name, cx);
    } else if (const auto* from = std::get_if<Command::Continue>(&command.value)) {
        continue_from_checkpoint(from->step, from->label, window, cx);
    }
}

void Shell::continue_from_checkpoint(const core::Ulid& step, std::optional<std::string> label,
                                     ui::Window& window, ui::Context<Shell>& cx) {
    // The move comes first because all that follows assumes it worked: on an error the message is
    // shown and the count, the save, the focus and the marker stay untouched.
    auto gone = view_->update(cx.app(), [&](canvas::document::DocumentView& view,
                                            ui::Context<canvas::document::DocumentView>& vcx) {
        return view.go_to_step(history_, step, window, vcx);
    });
    if (!gone) {
        report_problem(gone.error().message(), cx);
        return;
    }
    telemetry::count_event(cx.app(), telemetry::TelemetryEvent::PathContinued);
    resave(cx);
    // A label from the command wins, even an empty one; from here on `label` holds a value, which
    // the notice at the end relies on.
    if (!label) label = continue_label(history_, step);
    view_->read(cx.app()).focus_handle().focus(window.focus());
    push_history(cx);
    // The marker follows the present again, which is now the continued path.
    history_pane_->update(cx.app(),
                          [](history_pane::HistoryPane& pane, auto& pcx) { pane.clear_marker(pcx); });
    // Emptied before loading, so the record from before the move is not kept while the new one is
    // fetched.
    history_record_.reset();
    load_history_record(cx);
    // An ordinary notice, though it goes through the same channel as the problems.
    report_problem("Continuing from " + *label, cx);
}

}  // namespace penloft::app::shell
