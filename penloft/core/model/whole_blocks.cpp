// A block move carries a paragraph and the break beside it as moves of two nodes, in one step
// or in two, and the tree keeps the move of each node that sorts last on its own. When two
// writers move one block at once, the break may stand where one put it (or where a join's repair
// brought it back, by that writer's key) and the paragraph where the other did, which runs the
// paragraph into its new neighbour. The break goes where the writer of the move that stands for
// the paragraph last put it, at the key that writer's op names, so every peer that finds the
// split writes the same place.
#include <algorithm>

#include "penloft/core/model/attributes.h"
#include "penloft/core/model/peer.h"

namespace penloft::core {

namespace {

using OpClock = std::pair<vorn::Lamport, vorn::PeerID>;

OpClock clock_of_op(const vorn::ChangeMeta& change, vorn::ID id) {
    return {change.lamport + vorn::Lamport(id.counter - change.id.counter), id.peer};
}

// Calls `visit(change, id, op)` with each tree op up to `until` that `after` does not include.
template <class Visit>
void for_each_tree_op_after(const vorn::VornDoc& doc, const vorn::VersionVector& after,
                            const vorn::VersionVector& until, Visit&& visit) {
    for (const auto& [peer, end] : until) {
        vorn::Counter at = after.get_or_zero(peer);
        while (at < end) {
            const auto change = doc.change_at(vorn::ID{peer, at});
            if (!change || change->len == 0) break;
            for (const auto& [id, op] : doc.tree_ops_of_change(change->id)) {
                if (id.counter < end && !after.includes_id(id)) visit(*change, id, op);
            }
            at = change->id.counter + vorn::Counter(change->len);
        }
    }
}

vorn::VersionVector seen_by(const vorn::VornDoc& doc, vorn::ID op) {
    return doc.frontiers_to_vv(vorn::Frontiers(op)).value_or(vorn::VersionVector{});
}

// The tree ops of the changes looked at so far, each change read once: a move of many nodes is
// one change, whose ops every node it moved looks up.
class ChangeTreeOps {
public:
    explicit ChangeTreeOps(const vorn::VornDoc& doc) : doc_(doc) {}

    struct Found {
        vorn::ChangeMeta change;
        vorn::TreeOp op;
    };
    std::optional<Found> at(vorn::ID id) {
        const auto change = doc_.change_at(id);
        if (!change) return std::nullopt;
        auto [read, fresh] = read_.try_emplace(change->id);
        if (fresh) read->second = doc_.tree_ops_of_change(change->id);
        const auto& ops = read->second;
        const auto it = std::ranges::lower_bound(ops, id, {}, [](const auto& op) { return op.first; });
        if (it == ops.end() || it->first != id) return std::nullopt;
        return Found{*change, it->second};
    }

private:
    const vorn::VornDoc& doc_;
    vorn::HashMap<vorn::ID, std::vector<std::pair<vorn::ID, vorn::TreeOp>>> read_;
};

bool is_marker(const vorn::TreeHandler& nodes, vorn::TreeID node) {
    const auto meta = nodes.meta_map(node);
    return meta && kind_or_kindless(*meta) == "marker";
}

}  // namespace

Result<bool> Peer::keep_moved_blocks_whole(std::vector<vorn::TreeID> moved) {
    std::ranges::sort(moved);
    moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
    const vorn::TreeHandler nodes = tree();
    ChangeTreeOps ops(doc_);
    bool placed = false;
    for (const vorn::TreeID paragraph : moved) {
        const auto deleted = nodes.is_node_deleted(paragraph);
        if (!deleted || *deleted || is_marker(nodes, paragraph)) continue;
        const auto standing = nodes.last_move_of(paragraph);
        if (!standing) continue;
        const auto own = ops.at(*standing);
        if (!own || own->op.kind != vorn::TreeOp::Kind::Move || !own->op.parent) continue;
        const vorn::TreeID parent = *own->op.parent;
        const vorn::VersionVector block_seen = seen_by(doc_, *standing);
        // A block move's ops lie side by side, in one commit or in two steps: the break's right
        // before or after the paragraph's.
        for (const vorn::Counter step : {-1, 1}) {
            if (standing->counter + step < 0) continue;
            const vorn::ID along_id{standing->peer, standing->counter + step};
            const auto along = ops.at(along_id);
            if (!along || along->op.kind != vorn::TreeOp::Kind::Move || along->op.parent != parent)
                continue;
            const vorn::TreeID brk = along->op.target;
            if (!is_marker(nodes, brk)) continue;
            const auto brk_deleted = nodes.is_node_deleted(brk);
            if (!brk_deleted || *brk_deleted) continue;
            const auto brk_standing = nodes.last_move_of(brk);
            if (!brk_standing || *brk_standing == along_id) continue;
            const vorn::VersionVector brk_seen = seen_by(doc_, *brk_standing);
            if (brk_seen.includes_id(*standing)) continue;
            // Only when the break's writer moved the paragraph too, unaware of this move.
            bool crossed = false;
            for_each_tree_op_after(doc_, block_seen, brk_seen, [&](const vorn::ChangeMeta&, vorn::ID,
                                                                   const vorn::TreeOp& op) {
                crossed = crossed || (op.kind == vorn::TreeOp::Kind::Move && op.target == paragraph);
            });
            if (!crossed) continue;
            // Where the block's writer, or one who saw its move, last put the break.
            vorn::TreeOp target = along->op;
            OpClock target_clock = clock_of_op(along->change, along_id);
            for_each_tree_op_after(doc_, block_seen, doc_.oplog_vv(), [&](const vorn::ChangeMeta& later,
                                                                          vorn::ID id, const vorn::TreeOp& op) {
                if (op.kind != vorn::TreeOp::Kind::Move || op.target != brk) return;
                const OpClock clock = clock_of_op(later, id);
                if (clock < target_clock || !seen_by(doc_, id).includes_id(*standing)) return;
                target = op;
                target_clock = clock;
            });
            if (target.parent != parent || !target.position) continue;
            if (TRY(nodes.move_at_position(brk, vorn::TreeParent::node(parent), *target.position)))
                placed = true;
        }
    }
    return placed;
}

}  // namespace penloft::core
