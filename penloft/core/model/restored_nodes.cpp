// An undo of a delete brings the node back as a new node carrying the old one's ULID, where its
// writer last saw the old one. A writer who had not seen the delete may have moved the old node
// elsewhere at once, as a block move carries the break behind its paragraph: the delete wins
// that node, so the new one would stand where the move no longer has it. It goes where the last
// move of the old node that its undo had not seen put it, at the key that move's op names, so
// every peer writes the same place, when that move kept the node among the siblings it came back
// in; a new node moved since lies where its writer wants it.
#include <algorithm>

#include "penloft/core/model/attributes.h"
#include "penloft/core/model/peer.h"

namespace penloft::core {

namespace {

// The changes from `from` up to `until`, each as its meta, in no particular order.
template <class Visit>
void for_each_change(const vorn::VornDoc& doc, const vorn::VersionVector& from,
                     const vorn::VersionVector& until, Visit&& visit) {
    for (const auto& [peer, end] : until) {
        vorn::Counter at = from.get_or_zero(peer);
        while (at < end) {
            const auto change = doc.change_at(vorn::ID{peer, at});
            if (!change || change->len == 0) break;
            visit(*change);
            at = change->id.counter + vorn::Counter(change->len);
        }
    }
}

struct OldNodeMove {
    vorn::ID id;
    vorn::TreeOp op;
};

// Of the moves of `old_node`, the one that sorts last among those `restore` did not see.
std::optional<OldNodeMove> last_move_unseen_by(const vorn::VornDoc& doc, vorn::TreeID old_node,
                                               vorn::ID restore) {
    const vorn::VersionVector seen =
        doc.frontiers_to_vv(vorn::Frontiers(restore)).value_or(vorn::VersionVector{});
    std::optional<OldNodeMove> last;
    std::pair<vorn::Lamport, vorn::PeerID> last_clock{0, 0};
    for_each_change(doc, seen, doc.oplog_vv(), [&](const vorn::ChangeMeta& change) {
        for (const auto& [id, op] : doc.tree_ops_of_change(change.id)) {
            if (op.kind != vorn::TreeOp::Kind::Move || op.target != old_node || !op.parent || !op.position ||
                seen.includes_id(id))
                continue;
            const std::pair clock{change.lamport + vorn::Lamport(id.counter - change.id.counter), id.peer};
            if (last && clock < last_clock) continue;
            last = OldNodeMove{id, op};
            last_clock = clock;
        }
    });
    return last;
}

// Every node under Deleted, subtrees included.
std::vector<vorn::TreeID> deleted_nodes(const vorn::TreeHandler& nodes) {
    std::vector<vorn::TreeID> found =
        nodes.children(vorn::TreeParent::deleted()).value_or(std::vector<vorn::TreeID>{});
    for (size_t at = 0; at < found.size(); ++at) {
        const auto below = nodes.children(vorn::TreeParent::node(found[at]));
        if (below) found.insert(found.end(), below->begin(), below->end());
    }
    return found;
}

}  // namespace

Result<bool> Peer::place_restored_nodes() {
    const vorn::VersionVector until = doc_.oplog_vv();
    vorn::VersionVector from = std::exchange(restores_checked_, until);
    // This peer's own deletes and moves arrive by no import: what they cross comes from others.
    from.set(doc_.peer_id(), until.get_or_zero(doc_.peer_id()));
    const vorn::TreeHandler nodes = tree();
    // The old nodes that arrived deleted, or moved while deleted. A first look, as on open,
    // takes every deleted node from the state instead: the ones no op of the history moved
    // have no move to follow, and reading a long history's changes costs more than the open.
    const bool first_look = std::ranges::all_of(until, [&](const auto& entry) {
        return entry.first == doc_.peer_id() || from.get_or_zero(entry.first) == 0;
    });
    std::vector<vorn::TreeID> old_nodes;
    if (first_look) {
        old_nodes = deleted_nodes(nodes);
    } else {
        for_each_change(doc_, from, until, [&](const vorn::ChangeMeta& change) {
            for (const auto& [id, op] : doc_.tree_ops_of_change(change.id)) {
                if (op.kind == vorn::TreeOp::Kind::Create) continue;
                const auto deleted = nodes.is_node_deleted(op.target);
                if (deleted && *deleted) old_nodes.push_back(op.target);
            }
        });
    }
    std::ranges::sort(old_nodes);
    old_nodes.erase(std::unique(old_nodes.begin(), old_nodes.end()), old_nodes.end());
    bool moved = false;
    for (const vorn::TreeID old_node : old_nodes) {
        const auto meta = nodes.meta_map(old_node);
        const auto ulid = meta ? read_ulid_attribute(*meta) : std::nullopt;
        const auto restored = ulid ? node_by_ulid(*ulid) : std::nullopt;
        if (!restored || *restored == old_node) continue;
        const vorn::ID made{restored->peer, restored->counter};
        if (nodes.last_move_of(*restored) != made) continue;
        const auto move = last_move_unseen_by(doc_, old_node, made);
        // Only a move among the siblings the undo put the node back in: one into another node,
        // as a fork's into its take, carries what the undo does not bring back with it.
        if (!move) continue;
        const vorn::TreeParent parent = vorn::TreeParent::node(*move->op.parent);
        if (nodes.parent_of(*restored) != parent) continue;
        if (TRY(nodes.move_at_position(*restored, parent, *move->op.position))) moved = true;
    }
    return moved;
}

}  // namespace penloft::core
