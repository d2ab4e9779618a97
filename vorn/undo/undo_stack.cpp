/*
 * Keeps steps in segments, oldest first, each segment paired with the remote changes that came
 * after its steps. Push opens a new segment once such changes matter, absorb_remote and
 * transform_remote work on the last segment's batch, and pop folds the batches of emptied segments
 * downward, so an older step still sees what followed it. Every method leaves at least one
 * segment, since back() needs one, and len_ counts the steps across all of them.
 */
#include "vorn/undo/undo_stack.h"

#include "vorn/common/fatal.h"
#include "vorn/state/doc/diff_children.h"

namespace vorn {

namespace {

// Whether none of the group's containers has a change in the remote batch.
bool group_is_disjoint(const UndoGroup* group, const ContainerDiffBatch& remote) {
    // Without a group nothing vouches for the remote changes, so any in the batch make push open a
    // new segment.
    if (!group) return false;
    for (const ContainerID& id : group->touched_containers) {
        const ResolvedDiff* diff = remote.get(id);
        if (diff && !is_empty(*diff)) return false;
    }
    return true;
}

}  // namespace

UndoStack::UndoStack() {
    segments_.emplace_back();
}

void UndoStack::push(CounterSpan span, UndoMeta meta, bool merge, const UndoGroup* group) {
    UndoSegment& newest = segments_.back();
    bool after_remote = false;
    {
        std::lock_guard lock(newest.remote->mutex);
        after_remote =
            !newest.remote->batch.is_empty() && !group_is_disjoint(group, newest.remote->batch);
    }
    if (after_remote) {
        // The new segment starts with a fresh remote batch; the old one keeps the changes lying
        // between the two steps. Merging is ruled out here, even for adjoining spans.
        UndoSegment segment;
        segment.entries.push_back(UndoEntry{span, std::move(meta)});
        segments_.push_back(std::move(segment));
        ++len_;
        return;
    }
    // Ends are exclusive, so [5, 8) followed by [8, 11) becomes [5, 11), still one step, and len_
    // stays.
    if (merge && !newest.entries.empty() && newest.entries.back().span.end == span.start) {
        newest.entries.back().span.end = span.end;
        return;
    }
    newest.entries.push_back(UndoEntry{span, std::move(meta)});
    ++len_;
}

std::optional<PoppedEntry> UndoStack::pop() {
    while (segments_.back().entries.empty() && segments_.size() > 1) {
        // Declared before the lock on its mutex, so the lock is released before this share of the
        // batch goes.
        UndoSegment removed = std::move(segments_.back());
        segments_.pop_back();
        std::lock_guard removed_lock(removed.remote->mutex);
        if (removed.remote->batch.is_empty() && removed.remote->untold.empty()) continue;
        std::lock_guard lock(segments_.back().remote->mutex);
        // The lower segment's changes came first, so the removed ones are composed on top of them.
        segments_.back().remote->batch.compose(removed.remote->batch);
        segments_.back().remote->untold.insert(removed.remote->untold.begin(),
                                               removed.remote->untold.end());
    }
    UndoSegment& newest = segments_.back();
    if (newest.entries.empty()) {
        std::lock_guard lock(newest.remote->mutex);
        newest.remote->batch.clear();
        newest.remote->untold.clear();
        return std::nullopt;
    }
    --len_;
    // Shares the batch rather than copying it; the segment stays in place even if this was its
    // last step.
    PoppedEntry popped{std::move(newest.entries.back()), newest.remote};
    newest.entries.pop_back();
    return popped;
}

std::optional<CounterSpan> UndoStack::newest_span() const {
    for (auto segment = segments_.rbegin(); segment != segments_.rend(); ++segment) {
        if (!segment->entries.empty()) return segment->entries.back().span;
    }
    return std::nullopt;
}

void UndoStack::absorb_remote(std::span<const ContainerChange> changes) {
    if (is_empty()) return;
    // This segment may have lost its own steps; pop later folds its changes down to the older
    // ones.
    RemoteChangeBatch& remote = *segments_.back().remote;
    // A revert carried past such content as an insert would miss its place; yet the same
    // import may have edited that content too, which only the history tells.
    const HashSet<ContainerID> unchanged = moved_children_reports(changes);
    std::lock_guard lock(remote.mutex);
    for (const ContainerChange& change : changes) {
        if (unchanged.contains(change.container)) {
            remote.untold.insert(change.container);
        } else {
            remote.batch.absorb(change.container, change.diff);
        }
    }
}

void UndoStack::transform_remote(const ContainerDiffBatch& batch, const ContainerRemap& replaced) {
    if (is_empty()) return;
    RemoteChangeBatch& remote = *segments_.back().remote;
    std::lock_guard lock(remote.mutex);
    remote.batch.transform_past_revert(batch, false, replaced);
}

void UndoStack::drop_oldest() {
    while (segments_.size() > 1 && segments_.front().entries.empty())
        segments_.pop_front();
    // Stops before len_, which is unsigned, could wrap below zero.
    if (segments_.front().entries.empty()) fatal("drop_oldest on an undo stack without steps");
    --len_;
    segments_.front().entries.pop_front();
    if (!segments_.front().entries.empty()) return;
    // Its remote changes go too, as no older step is left to be carried past them.
    segments_.pop_front();
    if (segments_.empty()) segments_.emplace_back();
}

void UndoStack::clear() {
    segments_.clear();
    segments_.emplace_back();
    len_ = 0;
}

}  // namespace vorn
