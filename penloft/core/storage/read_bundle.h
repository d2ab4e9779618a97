// Opening a legacy zip bundle's bytes: its "penloft.json" always, its "snapshot.vorn" and the
// history of "checkpoints.json" beside it when there. Touches no disk. Any thread.
#pragma once

#include <expected>
#include <optional>

#include "penloft/core/format/errors.h"
#include "penloft/core/format/loaded.h"
#include "penloft/core/history/history.h"
#include "penloft/core/storage/zip_reader.h"
#include "vorn/common/bytes.h"

namespace penloft::core::storage {

struct BundleContents {
    // "penloft.json", its configuration checked against its tree.
    file::Loaded file;
    // From "checkpoints.json", read only beside a snapshot.
    std::optional<History> history;
    // "snapshot.vorn": the engine's export of the whole document.
    std::optional<vorn::Bytes> snapshot;
    // "checkpoints.json" was there but did not read; the bundle opens without it.
    bool history_unreadable = false;
};

// Fails with Container (no zip, or an entry that cannot be looked up), NotABundle (no
// "penloft.json"), Io (an entry that does not read, is no UTF-8 text where text is needed, or
// expands past the limits), Json, InvalidConfiguration, or BeforeDecision009 (a history of
// old-style checkpoints without steps).
[[nodiscard]] std::expected<BundleContents, StorageError> read_bundle(vorn::ByteSpan content);
[[nodiscard]] std::expected<BundleContents, StorageError> read_bundle(
    vorn::ByteSpan content, const ZipEntryLimits& limits);

}  // namespace penloft::core::storage
