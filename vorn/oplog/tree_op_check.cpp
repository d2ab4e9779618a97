/*
 * Looks up, for the nodes that tree ops in the applied spans name, the op that should have created
 * them. tree_ops_name_earlier_nodes walks the changes of each span, names_earlier_nodes picks the
 * nodes an op depends on, and created_earlier judges one node by the op stored at its id. The
 * first node that fails ends the walk with false.
 */
#include "vorn/oplog/tree_op_check.h"

#include <memory>

#include "vorn/common/tree_op.h"

namespace vorn {

namespace {

// Lamports rise in step with counters within a change: one starting at counter 10 and lamport 40
// has lamport 42 at counter 12.
Lamport lamport_at(const Change& change, Counter counter) {
    return change.lamport + static_cast<Lamport>(counter - change.id.counter);
}

// Whether `node` was created in `tree` at a lamport below `before`. A trimmed history keeps no
// op before its root: a node from there is taken as it is.
bool created_earlier(OpLog& oplog, TreeID node, ContainerIdx tree, Lamport before) {
    if (oplog.dag().shallow_start_vv().get_or_zero(node.peer) > node.counter) return true;
    const std::optional<BlockOpRef> found = oplog.change_store().find_change_index(node.id());
    if (!found) return false;
    const Op& op = found->op();
    const auto* tree_op = op.content.get<std::shared_ptr<const TreeOp>>();
    return tree_op && op.container == tree && (*tree_op)->kind == TreeOp::Kind::Create &&
           (*tree_op)->target == node && lamport_at(found->change(), node.counter) < before;
}

bool names_earlier_nodes(OpLog& oplog, const Op& op, Lamport lamport) {
    const auto* content = op.content.get<std::shared_ptr<const TreeOp>>();
    if (!content) return true;
    const TreeOp& tree_op = **content;
    if (tree_op.kind != TreeOp::Kind::Create &&
        !created_earlier(oplog, tree_op.target, op.container, lamport))
        return false;
    // No parent look-up is due for a delete, for a node placed at the top, or for one placed under
    // the deleted root, which is a fixed id.
    if (tree_op.kind == TreeOp::Kind::Delete || !tree_op.parent ||
        *tree_op.parent == kDeletedTreeRoot)
        return true;
    return created_earlier(oplog, *tree_op.parent, op.container, lamport);
}

}  // namespace

bool tree_ops_name_earlier_nodes(OpLog& oplog, const VersionRange& applied) {
    for (const auto& [peer, span] : applied) {
        Counter at = span.start;
        while (at < span.end) {
            const std::optional<BlockChangeRef> found = oplog.change_store().get_change({peer, at});
            if (!found) return false;
            const Change& change = found->change();
            for (const Op& op : change.ops) {
                // The change found may begin before the span or run past its end; only ops in [at,
                // span.end) are judged.
                if (op.counter < at || op.counter >= span.end) continue;
                if (!names_earlier_nodes(oplog, op, lamport_at(change, op.counter))) return false;
            }
            at = change.ctr_end();
        }
    }
    return true;
}

}  // namespace vorn
