// ChangeBatch: changes to several containers, built by a caller in the public change form and
// applied to a document in one go as ordinary local edits. A plain value; one thread at a time.
#pragma once

#include <optional>
#include <vector>

#include "vorn/common/container_id.h"
#include "vorn/common/errors.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/result.h"
#include "vorn/doc/apply_diff.h"
#include "vorn/doc/doc_event.h"
#include "vorn/doc/vorn_doc.h"
#include "vorn/state/diff.h"

namespace vorn::event {

class ChangeBatch {
public:
    // Adds the change of `id`, to be applied after those pushed before it. A container that
    // has a change already keeps it, and `diff` is handed back untouched.
    std::optional<Diff> push(ContainerID id, Diff diff);

    // OutOfBound {u64 max, u64 max, "apply_diff"} when the retain and delete lengths of one
    // list or text change add up past 2^64 - 1; every other change passes.
    [[nodiscard]] Result<void, VornError> check() const;

    // The internal batch, in the same order; the batch is used up.
    ApplyDiffBatch to_internal() &&;

    const std::vector<ContainerID>& order() const { return order_; }
    const HashMap<ContainerID, Diff>& changes() const { return changes_; }

private:
    std::vector<ContainerID> order_;
    HashMap<ContainerID, Diff> changes_;
};

// The internal diff of the same kind. List and text items are appended one by one, each
// looking only at the last internal item: list values go in runs of at most 8 and join a last
// run of the same move flag that has room; deletes join a last replace; retains join a last
// retain (text retains only of equal styles); an inserted text joins a last replace of equal
// styles only within that replace's spare room, which a delete opens with 32 bytes. Zero
// lengths and empty inserts leave nothing. Child containers become container references.
ResolvedDiff diff_to_internal(Diff diff);

}  // namespace vorn::event

namespace vorn {

// Checks the batch (nothing is applied when it fails), then replays it through the handlers in
// the open transaction with a fresh remap table, skipping containers that are no longer alive;
// the errors are apply_diff_batch's.
[[nodiscard]] Result<void, VornError> apply_diff(const VornDoc& doc, event::ChangeBatch batch);

}  // namespace vorn
