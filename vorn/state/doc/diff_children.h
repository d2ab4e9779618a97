// The child containers that a diff brings into view: those an internal diff names (so that
// they exist before their parent's diff lands) and those a resolved diff reports (so that a
// recording state reports their whole content). Pure functions over the arena; the caller holds
// the document state's lock.
#pragma once

#include <span>
#include <vector>

#include "vorn/common/arena.h"
#include "vorn/common/container_id.h"
#include "vorn/common/container_idx.h"
#include "vorn/common/key_hasher.h"
#include "vorn/state/diff.h"
#include "vorn/state/doc/state_event.h"

namespace vorn {

// In diff order: containers among a list's inserted values (arena ranges read under the value
// lock), a map's new values, a tree's created nodes' attribute maps, a movable list's new
// element values.
std::vector<ContainerID> inner_diff_children(const InnerDiff& diff, const SharedArena& arena);
// Registers `child` and, when the arena records no parent for it yet, links it under `parent`,
// the container whose diff names it; returns its index.
ContainerIdx link_child(SharedArena& arena, const ContainerID& child, ContainerIdx parent);
// In diff order: the containers among a list's inserted values (those a move only carries
// to another position with `moved_too`), a map's new values, and the attribute maps of a
// tree's created nodes.
std::vector<ContainerID> resolved_diff_children(const ResolvedDiff& diff, bool moved_too);
// Links every one of the resolved_diff_children under `parent` by link_child and adds them to
// `into`, those a move only carries only with `moved_too`.
void add_resolved_diff_children(const ResolvedDiff& diff, ContainerIdx parent, SharedArena& arena,
                                HashSet<ContainerIdx>& into, bool moved_too);
// The children that an event's changes report whole only because a movable list's move carries
// them or a tree's diff deletes and creates their node again, and the containers inside those:
// views that mirror events need that content, but it did not change.
HashSet<ContainerID> moved_children_reports(std::span<const ContainerChange> changes);

}  // namespace vorn
