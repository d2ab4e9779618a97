// OpLog: a document's record of every committed and imported change: the version graph, the
// change store, the changes waiting for missing dependencies, the history cache and, while an
// import runs, the journal that undoes it. The document keeps it behind one mutex that every
// caller holds; the history cache has its own mutex, taken after the graph's.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "vorn/common/arena.h"
#include "vorn/common/errors.h"
#include "vorn/common/result.h"
#include "vorn/common/version.h"
#include "vorn/doc/config.h"
#include "vorn/kv_store/shared_bytes.h"
#include "vorn/oplog/causal_iter.h"
#include "vorn/oplog/change.h"
#include "vorn/oplog/change_store.h"
#include "vorn/oplog/history_cache.h"
#include "vorn/oplog/pending_changes.h"
#include "vorn/oplog/vorn_dag.h"

namespace vorn {

// How an import changed a waiting list, recorded when the import first touches it.
struct PendingUndo {
    enum class Kind : uint8_t { Absent, HadLength, Saved };
    Kind kind = Kind::Absent;
    size_t length = 0;          // HadLength
    std::vector<Change> saved;  // Saved
};

// What an open import journal keeps besides the graph's own record.
struct ImportUndo {
    BlockJournal block_journal;
    HashMap<ID, PendingUndo> pending_undo;
    ArenaLengths arena_marks;
};

// What a set of decoded updates asks of the import.
struct UpdatesAssessment {
    bool any_ready = false;
    bool any_outdated = false;
    bool touches_list_or_tree = false;
    bool operator==(const UpdatesAssessment&) const = default;
};

// Where a transaction of a peer starts, read from the op log.
struct TxnStartPoint {
    Counter next_counter = 0;
    Lamport next_lamport = 0;
    int64_t base_time = 0;  // the latest timestamp at the base version
};

class OpLog {
public:
    OpLog(std::shared_ptr<SharedArena> arena, DocConfig config);
    OpLog(const OpLog&) = delete;
    OpLog& operator=(const OpLog&) = delete;

    VornDag& dag() { return *dag_; }
    const VornDag& dag() const { return *dag_; }
    ChangeStore& change_store() { return change_store_; }
    PendingChanges& pending_changes() { return pending_; }
    const PendingChanges& pending_changes() const { return pending_; }
    const std::shared_ptr<SharedArena>& arena() const { return arena_; }
    const DocConfig& config() const { return config_; }
    // Receives the graph's op count after every change.
    const std::shared_ptr<std::atomic<int64_t>>& op_count_cell() const { return op_count_; }
    // The history cache is used under this mutex.
    std::mutex& history_mutex() { return history_mutex_; }
    HistoryCache& history_cache() { return *history_cache_; }

    const VersionVector& vv() const { return dag_->vv(); }
    const Frontiers& frontiers() const { return dag_->frontiers(); }

    // The one way a change enters the op log: committed by the document's own transaction
    // (from_local) or imported. The change must continue its peer's counters and its deps'
    // nodes must have been looked up; broken invariants are fatal. An imported change whose
    // deps miss its peer's previous op is left out, so that its peer's version stops short of
    // it (the import then refuses the changes).
    void insert_new_change(Change change, bool from_local);
    // As insert_new_change(change, true) for the open transaction's change, whose child
    // containers the state registered as it applied the ops, taken out of `change`: it is
    // left without ops, keeping its op list's buffer when they were folded
    // into the stored change before it, for the next transaction to fill.
    void insert_local_change(Change& change);

    // The op log's part of starting a transaction of `peer` on a state at `frontiers`. With
    // `check_same_peer`, a state that is not at the peer's latest op is refused: new ops of the
    // peer would be concurrent with its own.
    [[nodiscard]] Result<TxnStartPoint, VornError> txn_start_point(PeerID peer,
                                                                   const Frontiers& frontiers,
                                                                   bool check_same_peer);
    // The op log's part of a transaction's local op: counters [start, start + len) at
    // `lamport`, depending on `deps`, extend the pending version. Returns whether this is the
    // first op of the peer in the document.
    bool apply_local_op(ID start, uint64_t len, Lamport lamport, const Frontiers& deps);
    // Forgets the open transaction's local ops, as if none had been applied.
    void discard_local_ops();

