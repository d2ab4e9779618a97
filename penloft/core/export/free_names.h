// Names on disk not yet taken, for export files and folders: the name itself, then the name
// followed by " 2", " 3" and so on (after the extension too). Each candidate is the name made
// one entry of the folder (entry_name.h), cut to leave room for its number. Calling thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace penloft::core::export_ {

// The folder joined with the first candidate for which asking the file system about it fails;
// a link, even a dangling one, is an entry like any other.
std::filesystem::path free_path(const std::filesystem::path& folder, const std::string& name);

// Creates the first candidate folder in `parent` (never its missing parents) and returns its
// path; any failure but an existing entry is returned.
std::expected<std::filesystem::path, std::error_code> make_free_folder(
    const std::filesystem::path& parent, const std::string& name);

}  // namespace penloft::core::export_
