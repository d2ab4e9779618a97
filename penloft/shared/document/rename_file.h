// Giving a file another name in its own folder without ever replacing another file or losing
// this one. Calling thread; the folder may change under it, which the calls below survive.
#pragma once

#include <expected>
#include <filesystem>
#include <system_error>

namespace penloft::shared::document {

// Why a file kept its name: another entry holds the wanted one (std::errc::file_exists), or
// the system's error.
using RenameFileResult = std::expected<void, std::error_code>;

// `to` lies in the folder of `from`. Refuses with file_exists when an entry other than the file
// itself answers to `to`: when its name differs from the file's other than in letter case, or
// when the folder lists `to` exactly. A rename that changes only letter case on a file system
// that ignores case goes through rename_through_hidden_name.
[[nodiscard]] RenameFileResult rename_file(const std::filesystem::path& from,
                                           const std::filesystem::path& to);

// Two renames, first to a hidden name of its own and then to `to`, neither replacing anything;
// when the second fails the file goes back to `from`. A system that takes the second name as
// the first (letter case ignored) would otherwise see nothing to do.
[[nodiscard]] RenameFileResult rename_through_hidden_name(const std::filesystem::path& from,
                                                          const std::filesystem::path& to);

}  // namespace penloft::shared::document
