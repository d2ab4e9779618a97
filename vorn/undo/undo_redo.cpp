#include <memory>
#include <optional>
#include <utility>

#include "vorn/doc/cursor_resolution.h"
#include "vorn/undo/undo_cursor.h"
#include "vorn/undo/undo_internal.h"
#include "vorn/undo/undo_manager.h"

namespace vorn {

namespace {

UndoStack& popped_stack(UndoState& state, UndoKind kind) {
    return kind == UndoKind::Undo ? state.undo_stack : state.redo_stack;
}

UndoStack& pushed_stack(UndoState& state, UndoKind kind) {
    return kind == UndoKind::Undo ? state.redo_stack : state.undo_stack;
}

// Cursors carried over from an earlier pop stood where that pop left them; the step they go
// with only records remote changes from its own push on, so they are brought up to now first.
void resolve_now(std::vector<PositionedCursor>& cursors, const VornDoc& doc) {
    for (PositionedCursor& saved : cursors) {
        if (!saved.cursor.id) continue;
        const Result<CursorResolution, CursorError> now = cursor_position(doc, saved.cursor);
        if (!now) continue;
        saved.position.index = now->position.index;
        if (now->refreshed) saved.cursor = *now->refreshed;
    }
}

UndoKind opposite(UndoKind kind) {
    return kind == UndoKind::Undo ? UndoKind::Redo : UndoKind::Undo;
}

// The replaced-container table as a revert found it.
struct ReplacedCopy {
    std::shared_ptr<const ContainerRemap> table;
    uint64_t resets = 0;
};

ReplacedCopy copy_replaced(UndoShared& shared) {
    std::lock_guard lock(shared.replaced_mutex);
    return {shared.replaced, shared.replaced_resets};
}

// Adds what a revert recorded in its copy to the shared table; entries an import dropped
// meanwhile stay dropped, and a table emptied meanwhile takes nothing.
void fold_replaced(UndoShared& shared, const ReplacedCopy& before, ContainerRemap after) {
    std::lock_guard lock(shared.replaced_mutex);
    if (shared.replaced_resets != before.resets) return;
    // Untouched meanwhile, the table the revert began from, with what it recorded, is the new one.
    if (shared.replaced == before.table) {
        shared.replaced = std::make_shared<const ContainerRemap>(std::move(after));
        return;
    }
    auto table = std::make_shared<ContainerRemap>(*shared.replaced);
    for (const auto& [old_id, new_id] : after) {
        const auto found = before.table->find(old_id);
        if (found == before.table->end() || found->second != new_id)
            table->insert_or_assign(old_id, new_id);
    }
    shared.replaced = std::move(table);
}

}  // namespace

Result<bool, VornError> UndoManager::undo() {
    return undo_or_redo(UndoKind::Undo);
}

Result<bool, VornError> UndoManager::redo() {
    return undo_or_redo(UndoKind::Redo);
}

Result<bool, VornError> UndoManager::undo_or_redo(UndoKind kind) {
    commit_and_record();
    UndoShared& shared = *shared_;
    PeerID peer = 0;
    Counter start_end = 0;
    // Where the ops the manager has heard of end: a remote batch stands for all that followed
    // its step only while no other op of the peer has landed.
    std::optional<Counter> heard_end;
    // The peer and its step are taken as one: a change of peer empties the stacks under the
    // manager's lock, so a step popped while the peer read is still the manager's is a span of
    // that peer's ops, and one recorded before the change is never reverted under the new peer.
    const auto take_step = [&] {
        for (;;) {
            peer = shared.peer.load();
            start_end = counter_end(doc_, peer);
            auto lock = lock_for_change(shared);
            if (shared.peer.load() != peer) continue;
            shared.state.busy = true;
            heard_end = shared.state.recorded_end;
            return popped_stack(shared.state, kind).pop();
        }
    };
    std::optional<PoppedEntry> popped = take_step();
    const auto finish = [&](Result<bool, VornError> result) {
        auto lock = lock_for_change(shared);
        shared.state.busy = false;
        return result;
    };

    while (popped) {
        // A step recorded across another thread's change of peer can cover no op of this
        // peer: there is nothing to revert, and the next step is tried.
        if (popped->entry.span.start >= popped->entry.span.end) {
            popped = take_step();
            continue;
        }
        ContainerDiffBatch remote;
        HashSet<ContainerID> untold;
        {
            std::lock_guard lock(popped->remote->mutex);
            remote = popped->remote->batch;
            untold = popped->remote->untold;
        }
        const IdSpan span{peer, popped->entry.span};
        const ReplacedCopy found = copy_replaced(shared);
        ContainerRemap replaced = *found.table;
        const std::optional<RemoteAfter> after =
            heard_end ? std::optional(RemoteAfter{&remote, *heard_end, &untold}) : std::nullopt;
        Result<PendingUndoCommit, VornError> reverted = undo_internal(
            doc_, span, replaced, after ? &*after : nullptr, [&](const ContainerDiffBatch& revert) {
                auto lock = lock_for_change(shared);
                popped_stack(shared.state, kind).transform_remote(revert, replaced);
            });
        fold_replaced(shared, found, std::move(replaced));
        if (!reverted) {
            auto lock = lock_for_change(shared);
            // After a change of peer the stacks start afresh without the step.
            if (shared.peer.load() == peer) {
                popped_stack(shared.state, kind)
                    .push(popped->entry.span, std::move(popped->entry.meta), false, nullptr);
            }
            lock.unlock();
            return finish(std::unexpected(std::move(reverted.error())));
        }
        reverted->release();

        std::optional<std::vector<PositionedCursor>> carried_cursors;
        UndoPopListener on_pop;
        {
            std::lock_guard lock(shared.mutex);
            on_pop = shared.state.on_pop;
        }
        if (on_pop) {
            // Read from the document with none of the manager's locks held, as a commit's
            // callbacks take them.
            ContainerDiffBatch remote_now;
            {
                std::lock_guard lock(popped->remote->mutex);
                remote_now = popped->remote->batch;
            }
            const std::shared_ptr<const ContainerRemap> replaced_now = copy_replaced(shared).table;
            for (PositionedCursor& cursor : popped->entry.meta.cursors)
                transform_undo_cursor(cursor, remote_now, doc_, *replaced_now);
            {
                const ListenerScope listening(shared);
                on_pop(kind, popped->entry.span, popped->entry.meta);
            }
            auto lock = lock_for_change(shared);
            carried_cursors = std::move(shared.state.last_popped_cursors);
            shared.state.last_popped_cursors = std::move(popped->entry.meta.cursors);
        }

        const Counter new_end = counter_end(doc_, peer);
        // The document takes a new peer before the manager hears of it: a revert that made no op
        // of `peer` may have made its ops under the new one. It is done all the same, and the
        // change of peer starts the stacks afresh without a step for it.
        if (new_end == start_end && doc_.peer_id() != peer) return finish(true);
        if (new_end != start_end) {
            if (carried_cursors) resolve_now(*carried_cursors, doc_);
            const CounterSpan made{start_end, new_end};
            UndoPushListener on_push;
            {
                std::lock_guard lock(shared.mutex);
                on_push = shared.state.on_push;
            }
            UndoMeta meta;
            if (on_push) {
                const ListenerScope listening(shared);
                meta = on_push(opposite(kind), made, nullptr);
            }
            auto lock = lock_for_change(shared);
            if (shared.peer.load() != peer) {
                lock.unlock();
                return finish(true);
            }
            UndoState& state = shared.state;
            UndoStack& target = pushed_stack(state, kind);
            const bool first_undo = kind == UndoKind::Undo && target.is_empty();
            if (!first_undo && carried_cursors) meta.cursors = std::move(*carried_cursors);
            target.push(made, std::move(meta), false, nullptr);
            state.recorded_end = new_end;
            return finish(true);
        }

        // The revert changed nothing (its ops were overwritten since): the step is dropped and
        // the next one of the same peer is tried.
        auto lock = lock_for_change(shared);
        popped = shared.peer.load() == peer ? popped_stack(shared.state, kind).pop() : std::nullopt;
    }
    return finish(false);
}

}  // namespace vorn
