/*
 * Reduces a version to a single op from which a trimmed history can start. The heads are replaced
 * by their pairwise common ancestors until at most one is left, that one is moved off a style
 * start, and the result is finally compared with the point where the graph is already trimmed. The
 * caller must hold the op log's lock throughout.
 */
#include "vorn/encoding/shallow_start.h"

#include <compare>
#include <limits>
#include <optional>
#include <vector>

#include "vorn/common/list_op.h"
#include "vorn/encoding/version_ops.h"
#include "vorn/oplog/common_ancestors.h"

namespace vorn {

namespace {

bool is_style_start(const Op& op) {
    const ListOpContent* list = op.content.get<ListOpContent>();
    return list && list->get<ListOpContent::StyleStart>();
}

}  // namespace

Frontiers shallow_start_of(OpLog& oplog, const Frontiers& frontiers) {
    VornDag& dag = oplog.dag();
    Frontiers cur = frontiers;
    while (cur.size() >= 2) {
        const std::vector<ID> ids = cur.ids();
        Frontiers next;
        for (size_t k = 0; k < ids.size(); k += 2) {
            if (k + 1 == ids.size()) {
                frontiers_push(next, ids[k]);
                break;
            }
            const CommonAncestors met =
                find_common_ancestors(dag, Frontiers(ids[k]), Frontiers(ids[k + 1]));
            met.frontiers.for_each([&](ID id) { frontiers_push(next, id); });
        }
        // A pass that returns its own input would repeat for ever, so the search gives up with
        // empty frontiers.
        if (next == cur) {
            cur = Frontiers();
            break;
        }
        cur = std::move(next);
    }
    Frontiers result;
    if (const std::optional<ID> id = cur.as_single()) {
        ID start = *id;
        const std::optional<BlockOpRef> op = oplog.change_store().find_change_index(start);
        // Starting between the two anchors would split the style: a start op at counter 7 moves
        // the result to 8. The limit check keeps the increment from overflowing.
        if (op && is_style_start(op->op()) && start.counter < std::numeric_limits<Counter>::max())
            ++start.counter;
        frontiers_push(result, start);
    }
    return clamp_to_shallow_root(dag, result);
}

Frontiers clamp_to_shallow_root(VornDag& dag, const Frontiers& frontiers) {
    if (!dag.is_shallow()) return frontiers;
    const std::optional<VersionVector> vv = dag.frontiers_to_vv(frontiers);
    if (!vv) return dag.shallow_root_frontiers();
    const std::partial_ordering order =
        vv->partial_cmp(VersionVector::collect_from(dag.shallow_start_vv()));
    // Equal or later versions pass unchanged; a concurrent one lacks some of the trimmed ops and
    // is treated like an earlier one.
    if (order == std::partial_ordering::less || order == std::partial_ordering::unordered)
        return dag.shallow_root_frontiers();
    return frontiers;
}

}  // namespace vorn
