/*
 * Exports the document in two ways and prints what reached the disk. First the shell writes one
 * file per format straight into a folder made for this run, then the Export All pane is opened,
 * tried with chords and escape, pointed at the same folder, started and polled until it stops
 * running. `run` owns the order: the folder must exist before the first export, and the pane must
 * get its base folder before its destination is read. The folder is deleted at the end.
 */
#include "penloft/app/tour/steps/exporting.h"

#include <cstdint>
#include <filesystem>
#include <optional>

#include "penloft/app/actions/actions.h"
#include "penloft/app/export_pane/export_pane.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/tour/input.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "penloft/app/tour/shell.h"
#include "penloft/core/fatal.h"
#include "ui/core/app.h"
#include "ui/window/window.h"

namespace penloft::app::tour::exporting {
namespace {

namespace fs = std::filesystem;
using Pane = export_pane::ExportPane;
using shared::outline::ExportRow;

// Markdown, plain text, Word, in the order they are exported.
constexpr uint8_t kFormats[] = {0, 1, 2};
// A pane export that has not finished after this many settles is not waited for.
constexpr int kExportSettles = 40;

// Goes to `fatal` if the app has ended, so callers need no check of their own. Call it again after
// each await instead of keeping the reference.
const app::shell::Shell& shell_of(const Run& run) {
    if (!run.app.is_alive()) penloft::fatal("the application outlives the tour");
    return run.shell.read(run.app.app());
}

std::string_view format_name(shared::export_::ExportFormat format) {
    switch (format) {
        case shared::export_::ExportFormat::PlainText:
            return "Text";
        case shared::export_::ExportFormat::Docx:
            return "Word";
        default:
            return "Markdown";
    }
}

void print_pane(const Run& run, std::string_view label) {
    report::print(export_pane_line(shell_of(run), label, run.app.app()));
}

bool pane_shown(const Run& run) {
    return shell_of(run).side_pane() == app::shell::SidePane::ExportAll;
}

template <class Action>
void dispatch(const Run& run, const Action& action) {
    if (!run.app.is_alive()) return;
    (void)run.app.update_window(
        run.window, [&](ui::Window& window, ui::App&) { (void)window.dispatch_action(action); });
}

void export_singles(const Run& run, const fs::path& folder) {
    for (const uint8_t format : kFormats) {
        if (!run.app.is_alive()) return;
        (void)run.app.update_window(run.window, [&](ui::Window&, ui::App& cx) {
            run.shell.update(cx,
                             [&](app::shell::Shell& shell, ui::Context<app::shell::Shell>& scx) {
                                 const auto name = shell.export_name(format, scx.app());
                                 if (!name) {
                                     // This return leaves only the callback, so a format without a
                                     // name is reported and the loop still tries the next one.
                                     report::line("export", "no code: {}", name.error());
                                     return;
                                 }
                                 const fs::path path = folder / *name;
                                 const bool landed = shell.export_to_path(format, path, scx);
                                 std::error_code unread;
                                 // On failure `file_size` returns the largest value of its type,
                                 // not zero, so the error code decides and an unreadable file is
                                 // printed as 0 bytes.
                                 const auto size = fs::file_size(path, unread);
                                 report::line("export", "to {} landed {} · {} bytes", *name, landed,
                                              unread ? 0 : size);
                             });
        });
    }
}

// The pane's first take unchecked when another take of its choice point stays checked, and the
// pane pointed at `folder`.
void uncheck_first_take(const Run& run, const fs::path& folder) {
    ui::App& app = run.app.app();
    const ui::Entity<Pane> pane = shell_of(run).export_pane();
    // The id is copied out so that reading the rows is over before the pane is updated. Without a
    // take row the pane stays untouched, its base folder included.
    std::optional<core::Ulid> take;
    for (const ExportRow& row : pane.read(app).model().rows()) {
        if (const auto* found = row.get<ExportRow::Take>()) {
            take = found->node;
            break;
        }
    }
    if (!take) return;
    pane.update(app, [&](Pane& open, ui::Context<Pane>& cx) {
        open.check_take(*take, false, cx);
        open.set_base_folder(folder, cx);
    });
}

// Counts the direct entries only, a subfolder as one: two files and a folder holding five give 3.
// An error at any point, even midway, gives 0 and not a partial count.
size_t entries_in(const fs::path& folder) {
    size_t count = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        ++count;
    return error ? 0 : count;
}

}  // namespace

std::string export_pane_line(const app::shell::Shell& shell, std::string_view label, ui::App& app) {
    const Pane& pane = shell.export_pane().read(app);
    size_t takes = 0;
    for (const ExportRow& row : pane.model().rows())
        takes += row.get<ExportRow::Take>() != nullptr;
    // The count may be absent, and the line then says "no files" instead of 0.
    const auto& count = pane.file_count();
    return report::labelled(
        label,
        fmt::format("export pane shown {} · comments shown {} · {} rows, {} takes, {} unchecked · "
                    "{} · {} files · into {}",
                    shell.side_pane() == app::shell::SidePane::ExportAll,
                    shell.side_pane() == app::shell::SidePane::Comments, pane.model().rows().size(),
                    takes, pane.model().unchecked().size(), format_name(pane.chosen_format(app)),
                    count ? count->get_str() : std::string("no"), pane.destination().string()));
}

ui::Task<void> run(Run run) {
    // The process id keeps runs that share a parent folder from writing into, or deleting, each
    // other's exports.
    const fs::path folder = run.folder / fmt::format("penloft-drive-{}-exports", run.pid);
    std::error_code made;
    fs::create_directories(folder, made);
    if (made) {
        report::line("export", "the folder could not be made: {}", made.message());
        co_return;
    }
    // Taken before the first export so that the two flags can be printed side by side: writing a
    // copy elsewhere should not change whether the document counts as edited.
    const bool before = shell_of(run).is_edited();
    export_singles(run, folder);
    co_await pacing::settle(run.pace, run.window, run.app);
    report::line("export", "modified before {}, after {}", before, shell_of(run).is_edited());
    tour::shell::print_title(run.shell, "export", run.app.app());

    report::print("drive: Export All To \u25b8 Text\u2026");
    dispatch(run, app::ExportAll(shared::export_::ExportFormat::PlainText));
    co_await pacing::settle(run.pace, run.window, run.app);
    print_pane(run, "opened");
    (void)tour::shell::keyboard_owner("opened", run.window, run.app);
    for (const auto& [chord, label] :
         {std::pair{"secondary-2", "cmd-2"}, std::pair{"secondary-5", "cmd-5"}}) {
        input::press(run.window, run.app, chord);
        co_await pacing::settle(run.pace, run.window, run.app);
        (void)tour::shell::keyboard_owner(label, run.window, run.app);
    }
    input::press(run.window, run.app, "escape");
    co_await pacing::settle(run.pace, run.window, run.app);
    report::line("esc", "the pane is still shown: {}", pane_shown(run));

    // Has to precede the export, since it also moves the pane's base folder into the folder that
    // is removed at the end.
    uncheck_first_take(run, folder);
    co_await pacing::settle(run.pace, run.window, run.app);
    print_pane(run, "uncheck");
    co_await pacing::shot("the Export All pane", run.shots, run.app);

    const ui::Entity<Pane> pane = shell_of(run).export_pane();
    const fs::path destination = pane.read(run.app.app()).destination();
    pane.update(run.app.app(), [](Pane& open, ui::Context<Pane>& cx) { open.export_clicked(cx); });
    // Settles first and then asks, up to 40 times: an export that finishes during the third settle
    // ends the loop after three. At the limit the loop simply stops, and the lines below report
    // whatever has been written by then.
    for (int settles = 0; settles < kExportSettles; ++settles) {
        co_await pacing::settle(run.pace, run.window, run.app);
        if (!shell_of(run).export_pane().read(run.app.app()).is_running()) break;
    }
    report::line("export", "all wrote {} files into {}", entries_in(destination),
                 destination.string());
    tour::shell::print_title(run.shell, "all", run.app.app());
    print_pane(run, "after");

    dispatch(run, app::ToggleExportAll{});
    co_await pacing::settle(run.pace, run.window, run.app);
    report::line("hide", "the pane is shown: {}", pane_shown(run));
    // The error is dropped on purpose: a folder that cannot be removed does not stop the run.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace penloft::app::tour::exporting
