// What a per-container diff calculator is handed: each op of the walk (OpInChange), the two
// versions when its diff is asked for (DiffCalcVersionInfo), and what it hands back (a diff
// with the mode it was obtained in). Plain records that borrow from the caller for one call.
#pragma once

#include <cstdint>
#include <functional>

#include "vorn/common/container_id.h"
#include "vorn/common/ids.h"
#include "vorn/common/op.h"
#include "vorn/common/version.h"
#include "vorn/oplog/common_ancestors.h"

namespace vorn {

// How a diff was obtained; the same byte as the common-ancestor search's.
using DiffCalcMode = VersionMoveMode;

// One op as the diff walk hands it over: the op (or the slice of it that the walk visits),
// borrowed for the call.
struct OpInChange {
    const Op& op;
    PeerID peer = 0;  // of the op's change
    int64_t timestamp = 0;
    // The atoms [start, end) of the op that this visit covers.
    uint64_t start = 0;
    uint64_t end = 0;
    // Of the op's first atom: the change's lamport plus the op's offset in the change.
    Lamport lamport = 0;
};

struct DiffCalcVersionInfo {
    const VersionVector& from_vv;
    const VersionVector& to_vv;
    const Frontiers& from_frontiers;
    const Frontiers& to_frontiers;
    // The common ancestor, from which the walk replayed the ops.
    const VersionVector& replay_base_vv;
};

// A container's diff and how it was obtained, which tells the state how to apply it.
template <class Diff>
struct CalculatedDiff {
    Diff diff;
    DiffCalcMode mode = DiffCalcMode::Checkout;
};

// Called with each child container that a diff brings into view, so that the walk diffs it
// too.
using OnNewContainer = std::function<void(const ContainerID&)>;

}  // namespace vorn
