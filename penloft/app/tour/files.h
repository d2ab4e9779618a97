// The scripted run's documents on disk: fixtures written as JSON document files and opened in
// the window, and example documents copied into a folder of the run's own before they are
// opened, so that the examples themselves are never written. Everything lives inside the run's
// private folder. Main thread only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "penloft/app/tour/run.h"
#include "penloft/core/model/document.h"
#include "penloft/core/storage/document_lock.h"
#include "ui/core/entity.h"
#include "ui/core/task.h"

namespace penloft::canvas::document {
class DocumentView;
}

namespace penloft::app::tour::files {

struct OpenedFixture {
    std::filesystem::path path;
    ui::Entity<penloft::canvas::document::DocumentView> view;
};

// "penloft-<label>-<pid>.penloft.json" in the run's folder.
std::filesystem::path fixture_path(const Run& run, std::string_view label);
// "penloft-drive-<pid>-examples" in the run's folder.
std::filesystem::path examples_folder(const Run& run);

// Writes the fixture and opens it in the window, then waits for the view to lay it out. None,
// with its line, when the file cannot be written ("drive: <label> could not be written: …") or
// the view never draws it ("drive: <label> the canvas has not been drawn", the file removed).
ui::Task<std::optional<OpenedFixture>> open_fixture(core::Document document, std::string label,
                                                    Run run);
// Copies the example into the examples folder, replacing an earlier copy, opens the copy and
// settles; "drive: <path> could not be copied: …" when it cannot be copied.
ui::Task<void> open_example(std::filesystem::path example, Run run);
// Removes the examples folder with everything in it; a failure is ignored.
void finish(const Run& run);

// Removes the file when it goes, ignoring a failure: a step's fixture on every way out of the step.
class RemovedAtEnd {
public:
    explicit RemovedAtEnd(std::filesystem::path path) : path_(std::move(path)) {}
    RemovedAtEnd(const RemovedAtEnd&) = delete;
    RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;
    // The lock the window still holds beside the file goes with it, so that the run's folder
    // is left as it was found.
    ~RemovedAtEnd() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
        std::filesystem::remove(core::storage::lock_file_of(path_), ignored);
    }

private:
    std::filesystem::path path_;
};

}  // namespace penloft::app::tour::files
