// Opening a document file's bytes: the kind is told by the content alone (the binary file's
// magic, then the zip signature, else JSON) and the document's take configuration is checked
// against its tree. Touches no disk. Any thread.
#pragma once

#include <expected>

#include "penloft/core/format/errors.h"
#include "penloft/core/storage/loaded.h"
#include "vorn/common/bytes.h"

namespace penloft::core::storage {

// A damaged or missing history is no failure: it shows in `history_unreadable` or `recovery`.
[[nodiscard]] std::expected<Loaded, StorageError> read(vorn::ByteSpan content);

// The binary document file alone: Format for a file that is none or whose container, "Head" or
// "Read" chunk cannot be read; InvalidConfiguration.
[[nodiscard]] std::expected<Loaded, StorageError> read_binary(vorn::ByteSpan content);

// InvalidConfiguration with every problem of the document's configuration against its tree.
[[nodiscard]] std::expected<void, StorageError> check_configuration(const Document& document);

}  // namespace penloft::core::storage
