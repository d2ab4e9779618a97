// Reading a document file whole into memory, with a cap on its size. Any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <system_error>

#include "vorn/common/bytes.h"

namespace penloft::core::storage {

// The largest file opening reads: more than the writer's three chunks at their largest.
inline constexpr uint64_t max_file_size = uint64_t{4} << 30;

// The file's bytes, or the system's error; a file past `limit` bytes is refused with
// std::errc::file_too_large before its bytes are read when its size is known, else as soon as
// they pass the limit.
[[nodiscard]] std::expected<vorn::Bytes, std::error_code> read_file(
    const std::filesystem::path& path, uint64_t limit = max_file_size);

// For the files the program reads on its own (settings, remembered state): as read_file, but
// only a regular file is read, and opening never waits: a named pipe or a device is refused with
// not_a_regular_file(), a folder with is_a_directory.
[[nodiscard]] std::expected<vorn::Bytes, std::error_code> read_regular_file(
    const std::filesystem::path& path, uint64_t limit);

// The error of read_regular_file for a path that names something other than a regular file.
std::error_code not_a_regular_file();

}  // namespace penloft::core::storage
