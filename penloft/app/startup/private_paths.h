// Folders and files in the shared temporary folder that only this user may use: made
// exclusively with no access for others, or, when one is there already, used only if it is a
// real folder or file (no link) of this user that others cannot reach. Any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

namespace penloft::app::startup {

enum class PrivatePathError { NotOurs, CannotMake };

std::string_view message(PrivatePathError error);

// Makes `folder` with mode 0700 (its parent must exist), or accepts the one there.
[[nodiscard]] std::expected<void, PrivatePathError> claim_private_folder(
    const std::filesystem::path& folder);

// Makes `file`, empty, with mode 0600, or accepts the one there.
[[nodiscard]] std::expected<void, PrivatePathError> claim_private_file(
    const std::filesystem::path& file);

}  // namespace penloft::app::startup
