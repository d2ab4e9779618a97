#include "vorn/doc/export.h"

#include <utility>

#include "vorn/common/fatal.h"
#include "vorn/common/overloaded.h"
#include "vorn/doc/commit.h"
#include "vorn/encoding/blob_header.h"
#include "vorn/encoding/updates_codec.h"

namespace vorn {

namespace {

// The header's size; the body writers grow the buffer from there.
constexpr size_t kInitialCapacity = kBlobHeaderLen;

Result<Bytes, VornEncodeError> write_export_blob(DocumentRecord& record, const ExportMode& mode) {
    const auto not_written = [](const auto&) -> Result<Bytes, VornEncodeError> {
        return std::unexpected(
            encode_error_from_vorn_error(VornError::NotImplemented{"snapshot export"}));
    };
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
            [&](const ExportMode::UpdatesInRange& m) -> Result<Bytes, VornEncodeError> {
                auto oplog = record.op_log->lock();
                return encode_blob_with_header(EncodeMode::UpdatesBody, kInitialCapacity,
                                               [&](Bytes& out) -> Result<void, VornEncodeError> {
                                                   encode_updates_in_range(*oplog, m.spans, out);
                                                   return {};
                                               });
            },
            [&](const ExportMode::Snapshot& m) { return not_written(m); },
            [&](const ExportMode::ShallowSnapshot& m) { return not_written(m); },
            [&](const ExportMode::StateOnly& m) { return not_written(m); },
            [&](const ExportMode::SnapshotAt& m) { return not_written(m); },
        },
        mode.value);
}

}  // namespace

Result<Bytes, VornEncodeError> export_(const VornDoc& doc, const ExportMode& mode) {
    CommitOutcome outcome = commit_internal(doc, CommitOptions{}, true);
    if (!outcome.txn_lock) fatal("the commit should hand back the transaction lock");
    Result<Bytes, VornEncodeError> blob = write_export_blob(*doc, mode);
    outcome.txn_lock->release();
    renew_auto_commit_txn(doc, std::move(outcome.carried));
    return blob;
}

}  // namespace vorn
