/*
 * Flushes the change store's blocks at the log's current version and frontiers, all under one
 * lock.
 */
#include "vorn/doc/committed_history.h"

#include "vorn/doc/document_record.h"
#include "vorn/oplog/oplog.h"

namespace vorn {

void encode_committed_history(const VornDoc& doc) {
    auto oplog = (*doc).op_log->lock();
    oplog->change_store().flush_blocks_to_kv(oplog->vv(), oplog->frontiers());
}

}  // namespace vorn
