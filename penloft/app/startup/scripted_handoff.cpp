/*
 * Stands in for a script in a driven run: it reports the window and the typeface, claims two
 * output files, and asks the app to quit at the next frame. Progress goes to standard output; a
 * file that cannot be claimed is reported on standard error and does not stop the run. The same
 * two paths are looked at again in the frame callback, where empty files are removed.
 */
#include "penloft/app/startup/scripted_handoff.h"

#include <cstdio>

#include "penloft/app/startup/private_paths.h"
#include "penloft/app/startup/typefaces.h"
#include "ui/core/app.h"
#include "ui/text/platform_text_system.h"
#include "ui/window/platform.h"
#include "ui/window/window.h"

namespace penloft::app::startup {

// With pid 42 and no TMPDIR this gives /tmp/penloft-drive-42.penloft.json and
// /tmp/penloft-drive-42.penloft, which lie beside the run's private folder and not in it.
DriveOutputs drive_outputs(const FolderEnvironment& environment) {
    const std::string stem = "penloft-drive-" + std::to_string(environment.pid);
    const auto folder = temporary_folder(environment);
    return {folder / (stem + ".penloft.json"), folder / (stem + ".penloft")};
}

// Names are quoted and joined by commas, as in ["A", "B"]; with none installed the brackets stand
// empty.
std::string face_line(const std::string& family, const std::vector<std::string>& installed) {
    std::string list;
    for (const auto& name : installed) {
        if (!list.empty()) list += ", ";
        list += "\"" + name + "\"";
    }
    return "drive: face   the penloft is set in " + family + "; of its stack the machine has [" +
           list + "]";
}

void hand_off_scripted_run(ui::App& app, ui::WindowId window, const FolderEnvironment& environment,
                           bool) {
    std::fprintf(stdout, "drive: window open\n");
    const auto* face = app.try_global<ComposerFace>();
    std::vector<std::string> installed;
    for (const char* family : {kPreferredComposerFamily, kMonospaceFamily}) {
        if (app.platform()->text_system().has_family(family)) installed.emplace_back(family);
    }
    // Without a recorded face the monospace family is named, whether or not the machine has it.
    std::fprintf(stdout, "%s\n", face_line(face ? face->family : kMonospaceFamily, installed).c_str());
    const DriveOutputs outputs = drive_outputs(environment);
    for (const auto& output : {outputs.document, outputs.binary}) {
        if (auto claimed = claim_private_file(output); !claimed) {
            std::fprintf(stderr, "drive: %s cannot be written, as %s\n", output.c_str(),
                         std::string(message(claimed.error())).c_str());
        }
    }
    std::fflush(stdout);
    (void)app.update_window(window, [outputs](ui::Window& open, ui::App& cx) {
        // The callback may run after this function has returned, so it holds its own copy of the
        // paths.
        open.platform_window().on_next_frame([outputs, &cx] {
            // Nothing was written to them: leave nothing behind.
            std::error_code ignored;
            for (const auto& output : {outputs.document, outputs.binary}) {
                // On an error file_size gives the largest value and not 0, so a file whose size
                // cannot be read is left alone.
                if (std::filesystem::is_regular_file(output, ignored) &&
                    std::filesystem::file_size(output, ignored) == 0) {
                    std::filesystem::remove(output, ignored);
                }
            }
            std::fprintf(stdout, "drive: no script in this build, so the run ends\n");
            std::fflush(stdout);
            // Deferred so that the app quits after the frame callback and not from inside it.
            cx.defer([](ui::App& later) { later.quit(); });
        });
    });
}

}  // namespace penloft::app::startup
