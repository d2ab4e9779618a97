// A fork across siblings moves whole nodes into its take. A writer who had not seen the fork
// may move one of them elsewhere at once, and the tree keeps whichever move sorts last: the
// take would then lose a text or the marker between two of its texts, by the order of the two
// moves' clocks alone. The fork keeps them: each goes back where the fork's own op put it, the
// key read off the op log, so every peer writes the same place.
#include "penloft/core/model/block_nodes.h"
#include "penloft/core/model/moves.h"
#include "penloft/core/model/peer.h"

namespace penloft::core {

Result<bool> Peer::keep_forks_whole_nodes() {
    const vorn::TreeHandler nodes = tree();
    bool kept = false;
    const Result<void> visited = visit_forks_with_unseen_changes(
        takes_checked_,
        [&](vorn::TreeID alt, vorn::ID fork, const vorn::VersionVector&,
            const vorn::VersionVector&) -> Result<void> {
            const auto ops = doc_.tree_ops_of_change(fork);
            // The fork made its take first under the choice point, then moved nodes into it.
            std::optional<vorn::TreeID> take;
            for (const auto& [id, op] : ops) {
                if (id.counter < fork.counter) continue;
                if (!take) {
                    if (op.kind != vorn::TreeOp::Kind::Create || op.parent != alt) continue;
                    const auto gone = nodes.is_node_deleted(op.target);
                    if (!gone || *gone) break;
                    take = op.target;
                    continue;
                }
                if (op.kind != vorn::TreeOp::Kind::Move || op.parent != *take || !op.position)
                    continue;
                const auto deleted = nodes.is_node_deleted(op.target);
                if (!deleted || *deleted || !nodes.parent_of(op.target)) continue;
                const auto last = nodes.last_move_of(op.target);
                if (!last || *last == id || change_saw(doc_, *last, id) || change_saw(doc_, id, *last))
                    continue;
                // Two forks that took the same node settle it by their own rule.
                if (hangs_in_take(nodes, op.target)) continue;
                if (TRY(nodes.move_at_position(op.target, vorn::TreeParent::node(*take),
                                               *op.position)))
                    kept = true;
            }
            return {};
        });
    if (!visited) return std::unexpected(visited.error());
    return kept;
}

}  // namespace penloft::core
