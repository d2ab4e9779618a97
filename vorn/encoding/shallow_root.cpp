#include "vorn/encoding/shallow_root.h"

#include <compare>
#include <cstdint>
#include <limits>
#include <vector>

#include "vorn/encoding/half_style.h"
#include "vorn/encoding/version_ops.h"
#include "vorn/oplog/common_ancestors.h"

namespace vorn {

namespace {

// One pass: neighbours are paired in the frontiers' own order, an odd one out goes on as is.
Frontiers pair_heads(VornDag& dag, const Frontiers& cur) {
    const std::vector<ID> ids = cur.ids();
    Frontiers next;
    for (size_t k = 0; k < ids.size(); k += 2) {
        if (k + 1 < ids.size()) {
            const CommonAncestors met =
                find_common_ancestors(dag, Frontiers(ids[k]), Frontiers(ids[k + 1]));
            // Two heads that meet only at the beginning: so do all of them, and a start
            // taken from the others would lie outside these two's history.
            if (met.frontiers.empty()) return Frontiers();
            met.frontiers.for_each([&](ID id) { frontiers_push(next, id); });
        } else {
            frontiers_push(next, ids[k]);
        }
    }
    return next;
}

// The frontiers reduced to at most one ID, a common ancestor of them all.
Frontiers single_head(VornDag& dag, const Frontiers& frontiers) {
    Frontiers cur = frontiers;
    while (cur.size() >= 2) {
        Frontiers next = pair_heads(dag, cur);
        if (next == cur) return Frontiers();
        cur = std::move(next);
    }
    return cur;
}

// The requested frontiers reduced to at most one ID, never the start of a style.
Frontiers single_start(OpLog& oplog, const Frontiers& frontiers) {
    Frontiers result;
    if (const std::optional<ID> id = single_head(oplog.dag(), frontiers).as_single()) {
        // The root must not split a style from its end, which directly follows its start.
        Counter counter = id->counter;
        if (is_style_start(oplog, *id) && counter < std::numeric_limits<Counter>::max()) ++counter;
        frontiers_push(result, ID{id->peer, counter});
    }
    return result;
}

// A kept op (up to `kept_until`, outside the start's version) that does not see the start. The
// first kept op of each peer is enough: the peer's later ops see it.
std::optional<ID> op_concurrent_with(VornDag& dag, ID start, const VersionVector& kept_until) {
    const std::optional<VersionVector> start_vv = dag.frontiers_to_vv(Frontiers(start));
    if (!start_vv) return std::nullopt;
    for (const auto& [peer, end] : kept_until) {
        const Counter first = start_vv->get_or_zero(peer);
        if (first >= end) continue;
        const std::optional<ImVersionVector> seen = dag.vv_after_id(ID{peer, first});
        if (seen && seen->get_or_zero(start.peer) <= start.counter) return ID{peer, first};
    }
    return std::nullopt;
}

// A style's start that the start's history holds without its end: a peer took half a mark and
// edited on it. No stored state holds half a style.
std::optional<ID> style_left_open_by(OpLog& oplog, ID start) {
    const std::optional<VersionVector> vv = oplog.dag().frontiers_to_vv(Frontiers(start));
    if (!vv) return std::nullopt;
    return open_style_start(oplog, *vv);
}

// The version an op was made on.
Frontiers version_before(VornDag& dag, ID op) {
    const DagNodeRef node = dag.get_node(op);
    if (!node) return Frontiers();
    if (node->cnt == op.counter) return node->deps;
    return Frontiers(ID{op.peer, op.counter - 1});
}

}  // namespace

Frontiers shallow_start_of(OpLog& oplog, const Frontiers& requested,
                           const VersionVector& kept_until) {
    Frontiers start = single_start(oplog, requested);
    while (const std::optional<ID> id = start.as_single()) {
        // Only ever back into the start's history: a style start met on the way is left open
        // by the start itself and goes back before it in the next round.
        Frontiers earlier;
        if (const std::optional<ID> open = style_left_open_by(oplog, *id)) {
            earlier = single_head(oplog.dag(), version_before(oplog.dag(), *open));
        } else if (const std::optional<ID> concurrent =
                       op_concurrent_with(oplog.dag(), *id, kept_until)) {
            Frontiers both = start;
            frontiers_push(both, *concurrent);
            earlier = single_head(oplog.dag(), both);
        } else {
            break;
        }
        // Each round goes strictly back; a start that does not move keeps the whole history.
        start = earlier == start ? Frontiers() : std::move(earlier);
    }
    return clamp_to_shallow_root(oplog.dag(), start);
}

Frontiers clamp_to_shallow_root(VornDag& dag, const Frontiers& frontiers) {
    if (dag.shallow_start_vv().empty()) return frontiers;
    const std::optional<VersionVector> vv = dag.frontiers_to_vv(frontiers);
    if (!vv) return dag.shallow_root_frontiers();
    const std::partial_ordering order =
        vv->partial_cmp(VersionVector::collect_from(dag.shallow_start_vv()));
    if (order == std::partial_ordering::less || order == std::partial_ordering::unordered)
        return dag.shallow_root_frontiers();
    return frontiers;
}

}  // namespace vorn
