// The parts of one document that its handles share: the engine's own, reached by its modules
// and tests through VornDoc::operator->; the layers above use VornDoc's calls instead. The
// parts are guarded by VornMutexes taken in the order transaction slot, op log, state, diff
// calculator; the flags and the peer cell are atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "vorn/common/arena.h"
#include "vorn/diff_calc/diff_calculator.h"
#include "vorn/doc/after_commit.h"
#include "vorn/doc/commit_notices.h"
#include "vorn/doc/config.h"
#include "vorn/doc/document_record.h"
#include "vorn/doc/transaction.h"
#include "vorn/doc/vorn_doc.h"
#include "vorn/doc/vorn_mutex.h"
#include "vorn/oplog/oplog.h"
#include "vorn/state/doc/doc_state.h"

namespace vorn {

using TxnSlot = VornMutex<std::optional<Transaction>>;

struct DocumentRecord {
    std::shared_ptr<VornMutex<OpLog>> op_log;
    std::shared_ptr<VornMutex<DocState>> state;
    std::shared_ptr<SharedArena> arena;
    DocConfig config;
    // Atoms of local ops; the op log's own counter.
    std::shared_ptr<std::atomic<int64_t>> local_op_count;
    std::shared_ptr<EventObserver> observer;
    std::shared_ptr<VornMutex<DiffCalculator>> diff_calculator;
    // What one import's diff leaves to the next; read and written under the op log's lock.
    std::shared_ptr<KeptTextTrackers> import_text_trackers = std::make_shared<KeptTextTrackers>();
    std::shared_ptr<TxnSlot> txn;
    std::shared_ptr<BeforeCommitRegistry> before_commit = std::make_shared<BeforeCommitRegistry>();
    std::shared_ptr<FirstCommitRegistry> first_commit_of_peer =
        std::make_shared<FirstCommitRegistry>();
    std::shared_ptr<LocalUpdateRegistry> local_updates = std::make_shared<LocalUpdateRegistry>();
    std::shared_ptr<PeerChangeRegistry> peer_changes = std::make_shared<PeerChangeRegistry>();
    // The document's peer; read and written under the state lock.
    PeerCell peer;
    std::atomic<bool> auto_commit{false};
    std::atomic<bool> detached{false};
};

// The state's pending document events, the recorded diffs closed into one first; nothing when
// the state does not record.
std::vector<StateEvent> drop_pending_events(VornMutex<DocState>& state);

}  // namespace vorn
