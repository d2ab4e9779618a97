// UndoState: everything undo and redo work on, shared between the manager and the handlers it
// subscribes to the document, with the step kinds and listener types callers see. Guarded by a
// reentrant lock that is a leaf: nothing is called out of the manager while it is held, so that
// listeners may call the document and read the manager; changing it from a listener is fatal.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vorn/common/ids.h"
#include "vorn/doc/doc_event.h"
#include "vorn/handler/movable_list_handler.h"
#include "vorn/undo/undo_stack.h"

namespace vorn {

enum class UndoKind : uint8_t { Undo = 0, Redo = 1 };

// Gives the meta of a step being recorded: its kind, its span and, for a local commit, the
// commit's event (none for the steps undo and redo push).
using UndoPushListener =
    std::function<UndoMeta(UndoKind, CounterSpan, const event::DocEvent* event)>;
// Receives a step undo or redo took, its cursors moved to the current document.
using UndoPopListener = std::function<void(UndoKind, CounterSpan, const UndoMeta&)>;
// Milliseconds since the Unix epoch.
using UndoClock = std::function<int64_t()>;

// The system's wall clock in milliseconds since the Unix epoch.
int64_t wall_clock_ms();

struct UndoState {
    UndoStack undo_stack;
    UndoStack redo_stack;
    // A local commit whose origin starts with one of these is no step of its own.
    std::vector<std::string> excluded_origin_prefixes;
    std::optional<std::vector<PositionedCursor>> last_popped_cursors;
    // Every op of the peer below it is accounted for; none until the next record after a
    // checkout.
    std::optional<Counter> recorded_end;
    // Of the last step pushed without merging.
    int64_t last_record_time = 0;
    int64_t merge_interval = 0;
    uint64_t max_undo_steps = std::numeric_limits<uint64_t>::max();
    UndoPushListener on_push;
    UndoPopListener on_pop;
    std::optional<UndoGroup> open_group;
    // An undo or redo is applying a step: its commits are not recorded.
    bool busy = false;
    UndoClock clock = wall_clock_ms;
};

struct UndoShared {
    explicit UndoShared(PeerID peer_id, Counter start) : peer(peer_id) {
        state.recorded_end = start;
    }

    std::recursive_mutex mutex;
    UndoState state;
    std::atomic<PeerID> peer;
    // Guards the two below. Never held while the document is called: a revert commits, and
    // the callbacks a commit runs take this manager's locks.
    std::mutex replaced_mutex;
    // Containers an undo re-created, old to new. Never changed in place: a change puts a new
    // table here, so that a revert reads it without a copy and tells by its address alone
    // whether anything changed it meanwhile.
    std::shared_ptr<const ContainerRemap> replaced = std::make_shared<const ContainerRemap>();
    // Counts the times the table was emptied, so that a revert that worked on a copy of it
    // adds nothing to a table emptied meanwhile.
    uint64_t replaced_resets = 0;
};

// Locks the state for a change; fatal when a listener of this manager is running on this thread.
std::unique_lock<std::recursive_mutex> lock_for_change(UndoShared& shared);

// Marks the calling thread, for its life, as running a listener of the manager; the listener
// itself is called with none of the manager's locks held.
class ListenerScope {
public:
    explicit ListenerScope(const UndoShared& shared);
    ListenerScope(const ListenerScope&) = delete;
    ListenerScope& operator=(const ListenerScope&) = delete;
    ~ListenerScope();

private:
    const UndoShared* outer_;
};

}  // namespace vorn
