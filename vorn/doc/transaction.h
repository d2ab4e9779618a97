// Transaction: a document's open implicit transaction. Handlers apply each op to the state at
// once and leave it here with its event hint; the commit turns the ops into one change of the
// op log and the hints into the event diffs. Used by the thread that holds the document's
// transaction slot; it takes the op log and state locks itself, in that order.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/common/arena.h"
#include "vorn/common/container_idx.h"
#include "vorn/common/errors.h"
#include "vorn/common/ids.h"
#include "vorn/common/internal_string.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/local_op.h"
#include "vorn/common/op.h"
#include "vorn/common/result.h"
#include "vorn/common/version.h"
#include "vorn/doc/event_hint.h"
#include "vorn/doc/vorn_mutex.h"
#include "vorn/state/diff.h"
#include "vorn/state/doc/state_event.h"

namespace vorn {

class DocState;
class OpLog;
class RichtextState;
struct DocumentRecord;
struct Change;

// What a caller asks of one commit; also what an empty transaction hands on to the next one.
struct CommitOptions {
    std::optional<int64_t> timestamp;  // seconds since the Unix epoch
    std::optional<InternalString> origin;
    std::optional<std::shared_ptr<const std::string>> commit_msg;
    // Open the next automatic transaction inside the commit.
    bool immediate_renew = false;
    bool operator==(const CommitOptions&) const = default;
};

CommitOptions set_commit_origin(CommitOptions options, std::string_view origin);
CommitOptions set_commit_msg(CommitOptions options, std::string_view message);

class Transaction {
public:
    // Locks the op log, then the state. DuplicatedTransactionError when the state is in a
    // transaction already; with detached editing on, ConcurrentOpsWithSamePeerID or
    // FrontiersNotFound when the state does not hold the peer's latest op. `origin` labels the
    // state's recorded event batch; the transaction's own origin starts empty.
    [[nodiscard]] static Result<Transaction, VornError> open(
        const std::shared_ptr<DocumentRecord>& doc, std::string_view origin);
    // Opens this finished transaction again as `open` would, keeping its buffers: the cheap
    // start of the next automatic transaction. A refused open leaves it finished.
    [[nodiscard]] Result<void, VornError> reopen(const std::shared_ptr<DocumentRecord>& doc,
                                                 std::string_view origin);

    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    // An unfinished transaction commits; a commit error is fatal.
    ~Transaction();

    // The op-log and state locks of local ops, taken in that order: a handler that reads the
    // state to build its ops holds them from the read to the last op.
    struct OpLocks {
        VornGuard<OpLog> op_log;
        VornGuard<DocState> state;
    };
    static OpLocks lock_for_ops(DocumentRecord& doc);

    // Applies the op to the container's state under the op-log and state locks and records it
    // with its hint. A refused op records nothing: no counter, no hint, no op. Every local op
    // is refused with ContainerDeleted when the version the state shows has not made its
    // container.
    [[nodiscard]] Result<void, VornError> apply_local_op(DocumentRecord& doc,
                                                         ContainerIdx container,
                                                         LocalOpContent content, EventHint hint);
    // As above, under locks the caller holds.
    [[nodiscard]] Result<void, VornError> apply_local_op(OpLocks& locks, ContainerIdx container,
                                                         LocalOpContent content, EventHint hint);
    // A text insert or delete under locks the caller holds, placed by the caller in `text`,
    // the state the document holds for `container`: what apply_local_op does with the matching
    // local content, the op built once in its final form. `chars` counts the characters of
    // `inserted`; refused only for a container not made at the version shown.
    [[nodiscard]] Result<void, VornError> apply_local_text_insert(
        OpLocks& locks, ContainerIdx container, RichtextState& text, std::string_view inserted,
        uint32_t chars, uint32_t entity_pos, EventHint::InsertText hint);
    [[nodiscard]] Result<void, VornError> apply_local_text_delete(OpLocks& locks,
                                                                  ContainerIdx container,
                                                                  RichtextState& text,
                                                                  DeleteSpanWithId span,
                                                                  EventHint::DeleteText hint);

    // Creates a new node of `tree` per key (ascending) under `parent`, `op_parent` its id in
    // the op, from `index` on: the ops, hints and state that creating one after the other
    // records, the state taking them at once. False, with nothing recorded, when the state
    // does not take them so; the caller then creates them one by one. When given, `metas`
    // gets the new nodes' attribute maps, in order.
    [[nodiscard]] Result<bool, VornError> apply_local_tree_creates(
        DocumentRecord& doc, ContainerIdx tree, const TreeParent& parent,
        std::optional<TreeID> op_parent, size_t index, std::span<const FractionalIndex> keys,
        std::vector<ContainerIdx>* metas = nullptr);

