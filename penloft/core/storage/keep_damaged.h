// Keeping a document file that opened without all it holds, so that no save writes over what
// could not be read: its bytes go to a new file beside it, "Story (damaged 2026-12-17).penloft".
// Calling thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "vorn/common/bytes.h"

namespace penloft::core::storage {

// "{title} (damaged {date}){rest}" for copy 1, "{title} (damaged {date} {copy}){rest}" after,
// where the title is the file name without ".penloft.json" or ".penloft" (else without its
// extension) and the rest is what followed it.
std::string damaged_copy_name(std::string_view file_name, std::string_view date, unsigned copy);

// Writes `bytes` beside `path` under the first damaged-copy name not yet taken, and makes it
// durable; a copy of that date already holding the same bytes is used again. Never replaces a
// file. Answers the copy's path, or the system's error with nothing left behind.
[[nodiscard]] std::expected<std::filesystem::path, std::error_code> keep_damaged(
    const std::filesystem::path& path, vorn::ByteSpan bytes, std::string_view date);

}  // namespace penloft::core::storage
