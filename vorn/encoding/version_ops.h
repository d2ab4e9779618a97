// The version operations that the op log, checkout and the encoders share: raising and merging
// version vectors, the spans by which two versions differ, and keeping frontiers current as
// changes are appended. Plain functions over values the caller owns; any thread.
#pragma once

#include <utility>

#include "vorn/common/ids.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/version.h"

namespace vorn {

// Per peer, a half-open run of counters [start, end).
using VersionRange = HashMap<PeerID, CounterSpan>;

// The peer's counter becomes the larger of the stored and the given one; a missing peer takes
// the given one, whatever its sign.
void vv_raise_to(VersionVector& vv, PeerID peer, Counter counter);
// Raises `vv` to every entry of `other` above 0; entries at or below 0 hold nothing.
void vv_merge(VersionVector& vv, const VersionVector& other);
// (left, right): the runs that `a` holds beyond `b`, and `b` beyond `a`. Counters at or below
// 0 count as 0; equal vectors give two empty maps.
std::pair<VersionRange, VersionRange> vv_diff(const VersionVector& a, const VersionVector& b);

// Adds `id`, keeping one ID per peer: the one with the larger counter.
void frontiers_push(Frontiers& frontiers, ID id);
// Removes `id` when the frontiers hold exactly it; a peer held with another counter stays.
void frontiers_remove(Frontiers& frontiers, ID id);
// Moves the frontiers past a new change whose last ID is `last` and whose deps are `deps`.
// Frontiers equal to the deps become `last` alone; the comparison is made only below nine
// heads, where it is cheap.
void frontiers_advance(Frontiers& frontiers, ID last, const Frontiers& deps);

}  // namespace vorn
