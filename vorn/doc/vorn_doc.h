// VornDoc: the engine's document as callers hold it, a handle sharing one DocumentRecord; the
// release of the last handle commits the open transaction first. The record is the engine's own
// (document_record.h): the layers above use the calls below and the handlers.
//
// Threads. Any thread may hold a handle and call the document's operations while others do.
// - Edits, commits, imports, exports, checkouts, detach and attach each hold the transaction
//   slot, so each happens whole, before or after any other; edits of all threads go into the one
//   open automatic transaction, and a commit on any thread commits them all. Whether the
//   document takes edits is decided under the slot: an edit racing a checkout lands before it or
//   is refused (AutoCommitNotStarted).
// - Reads take the state's lock only. An export of another version than the one shown moves the
//   state there and back under the slot; a read on another thread meanwhile may see that version.
// - Each operation takes the events it made before it gives up the slot, and delivers them on
//   its own thread; events of different threads may reach a subscriber in either order.
// - A subscriber's callback may read the document. One run while its thread holds the slot
//   (doc_subscriptions.h says which) is refused an edit, import, export or checkout
//   (TransactionError); a commit, attach or detach from it is fatal.
// - Calls whose contract says the caller holds the slot are for code that took it; checkout
//   refuses a thread that does not (TransactionError), whoever else holds it.
// - A snapshot's load checks its stored blocks and decodes its containers' states on a few
//   threads of its own, which touch only the bytes and the states they decode; it returns after
//   they end.
//
// Lock order. The record's parts are guarded by VornMutexes nested only in the order
// transaction slot, op log, state, diff calculator (LockKind); inside the op log the change
// store's locks nest in their own fixed order (root names, blocks, key-value store, flushed
// version). The flags and the peer cell are atomics; `detached` and the detached-editing setting
// change only under the slot.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "vorn/common/errors.h"
#include "vorn/common/ids.h"
#include "vorn/common/result.h"
#include "vorn/common/tree_op.h"
#include "vorn/common/value.h"
#include "vorn/common/version.h"
#include "vorn/doc/change_meta.h"
#include "vorn/doc/transaction.h"
#include "vorn/state/richtext/style_config.h"

namespace vorn {

struct DocumentRecord;

class VornDoc {
public:
    // A new empty document: no transaction, automatic commit off, a random peer.
    static VornDoc new_doc();
    // A handle to a record that someone else keeps alive.
    explicit VornDoc(std::shared_ptr<DocumentRecord> record) : record_(std::move(record)) {}

    VornDoc(const VornDoc&) = default;
    VornDoc(VornDoc&&) noexcept = default;
    VornDoc& operator=(const VornDoc& other);
    VornDoc& operator=(VornDoc&& other) noexcept;
    // The last handle commits the open transaction before the record goes.
    ~VornDoc();

    const std::shared_ptr<DocumentRecord>& record() const { return record_; }
    DocumentRecord& operator*() const { return *record_; }
    DocumentRecord* operator->() const { return record_.get(); }

    // Opens a transaction. TransactionError when the document is detached and detached
    // editing is off.
    [[nodiscard]] Result<Transaction, VornError> txn_with_origin(std::string_view origin) const;
    // Opens the finished transaction `txn` again as txn_with_origin would, keeping its buffers.
    [[nodiscard]] Result<void, VornError> reopen_txn(Transaction& txn,
                                                     std::string_view origin) const;

    // Atoms held by the open transaction; 0 when none is open.
    uint64_t pending_txn_len() const;
    // Hands the options to the open transaction; nothing when none is open.
    void set_txn_options(const CommitOptions& options) const;
    // --- Versions: each read takes one of the document's locks, briefly ---
    // The state's version.
    Frontiers state_frontiers() const;
    // The op log's latest version.
    Frontiers oplog_frontiers() const;
    VersionVector state_vv() const;
    VersionVector oplog_vv() const;
    // The version vector of `frontiers`; none when the op log does not hold one of its heads or
    // the version lies before a shallow history's start.
    std::optional<VersionVector> frontiers_to_vv(const Frontiers& frontiers) const;
    // The heads of the version `vv` names, as far as the op log holds it.
    Frontiers vv_to_frontiers(const VersionVector& vv) const;
    PeerID peer_id() const;
    // Where the op log's retained history starts; empty for a full history.
    Frontiers shallow_start_frontiers() const;
    bool is_detached() const;
    bool auto_commit() const;

    // --- Settings ---
    // Replaces the rich-text style configuration of marks.
    void config_text_style(StyleConfigMap config) const;
    // Whether later commits stamp their change with the wall-clock time in seconds.
    void set_record_timestamp(bool record) const;
    // In seconds: the largest gap across which a peer's new change may merge into its previous
    // one in storage.
    void set_change_merge_interval(int64_t seconds) const;

    // --- Reads ---
    // Every root container holding something, by name, with child containers replaced by their
    // own values; roots that were only looked at hold nothing and are left out.
    VornValue get_deep_value() const;
    // The committed changes in causal order (by lamport, then peer). A peer's consecutive
    // commits may be stored as one change.
    std::vector<ChangeMeta> changes() const;
    // The committed change holding `id`; none when the op log lacks it.
    std::optional<ChangeMeta> change_at(ID id) const;
    // The tree ops of that change, in their order, each with its id: where a move that lost
    // to a concurrent one meant its node to go, which the tree no longer tells. None when the
    // op log lacks the change.
    std::vector<std::pair<ID, TreeOp>> tree_ops_of_change(ID id) const;

    // A new random peer for the document; commits the open transaction under the old one and
    // opens the next under the new one.
    void renew_peer_id() const;
    // The same with the caller's peer; without automatic commit an open transaction refuses it
    // (TransactionError). Announced to the peer-change subscribers.
    [[nodiscard]] Result<void, VornError> set_peer_id(PeerID peer) const;

private:
    void release();

    std::shared_ptr<DocumentRecord> record_;
};

// 8 bytes from the system's random source; a failing source is fatal.
uint64_t random_peer_bits();

}  // namespace vorn
