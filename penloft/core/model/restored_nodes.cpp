// An undo of a delete brings the node back as a new node carrying the old one's ULID, where its
// writer last saw the old one. A writer who had not seen the delete may have moved the old node
// elsewhere at once, as a block move carries the break behind its paragraph: the delete wins
// that node, so the new one would stand where the move no longer has it. It goes where the last
// move of the old node that its undo had not seen put it, at the key that move's op names, so
// every peer writes the same place, when that move kept the node among the siblings it came back
// in; a new node moved since lies where its writer wants it.
// A join deletes the break before a paragraph: when its writer had not seen a block move that
// carried that break elsewhere, the delete would win and run the moved paragraph into what now
// follows it. The break comes back, as the same node, at the key of the last move its delete had
// not seen; every peer that finds this writes that same node at that same key. A move whose
// writer, or one aware of it, deleted the break after it carried nothing anywhere: it stays.
#include <algorithm>

#include "penloft/core/model/attributes.h"
#include "penloft/core/model/block_nodes.h"
#include "penloft/core/model/change_tree_ops.h"
#include "penloft/core/model/crossing_moves.h"
#include "penloft/core/model/peer.h"

namespace penloft::core {

namespace {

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

using Clock = std::pair<vorn::Lamport, vorn::PeerID>;

Clock clock_of(const vorn::ChangeMeta& change, vorn::ID id) {
    return {change.lamport + vorn::Lamport(id.counter - change.id.counter), id.peer};
}

// Of the deletes of `node` that the moves among `ops` did not see, and the deletes among `ops`,
// the one that sorts last.
std::optional<vorn::ID> last_delete_of(const vorn::VornDoc& doc, vorn::TreeID node,
                                       const std::vector<std::pair<vorn::ID, vorn::TreeOp>>& ops) {
    std::optional<vorn::ID> last;
    Clock last_clock{0, 0};
    const auto consider = [&](const vorn::ChangeMeta& change, vorn::ID id) {
        const Clock clock = clock_of(change, id);
        if (last && clock < last_clock) return;
        last = id;
        last_clock = clock;
    };
    for (const auto& [op_id, op] : ops) {
        if (op.kind == vorn::TreeOp::Kind::Delete) {
            if (const auto change = doc.change_at(op_id)) consider(*change, op_id);
            continue;
        }
        const vorn::VersionVector seen =
            doc.frontiers_to_vv(vorn::Frontiers(op_id)).value_or(vorn::VersionVector{});
        for_each_change(doc, seen, doc.oplog_vv(), [&](const vorn::ChangeMeta& change) {
            for (const auto& [id, later] : doc.tree_ops_of_change(change.id)) {
                if (later.kind == vorn::TreeOp::Kind::Delete && later.target == node) consider(change, id);
            }
        });
    }
    return last;
}

// Whether a delete of `node` came after `move` and saw it, as an undo of an Enter puts the break
// back where its step found it and then deletes it: that move carried the break nowhere.
bool deleted_aware_of(const vorn::VornDoc& doc, vorn::TreeID node, vorn::ID move) {
    const vorn::VersionVector seen =
        doc.frontiers_to_vv(vorn::Frontiers(move)).value_or(vorn::VersionVector{});
    bool deleted = false;
    for_each_change(doc, seen, doc.oplog_vv(), [&](const vorn::ChangeMeta& change) {
        for (const auto& [id, op] : doc.tree_ops_of_change(change.id)) {
            if (deleted || op.kind != vorn::TreeOp::Kind::Delete || op.target != node || id == move) continue;
            deleted = doc.frontiers_to_vv(vorn::Frontiers(id))
                          .value_or(vorn::VersionVector{})
                          .includes_id(move);
        }
    });
    return deleted;
}

// The paragraph the block move that carried `brk` moved right behind it, when another move has
// taken that paragraph since and the join's writer too saw the break right in front of it: both
// writers meant the break to open that paragraph, and the move's key, among keys the other move
// gave, may now lie past it and run the paragraph into the one before.
std::optional<vorn::TreeID> paragraph_carried_away(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                                                   const TreeOpWithId& move, vorn::ID join, vorn::TreeID brk) {
    ChangeTreeOps ops(doc);
    const auto own = ops.at(move.id);
    const auto next = ops.at(vorn::ID{move.id.peer, move.id.counter + 1});
    if (!own || !next || next->change.id != own->change.id || next->op.kind != vorn::TreeOp::Kind::Move ||
        next->op.parent != move.op.parent || !next->op.position || !move.op.position ||
        !(*move.op.position < *next->op.position) || !is_text(nodes, next->op.target))
        return std::nullopt;
    const vorn::TreeID paragraph = next->op.target;
    const auto standing = nodes.last_move_of(paragraph);
    const auto stands_at = nodes.get_position(paragraph);
    if (!standing || *standing == vorn::ID{move.id.peer, move.id.counter + 1} || !stands_at ||
        *move.op.position < *stands_at || nodes.parent_of(paragraph) != vorn::TreeParent::node(*move.op.parent))
        return std::nullopt;
    vorn::VersionVector before = seen_by(doc, join);
    before.set(join.peer, join.counter);
    const auto last = last_tree_ops_within(doc, before);
    const auto seen_break = last.find(brk);
    if (seen_break == last.end() || !seen_break->second.position) return std::nullopt;
    const std::pair key{*seen_break->second.position, brk};
    std::optional<std::pair<vorn::FractionalIndex, vorn::TreeID>> behind;
    for (const auto& [node, op] : last) {
        if (node == brk || op.kind == vorn::TreeOp::Kind::Delete || op.parent != seen_break->second.parent ||
            !op.position)
            continue;
        const std::pair other{*op.position, node};
        if (key < other && (!behind || other < *behind)) behind = other;
    }
    if (!behind || behind->second != paragraph) return std::nullopt;
    return paragraph;
}

}  // namespace

Result<bool> Peer::place_joined_away_breaks(
    const std::vector<std::pair<vorn::ID, vorn::TreeOp>>& ops_on_deleted) {
    const vorn::TreeHandler nodes = tree();
    std::vector<std::pair<vorn::ID, vorn::TreeOp>> ops = ops_on_deleted;
    std::ranges::sort(ops, [](const auto& a, const auto& b) { return a.second.target < b.second.target; });
    bool placed = false;
    for (auto run = ops.begin(); run != ops.end();) {
        const vorn::TreeID node = run->second.target;
        const auto end = std::find_if(run, ops.end(), [&](const auto& op) { return op.second.target != node; });
        const std::vector<std::pair<vorn::ID, vorn::TreeOp>> of_node(run, end);
        run = end;
        const auto meta = nodes.meta_map(node);
        if (!meta || kind_or_kindless(*meta) != "marker") continue;
        const auto ulid = read_ulid_attribute(*meta);
        if (!ulid || node_by_ulid(*ulid)) continue;
        const auto join = last_delete_of(doc_, node, of_node);
        if (!join) continue;
        const auto move = last_placing_move_unseen_by(doc_, *join, node, Unseen::any);
        if (!move || deleted_aware_of(doc_, node, move->id)) continue;
        // Only a move among nodes the join's writer knew: a fork's into a take it never saw
        // carries the break into text the join did not join.
        const vorn::TreeID parent = *move->op.parent;
        const vorn::VersionVector joined_after =
            doc_.frontiers_to_vv(vorn::Frontiers(*join)).value_or(vorn::VersionVector{});
        if (!joined_after.includes_id(vorn::ID{parent.peer, parent.counter})) continue;
        const auto parent_deleted = nodes.is_node_deleted(parent);
        if (!parent_deleted || *parent_deleted) continue;
        const vorn::TreeParent siblings = vorn::TreeParent::node(parent);
        if (!TRY(nodes.create_at_position(node, siblings, *move->op.position))) continue;
        placed = true;
        index_.invalidate();
        // Nodes the move had not seen that sort right behind the break, as a later paste's
        // tail placed after the moved paragraph, belong to that paragraph: the break follows them.
        const vorn::VersionVector moved_after =
            doc_.frontiers_to_vv(vorn::Frontiers(move->id)).value_or(vorn::VersionVector{});
        const auto children = nodes.children(siblings);
        const auto at = nodes.index_among_siblings(node);
        if (!children || !at) continue;
        size_t behind = *at + 1;
        while (behind < children->size() &&
               !moved_after.includes_id(vorn::ID{(*children)[behind].peer, (*children)[behind].counter}))
            ++behind;
        if (behind > *at + 1) TRY(nodes.move_to(node, siblings, behind - 1));
        // A break that came back last parts nothing, while the paragraph it opened may have run
        // into the text now before it.
        if (behind < children->size()) continue;
        const auto paragraph = paragraph_carried_away(doc_, nodes, *move, *join, node);
        const auto now = nodes.children(siblings);
        const auto before_paragraph = paragraph ? nodes.index_among_siblings(*paragraph) : std::nullopt;
        if (!paragraph || !now || !before_paragraph || *before_paragraph == 0 ||
            !is_text(nodes, (*now)[*before_paragraph - 1]))
            continue;
        const auto key = vorn::FractionalIndex::make(nodes.get_position((*now)[*before_paragraph - 1]),
                                                     nodes.get_position(*paragraph));
        if (key) TRY(nodes.move_at_position(node, siblings, *key));
    }
    return placed;
}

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
    std::vector<std::pair<vorn::ID, vorn::TreeOp>> ops_on_deleted;
    std::vector<vorn::TreeID> moved_live;
    // Nodes the new changes made, and live ones they moved.
    std::vector<vorn::TreeID> made_or_moved;
    std::vector<vorn::TreeID> touched;
    if (first_look) {
        old_nodes = deleted_nodes(nodes);
    } else {
        for_each_change(doc_, from, until, [&](const vorn::ChangeMeta& change) {
            for (const auto& [id, op] : doc_.tree_ops_of_change(change.id)) {
                if (op.kind == vorn::TreeOp::Kind::Create) {
                    made_or_moved.push_back(op.target);
                    continue;
                }
                const auto deleted = nodes.is_node_deleted(op.target);
                if (!deleted) continue;
                touched.push_back(op.target);
                if (!*deleted) {
                    if (op.kind == vorn::TreeOp::Kind::Move) {
                        moved_live.push_back(op.target);
                        made_or_moved.push_back(op.target);
                    }
                    continue;
                }
                old_nodes.push_back(op.target);
                ops_on_deleted.emplace_back(id, op);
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
        const auto move = last_placing_move_unseen_by(doc_, made, old_node, Unseen::any);
        // Only a move among the siblings the undo put the node back in: one into another node,
        // as a fork's into its take, carries what the undo does not bring back with it.
        if (!move) continue;
        const vorn::TreeParent parent = vorn::TreeParent::node(*move->op.parent);
        if (nodes.parent_of(*restored) != parent) continue;
        if (TRY(nodes.move_at_position(*restored, parent, *move->op.position))) moved = true;
    }
    if (TRY(take_unseen_nodes_out_of_drops(ops_on_deleted))) moved = true;
    if (TRY(put_remade_forks_beside_carried_ones(made_or_moved))) moved = true;
    if (TRY(give_back_into_carried_takes(ops_on_deleted))) moved = true;
    if (TRY(follow_choice_points_moved_past_their_drop(touched))) moved = true;
    if (TRY(place_joined_away_breaks(ops_on_deleted))) moved = true;
    if (TRY(place_breaks_parting_moved_blocks(ops_on_deleted, moved_live))) moved = true;
    if (TRY(separate_paragraphs_moved_to_the_top(moved_live))) moved = true;
    if (TRY(part_paragraphs_crossing_moves_ran_together(moved_live))) moved = true;
    if (TRY(keep_breaks_beside_moved_paragraphs(moved_live))) moved = true;
    if (TRY(part_paragraphs_with_breaks_of_idle_joins(moved_live))) moved = true;
    if (TRY(open_paragraphs_whose_break_a_fork_took(moved_live))) moved = true;
    if (TRY(keep_moved_blocks_whole(std::move(moved_live)))) moved = true;
    return moved;
}

}  // namespace penloft::core
