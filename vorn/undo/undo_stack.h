// UndoStack: the steps of one undo or redo stack. A step keeps only the span of the manager's
// own ops it covers; the revert is computed when it is taken. Beside the steps the stack keeps,
// per segment, the remote changes that arrived after them, so that a revert and saved cursors
// can be carried past those. Lives in the undo manager's state and is used under its lock; a
// segment's remote batch has a lock of its own, since a taken step carries a share of it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "vorn/common/container_id.h"
#include "vorn/common/cursor.h"
#include "vorn/common/ids.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/value.h"
#include "vorn/doc/cursor_resolution.h"
#include "vorn/state/doc/state_event.h"
#include "vorn/undo/container_diff_batch.h"

namespace vorn {

// A saved selection end: the stable cursor and where it stood when it was saved.
struct PositionedCursor {
    Cursor cursor;
    ResolvedPosition position;
    bool operator==(const PositionedCursor&) const = default;
};

// What the caller attaches to a step.
struct UndoMeta {
    VornValue value = VornValue::null();
    std::vector<PositionedCursor> cursors;
    bool operator==(const UndoMeta&) const = default;
};

struct UndoEntry {
    // Ops of the manager's peer, end exclusive.
    CounterSpan span;
    UndoMeta meta;
};

// Remote changes shared between a segment and the steps taken from it. Of the `untold`
// containers some change arrived only as their whole content, which the batch leaves out: a
// revert reads what followed in them off the history instead.
struct RemoteChangeBatch {
    std::mutex mutex;
    ContainerDiffBatch batch;
    HashSet<ContainerID> untold;
};

struct UndoSegment {
    std::deque<UndoEntry> entries;  // oldest first
    std::shared_ptr<RemoteChangeBatch> remote = std::make_shared<RemoteChangeBatch>();
};

// The undo manager's open group: the containers its steps changed and where it started.
struct UndoGroup {
    HashSet<ContainerID> touched_containers;
    Counter start = 0;
};

// A step taken off a stack, with the remote changes that arrived after it.
struct PoppedEntry {
    UndoEntry entry;
    std::shared_ptr<RemoteChangeBatch> remote;
};

class UndoStack {
public:
    // One segment with no steps and no remote changes.
    UndoStack();

    uint64_t len() const { return len_; }
    bool is_empty() const { return len_ == 0; }
    const std::deque<UndoSegment>& segments() const { return segments_; }

    // Adds a step. After remote changes it starts a new segment, unless an open group whose
    // containers those changes left alone is given; otherwise, with `merge`, a span continuing
    // the newest step extends it (keeping that step's meta).
    void push(CounterSpan span, UndoMeta meta, bool merge, const UndoGroup* group);
    // The newest step with its segment's remote changes; none for an empty stack, whose only
    // segment then forgets its remote changes. Empty segments above it fold their remote
    // changes into the one below first.
    std::optional<PoppedEntry> pop();
    // The span of the step pop would take, leaving the stack as it is.
    std::optional<CounterSpan> newest_span() const;
    // Records remote changes after the newest step, but for the content of children that a
    // move only carries (moved_children_reports), which it marks untold; nothing without
    // steps.
    void absorb_remote(std::span<const ContainerChange> changes);
    // Rewrites the newest segment's remote changes to apply after the revert `batch`, which
    // lands in the containers that replaced those it names (`replaced`); nothing without steps.
    void transform_remote(const ContainerDiffBatch& batch, const ContainerRemap& replaced);
    // Forgets the oldest step and the segment it empties.
    void drop_oldest();
    void clear();

private:
    std::deque<UndoSegment> segments_;
    uint64_t len_ = 0;
};

}  // namespace vorn
