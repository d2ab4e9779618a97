/*
 * Puts documents on disk and opens them in the run's window. A fixture is turned into JSON,
 * written whole, opened through the shell and then waited on until the canvas has laid it out; an
 * example is copied first and only the copy is opened. Both routes print a line and end early when
 * the write or the copy fails. A fixture that opened is left for its caller to remove, while
 * finish drops the copied examples.
 */
#include "penloft/app/tour/files.h"

#include <fstream>

#include "penloft/app/shell/shell.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "penloft/core/format/json_file_writer.h"
#include "ui/core/app.h"
#include "ui/window/window.h"

namespace penloft::app::tour::files {
namespace {

namespace fs = std::filesystem;

std::string system_error_text(const std::error_code& error) {
    return error ? error.message() : std::string("the write did not complete");
}

std::optional<std::string> write_whole(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return std::error_code(errno, std::generic_category()).message();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes what is still buffered, so the test after it also catches a write that fails
    // only at the end, as on a full disk.
    out.close();
    if (!out) return std::error_code(errno, std::generic_category()).message();
    return std::nullopt;
}

void open_in_window(const Run& run, const fs::path& path) {
    if (!run.app.is_alive()) return;
    (void)run.app.update_window(run.window, [&](ui::Window& window, ui::App& app) {
        run.shell.update(app, [&](app::shell::Shell& shell, ui::Context<app::shell::Shell>& cx) {
            shell.open_in_place(path, window, cx);
        });
    });
}

}  // namespace

fs::path fixture_path(const Run& run, std::string_view label) {
    return run.folder /
           ("penloft-" + std::string(label) + "-" + std::to_string(run.pid) + ".penloft.json");
}

fs::path examples_folder(const Run& run) {
    return run.folder / ("penloft-drive-" + std::to_string(run.pid) + "-examples");
}

ui::Task<std::optional<OpenedFixture>> open_fixture(core::Document document, std::string label,
                                                    Run run) {
    const fs::path path = fixture_path(run, label);
    const core::file::Loaded loaded{
        .document = std::move(document), .ids = {}, .starred = {}, .history = {}};
    if (auto failed = write_whole(path, core::file::write_json(loaded))) {
        report::print("drive: " + label + " could not be written: " + *failed);
        co_return std::nullopt;
    }
    open_in_window(run, path);
    co_await pacing::settle(run.pace, run.window, run.app);
    // The view is read only after the open and the settle, so it is the one the shell holds by
    // then.
    auto view = run.shell.read(run.app.app()).document_view();
    if (!co_await pacing::until_laid_out(view, run.window, run.app)) {
        report::print("drive: " + label + " the canvas has not been drawn");
        // The caller gets no path on this way out, so the file has to be removed here.
        std::error_code ignored;
        fs::remove(path, ignored);
        co_return std::nullopt;
    }
    co_return OpenedFixture{path, std::move(view)};
}

ui::Task<void> open_example(fs::path example, Run run) {
    const fs::path folder = examples_folder(run);
    const fs::path copy = folder / example.filename();
    std::error_code error;
    fs::create_directories(folder, error);
    // The copy is tried only once the folder is there, so `error` holds whichever step failed
    // first. A folder that already exists is no error, which lets several examples share it.
    if (!error) fs::copy_file(example, copy, fs::copy_options::overwrite_existing, error);
    if (error) {
        report::print("drive: " + example.string() +
                      " could not be copied: " + system_error_text(error));
        co_return;
    }
    open_in_window(run, copy);
    co_await pacing::settle(run.pace, run.window, run.app);
}

void finish(const Run& run) {
    std::error_code ignored;
    fs::remove_all(examples_folder(run), ignored);
}

}  // namespace penloft::app::tour::files
