// Reading and writing "settings.json" itself. A symlinked file is followed to the file it names,
// so that writing keeps the link. A write replaces the whole file at once: a reader, the folder
// watcher included, meets either the old text or the new one, never half of it. Any thread.
#pragma once

#include <expected>
#include <cstddef>
#include <filesystem>
#include <string>

namespace penloft::app::settings {

struct ReadError {
    enum class Kind { missing, other };
    Kind kind;
    // The system's description, or why the bytes are not a text.
    std::string description;
};

// The file the path names once links are followed; the path itself when it is no link.
std::filesystem::path resolved_settings_path(const std::filesystem::path& path);

// A settings file is a few hundred bytes; one past this is refused before it is read.
inline constexpr size_t kMostSettingsBytes = 256 * 1024;

// The whole file as UTF-8 text. Only a regular file of at most kMostSettingsBytes is read: a
// link to a device, a named pipe or a huge file is refused at once.
[[nodiscard]] std::expected<std::string, ReadError> read_settings_text(const std::filesystem::path& path);
// Makes the folder and its missing parents, then replaces the file's text.
[[nodiscard]] std::expected<void, std::string> write_settings_text(const std::filesystem::path& path,
                                                                   std::string_view text);
// Writes the new file's comment block when nothing is at the path.
[[nodiscard]] std::expected<void, std::string> make_settings_file_if_missing(
    const std::filesystem::path& path);

// "file://" and the path, its bytes percent-encoded where a URL needs it.
std::string file_url(const std::filesystem::path& path);

}  // namespace penloft::app::settings
