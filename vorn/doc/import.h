// Importing export blobs into a document: the header checked, the body decoded, the changes
// merged into the op log and the state brought to the new version, with the events this causes
// delivered to subscribers before the call returns. Any thread; the caller holds none of the
// document's locks.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "vorn/common/bytes.h"
#include "vorn/common/container_id.h"
#include "vorn/common/errors.h"
#include "vorn/common/result.h"
#include "vorn/doc/vorn_doc.h"
#include "vorn/encoding/version_ops.h"

namespace vorn {

// What an import merged.
struct ImportStatus {
    // Per peer, the counters the op log newly took in.
    VersionRange success;
    // Per peer, the counters of changes left waiting for a missing dependency; none when no
    // change waits.
    std::optional<VersionRange> pending;
};

// The document's import: commits the open transaction, imports the blob with an empty origin
// and opens the next automatic transaction. TransactionError on a thread that holds the
// transaction slot (a callback run inside a commit, import or checkout).
[[nodiscard]] Result<ImportStatus, VornError> import(const VornDoc& doc, ByteSpan blob);
// As import, for a snapshot that `export_` wrote just now, in memory, of a document of this very
// process: such bytes cannot disagree with their own history, and the checks of outside bytes
// are skipped (see SnapshotSource). Never for bytes read from a file, the clipboard or a peer.
[[nodiscard]] Result<ImportStatus, VornError> import_snapshot_made_here(const VornDoc& doc,
                                                                        ByteSpan blob);

class ImportPreview;  // vorn/doc/import_preview.h

// Whether an import may go on, shown what it is about to do to the state.
using ImportCheck = std::function<bool(const ImportPreview&)>;

// As import, but the state takes the changes only when `check` accepts them, shown before they
// are applied. The check runs once when the state moves and not at all when it stays (a
// detached document, changes that all wait for others), on the importing thread with the op
// log locked and the state not: it reads the document through the preview alone. A refusal
// changes nothing, as a failed import, and answers none. A snapshot is merged like updates,
// never loaded whole.
[[nodiscard]] Result<std::optional<ImportStatus>, VornError> import_checked(
    const VornDoc& doc, ByteSpan blob, const ImportCheck& check);

// Imports with `origin` on the state change and its events. The caller holds the transaction
// slot and no transaction is open. A failed import changes nothing: not the op log, the arena,
// the waiting changes nor the state.
[[nodiscard]] Result<ImportStatus, VornError> import_with(const VornDoc& doc, ByteSpan blob,
                                                          std::string_view origin);

// The kinds of container that the blob's changes not yet in the op log write to, each once, in
// no order; the document is not changed. A blob its import would refuse at decoding fails here
// with the same error; one that decodes may still be refused by the import.
[[nodiscard]] Result<std::vector<ContainerType>, VornError> written_container_types(
    const VornDoc& doc, ByteSpan blob);

// Whether the document's history starts at a shallow start (older history trimmed).
bool is_shallow(const VornDoc& doc);

}  // namespace vorn
