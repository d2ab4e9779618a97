// What an import learns from decoded changes before they enter the op log: whether the state
// can be caught up by a diff from the empty version (new peers writing plain values into root
// maps nobody has yet), and which root containers the changes left waiting write to. Both run
// with the op log's lock held by the caller.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "vorn/common/container_id.h"
#include "vorn/common/ids.h"
#include "vorn/common/key_hasher.h"
#include "vorn/oplog/change.h"
#include "vorn/oplog/oplog.h"

namespace vorn {

struct ImportFastPathHint {
    // Per peer, the end (exclusive) of its imported changes.
    HashMap<PeerID, Counter> peer_ends;
    // The root maps the changes write to.
    HashSet<ContainerID> root_maps;
};

// A hint when every change is a whole new history of a new peer (from counter 0, unbroken),
// depends only on changes of the batch, and only writes plain values (or deletions) into
// root maps that the stored history never named; nothing otherwise, and nothing for a
// shallow op log.
std::optional<ImportFastPathHint> import_fast_path_hint(OpLog& oplog,
                                                        std::span<const Change> changes);

// The plain root containers written by the changes that will wait for a missing dependency,
// each once.
std::vector<ContainerID> pending_root_containers(OpLog& oplog, std::span<const Change> changes);

}  // namespace vorn
