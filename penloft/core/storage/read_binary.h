// Opening the binary document file's bytes: the readable document always, the engine's
// snapshot when its chunk reads, and the notice when it does not. Touches no disk. Any thread.
#pragma once

#include <expected>
#include <optional>

#include "penloft/core/format/errors.h"
#include "penloft/core/model/document.h"
#include "penloft/core/storage/recovery.h"
#include "vorn/common/bytes.h"

namespace penloft::core::storage {

struct Loaded {
    // From the "Read" chunk.
    Document document;
    // The engine's export of the whole document; none without a readable "Hist" chunk.
    std::optional<vorn::Bytes> snapshot;
    // EngineHistoryUnreadable for a damaged "Hist" chunk.
    std::optional<Recovery> recovery;
};

// Fails only with StorageError::Format: a file that is no binary document file, or whose
// container, "Head" or "Read" chunk cannot be read.
[[nodiscard]] std::expected<Loaded, StorageError> read_binary(vorn::ByteSpan content);

}  // namespace penloft::core::storage
