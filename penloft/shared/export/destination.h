// How the export pane shows its destination folder in a narrow column: under the home folder
// as "~", and shortened to a room of characters with "…" where folders give way. Pure
// functions; any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace penloft::shared::export_ {

// "~" for the home folder itself, "~/" and the rest for a path under it, else the path's own
// text; bytes that are not UTF-8 become U+FFFD. `home` is none when the platform knows none.
std::string home_relative(const std::filesystem::path& path,
                          const std::optional<std::filesystem::path>& home);

// `shown` unchanged when it has at most `room` characters; else the first candidate that fits
// of: the first two folders, "…" and ever fewer of the middle ones; the first folder, "…" and
// so on; at last "…/" and the final component, however long. Only "/" separates.
std::string display_destination(std::string_view shown, size_t room);

}  // namespace penloft::shared::export_