    // Import journal.
    void begin_import(ArenaLengths marks);
    void commit_import();
    // Puts the op log back as it was when the journal opened; nothing without one.
    void rollback_import();
    ImportUndo* import_undo() { return import_undo_ ? &*import_undo_ : nullptr; }

    UpdatesAssessment assess_updates(std::span<const Change> changes);
    // The part of the change the op log lacks; none when it holds all of it.
    std::optional<Change> trim_known_prefix(Change change);
    // Empties the op log after a failed snapshot load.
    void reset_to_empty(const ArenaLengths& marks);

    // The changes from where the two versions meet up to their union, in causal order.
    CausalChangeIter iter_causal_changes(const VersionVector& a_vv, const Frontiers& a,
                                         const VersionVector& b_vv, const Frontiers& b);
    // The changes the second version holds beyond the first, which it must include, in causal
    // order; a trimmed history is a fatal error. Ops among them concurrent with the first
    // version's are placed by whoever kept those. Given the versions' heads the walk moves in
    // the mode iter_causal_changes gives; without, for a caller of the ops alone, no search
    // is made and the mode reads Import.
    CausalChangeIter iter_changes_beyond(const VersionVector& a_vv, const Frontiers& a,
                                         const VersionVector& b_vv, const Frontiers& b);
    CausalChangeIter iter_changes_beyond(const VersionVector& a_vv, const VersionVector& b_vv);

    // Loads an exported change store into this empty op log; its graph nodes stay stored
    // until a lookup needs them. Answers what the stored ops touch, read while checking them.
    [[nodiscard]] Result<StoredOpKinds, VornError> load_oplog_section(kv::SharedBytes bytes);

private:
    // `children_linked`: the state registered every child container the ops name, under its
    // parent, as it applied them, so that the arena is not asked again.
    void insert(Change& change, bool from_local, bool children_linked);
    void store_op_count();

    // Where the last local commit left the version: a transaction starting there, as the
    // next automatic one does, needs no lookup of the graph or the change store.
    struct LocalTip {
        ID last;
        Lamport next_lamport = 0;
        int64_t base_time = 0;
    };

    std::shared_ptr<SharedArena> arena_;
    DocConfig config_;
    std::shared_ptr<std::atomic<int64_t>> op_count_;
    ChangeStore change_store_;
    std::unique_ptr<VornDag> dag_;
    PendingChanges pending_;
    std::mutex history_mutex_;
    std::unique_ptr<HistoryCache> history_cache_;
    std::optional<ImportUndo> import_undo_;
    std::optional<LocalTip> local_tip_;
};

// The importer's merge of decoded changes into the op log (held under its lock).
struct ImportChangesResult {
    VersionRange applied;
    std::optional<VersionRange> pending;
    bool depends_on_trimmed_history = false;
};
ImportChangesResult import_changes_into_oplog(OpLog& oplog, std::vector<Change> changes);

// Catches the document state up with the changes an import merged.
using ApplyImportedState = std::function<Result<void, VornError>(const ImportChangesResult&)>;
// Merges decoded changes and applies them to the state as one unit: under the import journal
// (opened here unless one is open already), so that when the state refuses them the op log
// and the arena go back to `marks` and the state's error is returned. Changes that use a root
// container whose name is too long to be a stored key are refused (DecodeDataCorruptionError)
// before anything is merged; merged ops that name a tree node or a container no earlier op
// made are refused the same way, and everything goes back.
[[nodiscard]] Result<ImportChangesResult, VornError> import_changes_with_rollback(
    OpLog& oplog, std::vector<Change> changes, ArenaLengths marks,
    const ApplyImportedState& apply_state);

}  // namespace vorn
