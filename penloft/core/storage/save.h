// Saving a document: as the JSON document file when the file name ends in ".penloft.json",
// else as the binary document file with the engine's history beside the readable text; either
// way through a hidden sibling that replaces the file only when complete. Calling thread.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include "penloft/core/format/errors.h"
#include "penloft/core/format/loaded.h"
#include "penloft/core/history/history.h"
#include "vorn/common/bytes.h"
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

// The same with the engine's history exported beforehand (export_snapshot), so that the caller
// keeps the very bytes that went into the file.
[[nodiscard]] std::expected<void, StorageError> save(const std::filesystem::path& path,
                                                     const file::Loaded& file,
                                                     std::optional<vorn::ByteSpan> snapshot,
                                                     const History* history,
                                                     std::string_view writer);

// The engine document exported whole, as the binary file keeps it; Export when it cannot be.
[[nodiscard]] std::expected<vorn::Bytes, StorageError> export_snapshot(const vorn::VornDoc& engine);

// Whether the file name asks for the JSON document file: valid UTF-8 ending in ".penloft.json",
// byte for byte.
bool names_json_file(const std::filesystem::path& path);

}  // namespace penloft::core::storage
