// The child containers that a diff brings into view: those an internal diff names (so that
// they exist before their parent's diff lands) and those a resolved diff reports (so that a
// recording state reports their whole content). Pure functions over the arena; the caller holds
// the document state's lock.
#pragma once

#include <vector>

#include "vorn/common/arena.h"
#include "vorn/common/container_id.h"
#include "vorn/common/container_idx.h"
#include "vorn/common/key_hasher.h"
#include "vorn/state/diff.h"

namespace vorn {

// In diff order: containers among a list's inserted values (arena ranges read under the value
// lock), a map's new values, a tree's created nodes' attribute maps, a movable list's new
// element values.
std::vector<ContainerID> inner_diff_children(const InnerDiff& diff, const SharedArena& arena);
// Registers `child` and, when the arena records no parent for it yet, links it under `parent`,
// the container whose diff names it; returns its index.
ContainerIdx link_child(SharedArena& arena, const ContainerID& child, ContainerIdx parent);
// Adds to `into` the containers among a list's inserted values or a map's new values, and the
// attribute maps of a tree's created nodes, each linked under `parent` by link_child.
void add_resolved_diff_children(const ResolvedDiff& diff, ContainerIdx parent, SharedArena& arena,
                                HashSet<ContainerIdx>& into);

}  // namespace vorn
