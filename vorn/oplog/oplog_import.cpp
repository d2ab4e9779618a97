// The op log's side of an import: the journal that undoes it, the pre-check of decoded
// updates, trimming what is already known, and emptying the op log after a failed load.
#include "vorn/common/fatal.h"
#include "vorn/oplog/oplog.h"

namespace vorn {

namespace {

// Tells the container kind by the top five bits of the index alone, so the low 27 bits do not
// matter: 0x08000005 shifted right by 27 gives code 1 and matches. One such op is enough.
bool touches_list_or_tree(const Change& change) {
    return std::any_of(change.ops.begin(), change.ops.end(), [](const Op& op) {
        const uint32_t raw = op.container.to_u32();
        const uint32_t code = raw >> 27;
        return (raw >> 31) == 0 && (code == 1 || code == 3);
    });
}

}  // namespace

// The version vector is taken before any change is merged, so the block journal knows where the
// import began.
void OpLog::begin_import(ArenaLengths marks) {
    dag_->begin_journal();
    import_undo_ = ImportUndo{.block_journal = {.start_vv = dag_->vv(), .old_blocks = {}},
                              .pending_undo = {},
                              .arena_marks = std::move(marks)};
}

void OpLog::commit_import() {
    dag_->commit_journal();
    import_undo_.reset();
}

void OpLog::rollback_import() {
    if (!import_undo_) return;
    ImportUndo undo = std::move(*import_undo_);
    // The journal is closed before anything is put back, so import_undo() answers null from here
    // on and the repairs are not recorded themselves.
    import_undo_.reset();
    // Without a tip, the next transaction reads its start from the restored graph and change
    // store.
    local_tip_.reset();

    change_store_.rollback_blocks(std::move(undo.block_journal));
    dag_->rollback_journal();

    auto& lists = pending_.waiting_lists();
    // Each record holds a list as it was at the import's first touch. Absent lists go, released
    // ones are put back from their copy, and lists that only grew lose their tail: one that had 2
    // changes and now has 5 is cut to its first 2.
    for (auto& [key, record] : undo.pending_undo) {
        switch (record.kind) {
            case PendingUndo::Kind::Absent:
                if (auto peer = lists.find(key.peer); peer != lists.end())
                    peer->second.erase(key.counter);
                break;
            case PendingUndo::Kind::HadLength:
                if (auto peer = lists.find(key.peer); peer != lists.end()) {
                    auto list = peer->second.find(key.counter);
                    if (list != peer->second.end() && list->second.size() >= record.length)
                        list->second.resize(record.length);
                }
                break;
            case PendingUndo::Kind::Saved:
                lists[key.peer].insert_or_assign(key.counter, std::move(record.saved));
                break;
        }
    }
    // PendingChanges::empty() looks at the peer entries alone, so a peer left with no lists would
    // make it answer false.
    std::erase_if(lists, [](const auto& entry) { return entry.second.empty(); });

    {
        std::lock_guard lock(history_mutex_);
        history_cache_->clear();
    }
    arena_->truncate_to(undo.arena_marks);
    store_op_count();
}

UpdatesAssessment OpLog::assess_updates(std::span<const Change> changes) {
    UpdatesAssessment out;
    for (const Change& change : changes) {
        const int64_t end = int64_t{change.id.counter} + static_cast<int64_t>(change.atom_len());
        // The end is exclusive, like the version's counters: a change at counter 10 with 5 atoms
        // is wholly known once the version reads 15.
        if (dag_->vv().get_or_zero(change.id.peer) >= end) continue;
        if (dag_->is_outdated_version(change.deps)) {
            out.any_outdated = true;
            continue;
        }
        // Nothing is merged during this loop, so a change that depends on another one of the same
        // batch does not count as ready here.
        if (dag_->vv().get_or_zero(change.id.peer) >= change.id.counter &&
            dag_->next_lamport_after(change.deps)) {
            out.any_ready = true;
            if (touches_list_or_tree(change)) out.touches_list_or_tree = true;
        }
    }
    // A ready change may release waiting ones, so those count too. Which of them would be released
    // is not worked out: one that touches a list or tree sets the flag even if it goes on waiting.
    if (out.any_ready && !out.touches_list_or_tree) {
        for (const auto& [peer, lists] : pending_.waiting_lists()) {
            for (const auto& [counter, list] : lists) {
                for (const Change& change : list) {
                    if (touches_list_or_tree(change)) {
                        out.touches_list_or_tree = true;
                        return out;
                    }
                }
            }
        }
    }
    return out;
}

std::optional<Change> OpLog::trim_known_prefix(Change change) {
    const auto known = dag_->vv().get(change.id.peer);
    if (!known || change.id.counter >= *known) return change;
    if (change.ops.empty()) return std::nullopt;
    const uint64_t len = change.atom_len();
    // With 12 known, a change at counter 10 with 5 atoms is sliced from offset 2 and keeps
    // counters 12 to 14; with 15 known nothing is left.
    if (int64_t{*known} < int64_t{change.id.counter} + static_cast<int64_t>(len))
        return change.slice(static_cast<uint64_t>(*known - change.id.counter), len);
    return std::nullopt;
}

void OpLog::reset_to_empty(const ArenaLengths& marks) {
    arena_->truncate_to(marks);
    // The store is replaced first because the new history cache and graph below are built on it.
    change_store_ = ChangeStore(arena_, config_.change_merge_interval);
    {
        std::lock_guard lock(history_mutex_);
        history_cache_ = std::make_unique<HistoryCache>(change_store_);
    }
    dag_ = std::make_unique<VornDag>(change_store_);
    pending_ = PendingChanges();
    import_undo_.reset();
    local_tip_.reset();
    // The cell is shared, so it is set to zero in place rather than replaced, and its other
    // holders see the new count.
    op_count_->store(0);
}

}  // namespace vorn
