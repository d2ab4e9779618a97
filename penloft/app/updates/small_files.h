// Reading and replacing the small state files of updates and telemetry. A replacement goes to a
// new sibling that is renamed over the file, so a reader sees the old text or the new, never a
// half; there is no fsync, since these writes happen on the main thread and losing the last one
// to a power cut costs only a count. Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace penloft::app::updates {

// The whole file, or nothing when it is missing or cannot be read.
std::optional<std::string> read_small_file(const std::filesystem::path& path);

// Creates the parent folders, writes `text` to a sibling opened exclusively and renames it over
// `path`. On failure the file is left as it was and the sibling is removed.
std::error_code replace_small_file(const std::filesystem::path& path, std::string_view text);

}  // namespace penloft::app::updates
