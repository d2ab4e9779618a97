// Putting a file's new bytes on disk so that the file is at every moment either wholly old or
// wholly new: the bytes go to a hidden sibling created for this save alone, reach the device,
// and the sibling is renamed over the file; then the folder's entry is made durable. Any
// thread; two saves of one path at once leave one of them.
//
// The last component of the path is never followed as a symlink: a link there is replaced by
// the saved file and what it pointed to is left as it was. A regular file's permission bits
// carry over to its replacement; a new file gets 0666 less the umask. Hard links to the old
// file keep the old bytes.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "penloft/core/model/ulid.h"
#include "vorn/common/bytes.h"

namespace penloft::core::storage {

// "." + file name + "." + the ULID's 26 characters + ".saving", the file name cut at a
// character boundary where the whole would pass 255 bytes.
std::string temporary_name(std::string_view file_name, const Ulid& ulid);

enum class Durability : uint8_t {
    // The bytes and the folder's entry reach the device before the call returns.
    Durable,
    // Renamed into place without waiting for the device, and no sweep for stale siblings: for
    // many files written into a folder this process has just made, which the caller syncs once
    // (sync_folder) when all are in. An fsync per file cost more than the rest of the write.
    Unsynced,
};

// On failure the sibling is removed (when it was made) and the file keeps its old bytes. A
// failure after the rename, while making the folder durable, leaves the new bytes in place.
// After a durable rename, siblings of the same file that no save holds (left by a save that
// was killed) are removed.
[[nodiscard]] std::expected<void, std::error_code> write_replacing(
    const std::filesystem::path& target, vorn::ByteSpan bytes,
    Durability durability = Durability::Durable);

// Makes the folder's entries durable: the names of the files renamed into it.
[[nodiscard]] std::expected<void, std::error_code> sync_folder(const std::filesystem::path& folder);

}  // namespace penloft::core::storage
