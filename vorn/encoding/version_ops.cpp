#include "vorn/encoding/version_ops.h"

#include <algorithm>
#include <vector>

namespace vorn {

namespace {

Counter at_least_zero(Counter counter) {
    return std::max<Counter>(counter, 0);
}

// Above this many heads, frontiers are not compared with a change's deps.
constexpr size_t kMaxComparedHeads = 8;

}  // namespace

void vv_raise_to(VersionVector& vv, PeerID peer, Counter counter) {
    const auto stored = vv.get(peer);
    if (!stored || *stored < counter) vv.set(peer, counter);
}

void vv_merge(VersionVector& vv, const VersionVector& other) {
    vv.extend_max(other);
}

std::pair<VersionRange, VersionRange> vv_diff(const VersionVector& a, const VersionVector& b) {
    VersionRange left;
    VersionRange right;
    for (const auto& [peer, counter] : a) {
        const Counter x = at_least_zero(counter);
        const Counter y = at_least_zero(b.get(peer).value_or(0));
        if (x > y) left.insert_or_assign(peer, CounterSpan{y, x});
        if (x < y) right.insert_or_assign(peer, CounterSpan{x, y});
    }
    for (const auto& [peer, counter] : b) {
        if (!a.get(peer) && counter > 0) right.insert_or_assign(peer, CounterSpan{0, counter});
    }
    return {std::move(left), std::move(right)};
}

void frontiers_push(Frontiers& frontiers, ID id) {
    std::vector<ID> ids = frontiers.ids();
    ids.push_back(id);
    frontiers = Frontiers::from_ids(std::move(ids));
}

void frontiers_remove(Frontiers& frontiers, ID id) {
    std::vector<ID> ids = frontiers.ids();
    const auto it = std::find(ids.begin(), ids.end(), id);
    if (it == ids.end()) return;
    ids.erase(it);
    frontiers = Frontiers::from_ids(std::move(ids));
}

void frontiers_advance(Frontiers& frontiers, ID last, const Frontiers& deps) {
    if (frontiers.size() <= kMaxComparedHeads && frontiers == deps) {
        frontiers = Frontiers(last);
        return;
    }
    for (const ID dep : deps.ids())
        frontiers_remove(frontiers, dep);
    frontiers_push(frontiers, last);
}

}  // namespace vorn
