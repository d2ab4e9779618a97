// Debug forms of the per-container diff records: a calculator's diff, a resolved diff, the
// diff slot of a batch entry, and the versions a calculator is handed. Plain functions; any
// thread.
#pragma once

#include "vorn/common/debug.h"
#include "vorn/diff_calc/diff_calc_records.h"
#include "vorn/state/diff.h"

namespace vorn {

// ListRaw(Delta { .. }) / RichtextRaw([..]) / Map(MapDelta { .. }) / Tree(TreeDelta{ .. }) /
// MovableList(MovableListInnerDelta { .. }) / Counter(1.5) / Unknown
void debug_fmt(DebugOut& out, const InnerDiff& diff);
// List([..]) / Text([..]) / Map(ResolvedMapDelta { .. }) / Tree(TreeDiff { .. }) /
// Counter(1.5) / Unknown
void debug_fmt(DebugOut& out, const ResolvedDiff& diff);
// None / Internal(..) / External(..)
void debug_fmt(DebugOut& out, const DiffPayload& diff);
// DiffCalcVersionInfo { from_vv, to_vv, from_frontiers, to_frontiers, replay_base_vv }
void debug_fmt(DebugOut& out, const DiffCalcVersionInfo& info);

}  // namespace vorn
