/*
 * Keeps a hash map from container to diff beside a vector of the same ids, and the two must change
 * together: the map answers lookups, the vector fixes the order of replay. Batches are filled by
 * merging events or by absorbing diffs one at a time, which is also how a whole later batch is
 * composed on. The transforms rewrite diffs in place and leave the order alone. Where undo
 * replaced containers, they follow the chain from old id to new, so that map must not contain a
 * loop.
 */
#include "vorn/undo/container_diff_batch.h"

#include <algorithm>
#include <utility>

#include "vorn/common/fatal.h"
#include "vorn/undo/diff_transform.h"

namespace vorn {

void compose_container_diff(ResolvedDiff& diff, const ResolvedDiff& later) {
    if (std::holds_alternative<UnknownDiff>(diff) && std::holds_alternative<UnknownDiff>(later))
        return;
    compose(diff, later);
}

ContainerDiffBatch ContainerDiffBatch::merge_container_diffs(std::span<const StateEvent> events) {
    ContainerDiffBatch batch;
    for (const StateEvent& event : events) {
        for (const ContainerChange& change : event.changes) {
            // emplace leaves an existing entry untouched and reports false, which is how a
            // repeated container is noticed.
            if (!batch.diffs_.emplace(change.container, change.diff).second)
                fatal("Duplicate container ID in diff events");
            batch.order_.push_back(change.container);
        }
    }
    return batch;
}

const ResolvedDiff* ContainerDiffBatch::get(const ContainerID& id) const {
    auto found = diffs_.find(id);
    return found == diffs_.end() ? nullptr : &found->second;
}

void ContainerDiffBatch::absorb(const ContainerID& id, const ResolvedDiff& diff) {
    auto found = diffs_.find(id);
    if (found != diffs_.end()) {
        compose_container_diff(found->second, diff);
        return;
    }
    diffs_.emplace(id, diff);
    order_.push_back(id);
}

void ContainerDiffBatch::compose(const ContainerDiffBatch& later) {
    for (const ContainerID& id : later.order_) {
        const ResolvedDiff* diff = later.get(id);
        if (!diff) fatal("a diff batch lists a container without a diff");
        absorb(id, *diff);
    }
}

void ContainerDiffBatch::transform(const ContainerDiffBatch& other, bool self_has_priority) {
    transform(other, self_has_priority, ContainerRemap{});
}

void ContainerDiffBatch::transform(const ContainerDiffBatch& other, bool self_has_priority,
                                   const ContainerRemap& replaced) {
    if (is_empty() || other.is_empty()) return;
    // Hash order is fine here, since each diff is rewritten against `other` alone and not against
    // its neighbours.
    for (auto& [id, diff] : diffs_) {
        if (const ResolvedDiff* against = other.get(id))
            transform_container_diff(diff, *against, self_has_priority);
        // With A replaced by B and B by C, our diff of A is carried past the other batch's diffs
        // of A, B and C, in that order.
        for (auto next = replaced.find(id); next != replaced.end();
             next = replaced.find(next->second)) {
            if (const ResolvedDiff* against = other.get(next->second))
                transform_container_diff(diff, *against, self_has_priority);
        }
    }
}

void ContainerDiffBatch::transform_past_revert(const ContainerDiffBatch& revert,
                                               bool self_has_priority,
                                               const ContainerRemap& replaced) {
    if (is_empty() || revert.is_empty()) return;
    // Goes through the revert's order, not the hash map's: one of our diffs can be carried past
    // several of the revert's, say of A and of its replacement B, and the result may depend on
    // which comes first.
    for (const ContainerID& id : revert.order_) {
        const ResolvedDiff& diff = revert.diffs_.at(id);
        if (const auto ours = diffs_.find(id); ours != diffs_.end())
            transform_container_diff(ours->second, diff, self_has_priority);
        for (auto next = replaced.find(id); next != replaced.end();
             next = replaced.find(next->second)) {
            if (const auto ours = diffs_.find(next->second); ours != diffs_.end())
                transform_container_diff(ours->second, diff, self_has_priority);
        }
    }
}

void ContainerDiffBatch::erase(const ContainerID& id) {
    // Returning here guarantees that the find below succeeds; erasing at end() would be undefined
    // behaviour.
    if (diffs_.erase(id) == 0) return;
    order_.erase(std::find(order_.begin(), order_.end(), id));
}

void ContainerDiffBatch::clear() {
    diffs_.clear();
    order_.clear();
}

// Moves both members out, so the batch must not be read afterwards.
ApplyDiffBatch ContainerDiffBatch::into_apply_batch() && {
    return ApplyDiffBatch{std::move(diffs_), std::move(order_)};
}

}  // namespace vorn
