// What opening a document file gives before the engine document is rebuilt from it: the file's
// document with its id texts, the history of steps, the engine's snapshot and what could not
// be read. Plain value.
#pragma once

#include <cstdint>
#include <optional>

#include "penloft/core/format/loaded.h"
#include "penloft/core/history/history.h"
#include "penloft/core/storage/recovery.h"
#include "vorn/common/bytes.h"
#include "vorn/common/version.h"

namespace penloft::core::storage {

enum class Source : uint8_t { Binary, Bundle, Json };

struct Loaded {
    // The readable document; for a binary file every other part is empty.
    file::Loaded file;
    // From the binary file's "Path" and "Step" chunks or a bundle's history; never for JSON,
    // whose history stays inside `file`.
    std::optional<History> history;
    // The engine's export of the whole document.
    std::optional<vorn::Bytes> snapshot;
    // Records of the history were there and could not be read.
    bool history_unreadable = false;
    // Set by reading only for a binary file whose "Hist" chunk is damaged.
    std::optional<Recovery> recovery;
    Source source = Source::Json;
    // The version a binary file's "Head" says the engine document stood at, kept when the
    // steps that would name it could not be read.
    std::optional<vorn::Frontiers> saved_version = {};
    // A binary file whose end is missing; what came before it was read.
    bool ends_early = false;
};

}  // namespace penloft::core::storage
