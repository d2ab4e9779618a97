// Reading and replacing the small state files of updates and telemetry. A replacement goes to a
// new sibling that is renamed over the file, so a reader sees the old text or the new, never a
// half; there is no fsync: losing the last write to a power cut costs only a count, and these
// writes are made for the main thread. Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace penloft::app::updates {

// Far more than any of these files grows to; a larger one is taken for damage and not read.
inline constexpr uint64_t kMostSmallFileBytes = uint64_t{8} << 20;

// The whole file, or nothing when it is missing or cannot be read, when it is no regular file
// (a pipe or a device is never waited on) or when it is past kMostSmallFileBytes.
std::optional<std::string> read_small_file(const std::filesystem::path& path);

// Creates the parent folders, writes `text` to a sibling opened exclusively and renames it over
// `path`. On failure the file is left as it was and the sibling is removed.
std::error_code replace_small_file(const std::filesystem::path& path, std::string_view text);

// replace_small_file on a writer thread of its own, so that the caller never waits for the
// disk; when a path is handed over again before it was written, only the newer text is written.
// Failures are silent. What is handed over is written before the process ends normally.
void replace_small_file_later(const std::filesystem::path& path, std::string text);
// Waits until everything handed over so far is written.
void flush_small_files();

}  // namespace penloft::app::updates
