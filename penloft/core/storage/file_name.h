// A file's name as messages and titles show it. Pure; any thread.
#pragma once

#include <filesystem>
#include <string>

namespace penloft::core::storage {

// The path's last component, or the whole path when it has none, as UTF-8 text with each
// invalid sequence replaced by U+FFFD; no message shows where a file lies.
std::string path_file_name(const std::filesystem::path& path);

}  // namespace penloft::core::storage
