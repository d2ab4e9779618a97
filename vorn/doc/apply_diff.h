// Replaying a batch of per-container diffs as ordinary local edits of a document, through its
// handlers, so that the change is recorded and travels like any other edit. Containers and
// tree nodes the diffs create are made anew and entered in a caller-owned remap table. Any
// thread; no lock is held across containers.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "vorn/common/container_id.h"
#include "vorn/common/errors.h"
#include "vorn/common/ids.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/result.h"
#include "vorn/doc/vorn_doc.h"
#include "vorn/handler/handler.h"
#include "vorn/state/diff.h"

namespace vorn {

// Per container one diff, applied in `order`; diffs of ids that `order` leaves out are dropped.
struct ApplyDiffBatch {
    HashMap<ContainerID, ResolvedDiff> diffs;
    std::vector<ContainerID> order;
};

// Applies the batch in the open (implicit) transaction. A container that is no longer alive is
// followed through the remap table; one that is alive is edited itself, whatever the table says.
// With `check`, a container that is no longer alive, and was not remapped, is skipped silently. A
// wrong diff kind or a failing edit skips the rest of that container and is reported at the end
// (the last one wins), unless containers were missing: then ContainersNotFound lists them all.
// Edits made before a failure stay recorded.
[[nodiscard]] Result<void, VornError> apply_diff_batch(const VornDoc& doc, ApplyDiffBatch batch,
                                                       ContainerRemap& remap, bool check);

// The attached handler of `id`, or none when the document does not hold it.
std::optional<Handler> get_handler(const VornDoc& doc, const ContainerID& id);

// Follows the remap table through the node's meta-map ids.
void remap_tree_id(TreeID& node, const ContainerRemap& remap);
// Enters old -> new, replacing an earlier entry; equal ids are not entered.
void record_container_remap(ContainerRemap& remap, ContainerID old_id, ContainerID new_id);

// Puts a new, empty container of `old_id`'s type under `key` and remaps `old_id` to it; a
// mergeable child is not made but named by its marker, remapped to this map's own child id.
[[nodiscard]] Result<void, VornError> recreate_map_child(const MapHandler& map,
                                                         std::string_view key,
                                                         const ContainerID& old_id,
                                                         ContainerRemap& remap);

}  // namespace vorn
