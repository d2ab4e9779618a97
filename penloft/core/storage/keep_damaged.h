// Keeping a document file before anything writes over what it holds: one that opened without
// all it holds, or one whose text an edit from elsewhere removed. Its bytes go to a new file
// beside it, "Story (damaged 2026-12-17).penloft". Calling thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "vorn/common/bytes.h"

namespace penloft::core::storage {

// Why a copy was kept, the word its name carries.
inline constexpr std::string_view damaged_reason = "damaged";
inline constexpr std::string_view before_shared_edit_reason = "before a shared edit";

// "{title} ({reason} {date}){rest}" for copy 1, "{title} ({reason} {date} {copy}){rest}" after,
// where the title is the file name without ".penloft.json" or ".penloft" (else without its
// extension) and the rest is what followed it.
std::string kept_copy_name(std::string_view file_name, std::string_view reason,
                           std::string_view date, unsigned copy);

// Writes `bytes` beside `path` under the first copy name of `reason` not yet taken, and makes it
// durable; a copy of that reason and date already holding the same bytes is used again. Never
// replaces a file. Answers the copy's path, or the system's error with nothing left behind.
[[nodiscard]] std::expected<std::filesystem::path, std::error_code> keep_copy(
    const std::filesystem::path& path, vorn::ByteSpan bytes, std::string_view reason,
    std::string_view date);

}  // namespace penloft::core::storage
