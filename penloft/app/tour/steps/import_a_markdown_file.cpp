/*
 * Writes a small Markdown fixture into the run's folder, has the shell open it in place, lets the
 * window settle and then prints what it holds. The printed title, path and edited state come from
 * the shell's document, the block and heading figures from the document view. A failed write is
 * reported and ends the step before the shell is asked to open anything.
 */
#include "penloft/app/tour/steps/import_a_markdown_file.h"

#include <filesystem>
#include <fstream>

#include "penloft/app/shell/shell.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/core/fatal.h"
#include "ui/core/app.h"
#include "ui/window/window.h"

namespace penloft::app::tour::import_a_markdown_file {

namespace fs = std::filesystem;

// In the literal, `\\\n` is one backslash and a newline, which is Markdown's hard line break.
const std::string_view kMarkdown =
    "# The Road\n\nIt went on.\n\n## Later\n\nA line\\\nand the line under it.\n\n### Deeper\n\n"
    "Then it stopped.\n";

std::string heading_levels(const std::vector<uint8_t>& levels) {
    if (levels.empty()) return "none";
    std::string out;
    for (const uint8_t level : levels) {
        if (!out.empty()) out += ", ";
        // to_string yields digits; appending the uint8_t itself would add a raw byte.
        out += std::to_string(level);
    }
    return out;
}

ui::Task<void> run(Run run) {
    const fs::path path = run.folder / fmt::format("penloft-drive-{}-import.md", run.pid);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(kMarkdown.data(), static_cast<std::streamsize>(kMarkdown.size()));
        // Closing flushes the buffer, so a write that fails as late as the flush still shows in
        // the test below.
        out.close();
        if (!out) {
            report::line("import", "could not write its fixture: {}",
                         std::error_code(errno, std::generic_category()).message());
            co_return;
        }
    }
    report::print("drive: importing " + path.string());
    if (run.app.is_alive()) {
        (void)run.app.update_window(run.window, [&](ui::Window& window, ui::App& cx) {
            run.shell.update(cx,
                             [&](app::shell::Shell& shell, ui::Context<app::shell::Shell>& scx) {
                                 shell.open_in_place(path, window, scx);
                             });
        });
    }
    co_await pacing::settle(run.pace, run.window, run.app);
    // Tested again because the application may have gone while the task was suspended.
    if (!run.app.is_alive()) penloft::fatal("the application outlives the tour");
    ui::App& app = run.app.app();
    const app::shell::Shell& shell = run.shell.read(app);
    const auto& shown = *shell.document_view().read(app).shown();
    std::vector<uint8_t> levels;
    for (const auto& block : shown.blocks) {
        if (block.section_start) levels.push_back(block.section_level);
    }
    const auto& file = shell.document().path();
    report::line("import", "titled {} · {} blocks · headings {} · path {} · modified {}",
                 shell.document().window_title(), shown.blocks.size(), heading_levels(levels),
                 report::quoted_option(file ? std::optional(file->string()) : std::nullopt),
                 shell.is_edited());
    // With an error_code, a failed removal does not throw out of the task.
    std::error_code ignored;
    fs::remove(path, ignored);
}

}  // namespace penloft::app::tour::import_a_markdown_file
