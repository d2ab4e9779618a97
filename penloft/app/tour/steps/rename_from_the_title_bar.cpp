/*
 * Renames the window's document twice through the title bar's field, with a save between the two,
 * and prints what the shell and the disk say after each stage. The save has to come second: the
 * first rename needs a document without a file, the next one a file it can move. The step's folder
 * holds just what the step puts there, so its listing shows the effect of each stage.
 */
#include "penloft/app/tour/steps/rename_from_the_title_bar.h"

#include <algorithm>

#include "penloft/app/actions/actions.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/tour/input.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "ui/core/app.h"
#include "ui/window/window.h"

namespace penloft::app::tour::rename_from_the_title_bar {
namespace {

namespace fs = std::filesystem;

const app::shell::Shell& shell_of(const Run& run) { return run.shell.read(run.app.app()); }

// The name is taken by value because the coroutine still needs it after it suspends; the run is a
// reference into the awaiting caller's frame.
ui::Task<void> rename_to(const Run& run, std::string name) {
    if (run.app.is_alive()) {
        (void)run.app.update_window(run.window, [](ui::Window& window, ui::App&) {
            (void)window.dispatch_action(app::Rename{});
        });
    }
    co_await pacing::settle(run.pace, run.window, run.app);
    const bool open = run.app.is_alive() && shell_of(run).name_field().has_value();
    report::print(fmt::format("drive: rename field open {}", open));
    input::type_text(run.window, run.app, name);
    input::press(run.window, run.app, "enter");
    co_await pacing::settle(run.pace, run.window, run.app);
}

// Saves through the shell directly. The result stays false when the window update never gets to
// the save.
bool save_into(const Run& run, const fs::path& path) {
    bool landed = false;
    if (!run.app.is_alive()) return false;
    (void)run.app.update_window(run.window, [&](ui::Window&, ui::App& app) {
        run.shell.update(app, [&](app::shell::Shell& shell, ui::Context<app::shell::Shell>& cx) {
            landed = shell.save_to_path(path, cx);
        });
    });
    return landed;
}

}  // namespace

std::vector<std::string> folder_names(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // A folder that cannot be opened sets the error and skips the loop; a failed increment ends
    // it. Either way the names gathered so far are dropped below.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    if (error) return {};
    // Directory order is unspecified, so sorting keeps the printed line the same from run to run.
    std::ranges::sort(names);
    return names;
}

std::string listing(const std::vector<std::string>& names) {
    std::string out = "[";
    for (const auto& name : names) {
        // A length of 1 is the opening bracket alone, so the first name gets no comma.
        if (out.size() > 1) out += ", ";
        out += report::quoted(name);
    }
    return out + "]";
}

ui::Task<void> run(Run run) {
    // The process id keeps runs going at the same time out of each other's folder.
    const fs::path folder = run.folder / ("penloft-drive-" + std::to_string(run.pid) + "-rename");
    std::error_code made;
    fs::create_directories(folder, made);
    if (made) {
        report::print("drive: rename could not make its folder: " + made.message());
        co_return;
    }

    co_await rename_to(run, "Imported draft");
    if (!run.app.is_alive()) co_return;
    {
        const auto& document = shell_of(run).document();
        const auto path = document.path() ? std::optional(document.path()->string()) : std::nullopt;
        report::print(fmt::format("drive: rename without a file · bar {} · path {} · folder {}",
                                  document.title(), report::quoted_option(path),
                                  listing(folder_names(folder))));
    }

    const fs::path saved = folder / "draft.penloft";
    const bool landed = save_into(run, saved);
    co_await pacing::settle(run.pace, run.window, run.app);
    report::print(fmt::format("drive: rename saved {} · landed {} · folder {}", saved.string(),
                              landed, listing(folder_names(folder))));

    co_await rename_to(run, "Second draft");
    if (run.app.is_alive()) {
        const auto& document = shell_of(run).document();
        // With an error code, a failed check prints as false instead of throwing.
        std::error_code ignored;
        report::print(fmt::format(
            "drive: rename on disk · bar {} · path {} · old file there {} · folder {}",
            document.title(), document.path() ? document.path()->string() : std::string(),
            fs::exists(saved, ignored), listing(folder_names(folder))));
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace penloft::app::tour::rename_from_the_title_bar
