#include "vorn/diff_calc/tracker_rebuild.h"

#include <algorithm>
#include <optional>

#include "vorn/encoding/version_ops.h"

namespace vorn {

void for_each_op_in_range(ContainerIdx idx, OpLog& oplog, const VersionVector& target,
                          const RangeOpVisitor& visit) {
    const Frontiers to = oplog.dag().vv_to_frontiers(target);
    CausalChangeIter iter = oplog.iter_causal_changes({}, {}, target, to);
    while (std::optional<CausalChange> item = iter.next()) {
        const Change& change = item->change.change();
        VersionVector vv = *item->vv;
        // The first op whose last atom reaches the range.
        const auto first =
            std::partition_point(change.ops.begin(), change.ops.end(), [&](const Op& op) {
                return op.counter + static_cast<Counter>(op_atom_len(op)) <= item->start;
            });
        for (auto it = first; it != change.ops.end() && it->counter < item->end; ++it) {
            if (it->container != idx) continue;
            const auto len = static_cast<Counter>(op_atom_len(*it));
            const Counter from = std::max<Counter>(item->start - it->counter, 0);
            const Counter until = std::min<Counter>(item->end - it->counter, len);
            std::optional<Op> cut;
            if (from > 0 || until < len) cut = op_slice(*it, from, until);
            const Op& op = cut ? *cut : *it;
            if (op.counter > 0) vv_raise_to(vv, change.id.peer, op.counter);
            visit(OpInChange{op, change.id.peer, change.timestamp, 0, op_atom_len(op),
                             change.lamport + static_cast<Lamport>(op.counter - change.id.counter)},
                  vv);
        }
    }
}

Tracker rebuild_list_tracker(ContainerIdx idx, OpLog& oplog, const VersionVector& target) {
    Tracker tracker;
    for_each_op_in_range(idx, oplog, target,
                         [&](const OpInChange& op, const VersionVector& vv_before) {
                             tracker.checkout(vv_before, false);
                             apply_list_op_to_tracker(tracker, op);
                         });
    return tracker;
}

RebuiltRichtext rebuild_richtext_tracker(ContainerIdx idx, OpLog& oplog,
                                         const VersionVector& target) {
    RebuiltRichtext out;
    for_each_op_in_range(idx, oplog, target,
                         [&](const OpInChange& op, const VersionVector& vv_before) {
                             out.tracker.checkout(vv_before, false);
                             apply_richtext_op_to_tracker(oplog, out.tracker, out.styles, op);
                         });
    return out;
}

std::vector<CrdtRopeDelta> tracker_diff(Tracker& tracker, const VersionVector& from,
                                        const VersionVector& to) {
    tracker.checkout(from, false);
    tracker.checkout(to, true);
    std::vector<CrdtRopeDelta> items;
    CrdtRopeDiffIter iter = tracker.get_diff();
    while (std::optional<CrdtRopeDelta> item = iter.next())
        items.push_back(std::move(*item));
    tracker.checkout(to, false);
    return items;
}

}  // namespace vorn
