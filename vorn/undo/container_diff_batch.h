// ContainerDiffBatch: one diff per container, kept in the order each container first came in.
// It holds the remote changes an undo step must be carried past and the reverts undo computes.
// Plain value; one thread at a time (undo stacks guard the batches they share).
#pragma once

#include <span>
#include <vector>

#include "vorn/common/container_id.h"
#include "vorn/common/key_hasher.h"
#include "vorn/doc/apply_diff.h"
#include "vorn/state/diff.h"
#include "vorn/state/doc/state_event.h"

namespace vorn {

// A later diff folded into an earlier one of the same container; an unknown kind's diffs stay
// as they are, since they change nothing.
void compose_container_diff(ResolvedDiff& diff, const ResolvedDiff& later);

class ContainerDiffBatch {
public:
    // The changes of the events, in order. A container met twice is fatal: a checkout records
    // each container once.
    static ContainerDiffBatch merge_container_diffs(std::span<const StateEvent> events);

    bool is_empty() const { return diffs_.empty(); }
    const std::vector<ContainerID>& order() const { return order_; }
    // None when the batch holds no diff of the container.
    const ResolvedDiff* get(const ContainerID& id) const;

    // Folds a later diff of the container into the batch: composed onto the one it holds, or
    // added at the end of the order.
    void absorb(const ContainerID& id, const ResolvedDiff& diff);
    // Appends the effect of `later` to this batch.
    void compose(const ContainerDiffBatch& later);
    // Rewrites every diff whose container `other` also changed so that it applies after
    // `other`; the flag decides which side goes first where both insert at one place.
    void transform(const ContainerDiffBatch& other, bool self_has_priority);
    // The same for a revert, whose diff of a container that undo re-created under a new id
    // (`replaced` leads from the old to the new) lands in the new one: it is carried past
    // `other`'s changes to the new one too.
    void transform(const ContainerDiffBatch& other, bool self_has_priority,
                   const ContainerRemap& replaced);
    // The same past a revert, whose diffs land as above: a diff of the new container is carried
    // past the revert's diff of the old one too.
    void transform_past_revert(const ContainerDiffBatch& revert, bool self_has_priority,
                               const ContainerRemap& replaced);
    void clear();
    // Forgets the container's diff, if any.
    void erase(const ContainerID& id);

    // The batch as the handlers replay it.
    ApplyDiffBatch into_apply_batch() &&;

private:
    HashMap<ContainerID, ResolvedDiff> diffs_;
    std::vector<ContainerID> order_;
};

}  // namespace vorn