    // Edits from now until the commit record no event hints, so the commit records no event
    // diffs: for a writer filling a document that nobody listens to, which then pays for no
    // events. Fatal when the state records events, now or at the commit.
    void mute(const DocumentRecord& doc);

    // Replaces origin (empty when absent), message and timestamp with the options'.
    void set_options(const CommitOptions& options);
    // Replaces origin, message and timestamp with those the options hold; keeps the others.
    void override_with(const CommitOptions& options);

    // Commits: nothing back after a change was made, or when finished or the document is
    // gone; the options it carried when it held no op. A change made is then announced
    // (notify_commit) with no document lock held: the calling thread must not hold the
    // transaction slot. An empty transaction announces nothing.
    [[nodiscard]] Result<std::optional<CommitOptions>, VornError> commit();
    // Commits as commit() does for `doc`, the document this transaction edits, announcing
    // nothing: the events the state recorded are taken under the same state lock, for the
    // caller to announce once it let the slot go. With `reopen`, a document that takes edits
    // gets this transaction opened again as reopen(doc, "") would, under the same locks;
    // finished() tells whether it was. A refused reopen is fatal.
    [[nodiscard]] Result<std::optional<CommitOptions>, VornError> commit_taking_events(
        const std::shared_ptr<DocumentRecord>& doc, std::vector<StateEvent>& events, bool reopen);
    // Finishes without a change: the ops and hints go, and nothing is announced. For a caller
    // that has put the state and the op log back where the transaction began.
    void abandon();

    const InternalString& origin() const { return origin_; }
    std::optional<int64_t> timestamp() const { return timestamp_; }
    const std::shared_ptr<const std::string>& commit_msg() const { return commit_msg_; }
    const Frontiers& frontiers() const { return frontiers_; }
    PeerID peer() const { return peer_; }
    Counter start_counter() const { return start_counter_; }
    Counter next_counter() const { return next_counter_; }
    Lamport start_lamport() const { return start_lamport_; }
    Lamport next_lamport() const { return next_lamport_; }
    int64_t latest_timestamp() const { return latest_timestamp_; }
    bool finished() const { return finished_; }
    bool is_peer_first_appearance() const { return is_peer_first_appearance_; }
    void clear_peer_first_appearance() { is_peer_first_appearance_ = false; }
    const std::vector<Op>& local_ops() const { return local_ops_; }
    const HashMap<ContainerIdx, std::vector<EventHint>>& event_hints() const;

private:
    Transaction() = default;
    Result<void, VornError> start(const std::shared_ptr<DocumentRecord>& doc,
                                  std::string_view origin);
    // Start under the op-log and state locks the caller holds.
    Result<void, VornError> start_locked(const std::shared_ptr<DocumentRecord>& doc,
                                         std::string_view origin, OpLog& oplog, DocState& state);
    Result<std::optional<CommitOptions>, VornError> commit_impl(
        const std::shared_ptr<DocumentRecord>& doc, std::vector<StateEvent>* taken,
        bool reopen_after);
    // The recorded hints as event diffs, each with the ops it describes.
    std::vector<CalcContainerDiff> hints_to_diffs(const Change& change) const;
    // ContainerDeleted for a container that the version the state shows has not made (a
    // handler kept from a later version): an op there would come before the op that makes
    // its container, and no replay of the history would take it.
    Result<void, VornError> refuse_unmade(OpLocks& locks, ContainerIdx container);
    // Moves the counters and the version past an op of `len` atoms that the state took.
    void advance(OpLocks& locks, uint64_t len);
    // Records the hint of the container's latest op, joined to the one before when it can.
    // `Hint` is an EventHint or one of its kinds.
    template <class Hint>
    void add_hint(ContainerIdx container, Hint&& hint);
    // The container's hint list, created empty when it has none.
    std::vector<EventHint>& hints_of(ContainerIdx container);
    void clear_hints();

    InternalString origin_;
    std::optional<int64_t> timestamp_;
    Frontiers frontiers_;
    std::weak_ptr<DocumentRecord> doc_;
    HashMap<ContainerIdx, std::vector<EventHint>> event_hints_;
    std::shared_ptr<SharedArena> arena_;
    PeerID peer_ = 0;
    std::vector<Op> local_ops_;
    std::shared_ptr<const std::string> commit_msg_;
    int64_t latest_timestamp_ = 0;
    Counter start_counter_ = 0;
    Counter next_counter_ = 0;
    Lamport start_lamport_ = 0;
    Lamport next_lamport_ = 0;
    bool finished_ = false;
    bool is_peer_first_appearance_ = false;
    // The table's one entry, emptied, is the last transaction's, kept for the next one's
    // first container: the table reads as empty until a hint lands in it.
    bool hints_kept_ = false;
    bool muted_ = false;
};

}  // namespace vorn
