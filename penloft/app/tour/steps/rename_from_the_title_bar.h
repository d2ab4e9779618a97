// The title bar's name field, checked twice: on the window's document while it has no file of
// its own (renaming only changes its name), then after saving it into a folder of the step's
// own (renaming moves the file). Each rename goes through the Rename action, typed text and
// enter, as a person renames. Main thread only.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "penloft/app/tour/run.h"
#include "ui/core/task.h"

namespace penloft::app::tour::rename_from_the_title_bar {

// Prints the field, name, path and folder lines; removes its folder before it returns.
ui::Task<void> run(Run run);

// The folder's entry names, sorted by their bytes; empty when it cannot be read.
std::vector<std::string> folder_names(const std::filesystem::path& folder);

// `["a", "b"]`: each name quoted with escapes, "[]" when empty.
std::string listing(const std::vector<std::string>& names);

}  // namespace penloft::app::tour::rename_from_the_title_bar
