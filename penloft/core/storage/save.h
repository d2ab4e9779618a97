// Saving a document: as the JSON document file when the file name ends in ".penloft.json",
// else as the binary document file with the engine's history beside the readable text; either
// way through a hidden sibling that replaces the file only when complete. Calling thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "penloft/core/format/errors.h"
#include "penloft/core/format/loaded.h"
#include "penloft/core/history/history.h"
#include "vorn/doc/vorn_doc.h"

namespace penloft::core::storage {

// `engine` is the session's engine document, exported whole into the binary file; the history
// goes only with it. A failed export fails the save (Export) and leaves the file as it was,
// so that no save drops the history unsaid. Io for the system's failures; TooLarge for a
// part past 1 GiB. The JSON file takes `file` alone, and refuses (TooDeepForJson) a tree it
// could not read back.
[[nodiscard]] std::expected<void, StorageError> save(const std::filesystem::path& path,
                                                     const file::Loaded& file,
                                                     const vorn::VornDoc* engine,
                                                     const History* history,
                                                     std::string_view writer);

// Whether the file name asks for the JSON document file: valid UTF-8 ending in ".penloft.json",
// byte for byte.
bool names_json_file(const std::filesystem::path& path);

}  // namespace penloft::core::storage
