/*
 * Produces a blob between two transactions: the open one is committed, the bytes are written while
 * the transaction slot stays held, and the next automatic one is opened. Both public calls pass
 * through the same wrapper, which receives the write as a callable. One picks a writer by mode and
 * returns the finished bytes; the other hands the body to a sink and returns the header. The op
 * log's lock is taken inside the write, so after the commit.
 */
#include "vorn/doc/export.h"

#include <utility>

#include "vorn/common/fatal.h"
#include "vorn/common/overloaded.h"
#include "vorn/doc/commit.h"
#include "vorn/doc/document_record.h"
#include "vorn/doc/shallow_export.h"
#include "vorn/doc/snapshot_export.h"
#include "vorn/doc/state_only_export.h"
#include "vorn/encoding/blob_header.h"
#include "vorn/encoding/updates_codec.h"

namespace vorn {

namespace {

// The header's size; the body writers grow the buffer from there.
constexpr size_t kInitialCapacity = kBlobHeaderLen;

Result<Bytes, VornEncodeError> write_export_blob(const VornDoc& doc, const ExportMode& mode) {
    DocumentRecord& record = *doc;
    return std::visit(
        Overloaded{
            [&](const ExportMode::Updates& m) -> Result<Bytes, VornEncodeError> {
                auto oplog = record.op_log->lock();
                return encode_blob_with_header(EncodeMode::UpdatesBody, kInitialCapacity,
                                               [&](Bytes& out) -> Result<void, VornEncodeError> {
                                                   encode_updates_from(*oplog, m.from, out);
                                                   return {};
                                               });
            },
            [&](const ExportMode::UpdatesInRange& m) {
                // The temporary guard lives until the end of this full expression, so the op log
                // stays locked for the whole encoding.
                return encode_updates_blob_in_range(*record.op_log->lock(), m.spans);
            },
            [&](const ExportMode::Snapshot&) { return export_fast_snapshot(doc); },
            [&](const ExportMode::ShallowSnapshot& m) -> Result<Bytes, VornEncodeError> {
                // Checked before the encoding starts: a version that cannot be exported ends here
                // with the check's own error.
                TRY(check_frontiers_exportable(doc, m.frontiers));
                return encode_blob_with_header(
                    EncodeMode::SnapshotBody, kInitialCapacity,
                    [&](Bytes& out) { return export_shallow_snapshot(doc, m.frontiers, out); });
            },
            [&](const ExportMode::StateOnly& m) -> Result<Bytes, VornEncodeError> {
                // With no version given, the op log's current one is copied. The temporary guard
                // goes at the end of this statement, so the calls below, which take the whole
                // document, run without it.
                const Frontiers version =
                    m.frontiers ? *m.frontiers : record.op_log->lock()->frontiers();
                TRY(check_frontiers_exportable(doc, version));
                return encode_blob_with_header(
                    EncodeMode::SnapshotBody, kInitialCapacity,
                    [&](Bytes& out) { return export_state_only_snapshot(doc, version, out); });
            },
            [&](const ExportMode::SnapshotAt& m) -> Result<Bytes, VornEncodeError> {
                TRY(check_frontiers_exportable(doc, m.version));
                return export_snapshot_at(doc, m.version);
            },
        },
        mode.value);
}

// Commits, writes with the transaction slot held, then opens the next automatic transaction
// whatever the write gave.
template <class Write>
auto with_committed(const VornDoc& doc, const Write& write) -> decltype(write()) {
    // Stands before the commit, so a refusal commits nothing and has no next transaction to open.
    if (Result<void, VornError> free = refuse_slot_holder(doc, "export"); !free)
        return std::unexpected(encode_error_from_vorn_error(std::move(free).error()));
    CommitOutcome outcome = commit_internal(doc, CommitOptions{}, true);
    if (!outcome.txn_lock) fatal("the commit should hand back the transaction lock");
    // An error is kept as a plain value here. Returning early on it would skip the release and the
    // renewal below, and the document would be left without its next automatic transaction.
    auto written = write();
    outcome.txn_lock->release();
    renew_auto_commit_txn(doc, std::move(outcome.carried));
    return written;
}

}  // namespace

Result<Bytes, VornEncodeError> export_(const VornDoc& doc, const ExportMode& mode) {
    return with_committed(doc, [&] { return write_export_blob(doc, mode); });
}

Result<BlobHeader, VornEncodeError> export_updates_streamed(const VornDoc& doc,
                                                            const VersionVector& from,
                                                            const BytesSink& body) {
    return with_committed(doc, [&]() -> Result<BlobHeader, VornEncodeError> {
        DocumentRecord& record = *doc;
        // Held until the lambda returns: the log cannot change between two chunks of the body, and
        // the lock is gone before the wrapper releases the slot.
        auto oplog = record.op_log->lock();
        return stream_blob_with_header(
            EncodeMode::UpdatesBody,
            [&](const BytesSink& out) -> Result<void, VornEncodeError> {
                encode_updates_from(*oplog, from, out);
                return {};
            },
            body);
    });
}

}  // namespace vorn
