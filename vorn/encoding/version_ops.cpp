/*
 * Keeps version vectors and frontiers current and finds the counter runs by which two vectors
 * differ. The frontier edits take the ID list out, change it and rebuild through
 * Frontiers::from_ids; frontiers_advance is composed of the other two.
 */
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
    // Both walk in peer order: one pass over the two instead of a search per entry.
    auto x = a.begin();
    auto y = b.begin();
    // A peer present on both sides sets both flags and advances both iterators; a side without it
    // counts as 0. With a = {1: 5, 2: 3} and b = {2: 7}, left gets peer 1 [0, 5) and right gets
    // peer 2 [3, 7).
    while (x != a.end() || y != b.end()) {
        const bool from_a = y == b.end() || (x != a.end() && x->first <= y->first);
        const bool from_b = x == a.end() || (y != b.end() && y->first <= x->first);
        const PeerID peer = from_a ? x->first : y->first;
        const Counter have_a = from_a ? at_least_zero((x++)->second) : 0;
        const Counter have_b = from_b ? at_least_zero((y++)->second) : 0;
        if (have_a > have_b) left.insert_or_assign(peer, CounterSpan{have_b, have_a});
        if (have_a < have_b) right.insert_or_assign(peer, CounterSpan{have_a, have_b});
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
    // A shortcut for linear history; the general path below handles larger frontiers.
    if (frontiers.size() <= kMaxComparedHeads && frontiers == deps) {
        frontiers = Frontiers(last);
        return;
    }
    // Heads that are not deps are concurrent with the change and stay: heads 1@4 and 2@7, deps 1@4
    // and last 1@6 leave 2@7 and 1@6.
    for (const ID dep : deps.ids())
        frontiers_remove(frontiers, dep);
    frontiers_push(frontiers, last);
}

}  // namespace vorn
