/*
 * Starts the script on a window that is already open. It prints the opening lines, looks up the
 * window's shell, and gathers the folders, the pace and an async handle of the application into
 * one Run, which goes to drive as a foreground task. The call returns without waiting for that
 * task. When the window has no entry or the run has no folder, no script starts.
 */
#include "penloft/app/tour/handoff.h"

#include <cstdio>
#include <cstdlib>

#include "penloft/app/shell/document_windows.h"
#include "penloft/app/startup/typefaces.h"
#include "penloft/app/tour/drive.h"
#include "penloft/app/tour/examples.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "ui/core/app.h"
#include "ui/text/platform_text_system.h"
#include "ui/window/platform.h"
#include "ui/window/window.h"

namespace penloft::app::tour {

DriveOutputs drive_outputs(const std::filesystem::path& run_folder, long pid) {
    const std::string stem = "penloft-drive-" + std::to_string(pid);
    return {run_folder / (stem + ".penloft.json"), run_folder / (stem + ".penloft")};
}

std::string face_line(const std::string& family, const std::vector<std::string>& installed) {
    std::string list;
    for (const auto& name : installed) {
        // The separator goes before each name but the first, so an empty list prints as [] and two
        // names have one comma between them.
        if (!list.empty()) list += ", ";
        list += "\"" + name + "\"";
    }
    return "drive: face   the penloft is set in " + family + "; of its stack the machine has [" +
           list + "]";
}

void hand_off_scripted_run(ui::App& app, ui::WindowId window, const startup::FolderEnvironment& environment,
                           const std::optional<std::filesystem::path>& run_folder, bool shots) {
    report::ignore_broken_pipe();
    report::print("drive: window open");
    // The global may be unset; the printed line then names the monospace family.
    const auto* face = app.try_global<startup::ComposerFace>();
    std::vector<std::string> installed;
    for (const char* family : {startup::kPreferredComposerFamily, startup::kMonospaceFamily}) {
        if (app.platform()->text_system().has_family(family)) installed.emplace_back(family);
    }
    report::print(face_line(face ? face->family : startup::kMonospaceFamily, installed));

    const auto entry = app::shell::DocumentWindows::find(app, window);
    if (!entry) return;
    // Its files go nowhere but its own folder: a shared temporary folder would let another
    // user plant or read them.
    if (!run_folder) {
        report::print("drive: stopped the run has no folder of its own to write in");
        // The quit is queued for later instead of being made inside this start-up call.
        app.defer([](ui::App& later) { later.quit(); });
        return;
    }
    const std::filesystem::path folder = *run_folder;
    const DriveOutputs outputs = drive_outputs(folder, environment.pid);
    // An unset variable becomes none. One that is set but empty is passed on as it is, and
    // examples_source treats it like none.
    const char* examples = std::getenv("PENLOFT_EXAMPLES_DIR");
    Run run{
        .folder = folder,
        .examples_source = examples::examples_source(
            examples ? std::optional<std::string>(examples) : std::nullopt, environment.program),
        .pid = environment.pid,
        .pace = pacing::pace(shots),
        .shots = shots,
        .window = window,
        .shell = entry->shell,
        .app = app.to_async()};
    // The lambda is mutable because it moves its captured Run out into drive, so it serves for one
    // call only. Detaching lets the task outlive this function.
    app.foreground()
        .spawn([run = std::move(run), outputs]() mutable {
            return drive(std::move(run), OutputPaths{outputs.document, outputs.binary});
        })
        .detach();
}

}  // namespace penloft::app::tour
