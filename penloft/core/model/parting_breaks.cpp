// A block move puts a paragraph right before the break that opens the next block, and that break
// then parts the moved paragraph from what follows it; a paragraph whose next one was joined to
// it moves as both texts after its break, and the last of them is the one the break parts. A
// join unaware of the move deletes that break to run the next block into the one before it as
// its writer saw them, and the delete would run the moved paragraph into the next block instead,
// in whatever order other crossing moves left the blocks; so would the undo of a block move that
// puts its paragraph back right before that break. The break comes back, as the same node, at
// the key the mover saw it at: every peer that finds this writes that same node at that same key.
#include <algorithm>

#include "penloft/core/model/attributes.h"
#include "penloft/core/model/change_tree_ops.h"
#include "penloft/core/model/crossing_moves.h"
#include "penloft/core/model/peer.h"

namespace penloft::core {

namespace {

// A paragraph's nodes: its texts and the choice points forks made in it, one of which may end it.
bool in_a_paragraph(std::string_view kind) {
    return kind == "text" || kind == "alt";
}

bool holds_a_break(const vorn::TreeHandler& nodes, vorn::TreeID node) {
    const auto meta = nodes.meta_map(node);
    return meta && kind_or_kindless(*meta) == "marker";
}

// A paragraph's standing move and a break deleted by a join that did not see it, nor it the join.
struct CrossedJoin {
    vorn::ID move;
    vorn::TreeOp op;
    // The counter of the op that moved the run's break.
    vorn::Counter run_start;
    vorn::TreeID brk;
    vorn::ID join;
    bool operator==(const CrossedJoin& other) const {
        return move == other.move && brk == other.brk;
    }
};

// The node right after `key` among the children of `parent` as they stood before `move` and the
// moves of its run from `run_start` on, and its key there.
std::optional<std::pair<vorn::TreeID, vorn::FractionalIndex>> next_before_change(
    const vorn::VornDoc& doc, vorn::ID move, vorn::Counter run_start, vorn::TreeID parent,
    const vorn::FractionalIndex& key) {
    vorn::VersionVector before = seen_by(doc, move);
    before.set(move.peer, run_start);
    const auto last = last_tree_ops_within(doc, before);
    std::optional<std::pair<vorn::TreeID, vorn::FractionalIndex>> next;
    for (const auto& [node, op] : last) {
        if (op.kind == vorn::TreeOp::Kind::Delete || op.parent != parent || !op.position ||
            !(key < *op.position))
            continue;
        if (!next || *op.position < next->second ||
            (*op.position == next->second && node < next->first))
            next.emplace(node, *op.position);
    }
    return next;
}

}  // namespace

Result<bool> Peer::place_breaks_parting_moved_blocks(
    const std::vector<std::pair<vorn::ID, vorn::TreeOp>>& ops_on_deleted,
    const std::vector<vorn::TreeID>& moved_live) {
    const vorn::TreeHandler nodes = tree();
    ChangeTreeOps ops_by_id(doc_);
    std::vector<CrossedJoin> crossed;
    // The standing move of the last paragraph of a run that a block move carried with the break
    // before it, and where the run's moves start: the break's move is the op right before the
    // paragraph's, or before those of the texts joined to it in front, or right after it in the
    // same change to a key in front of it, into the same parent, and no move into that parent
    // follows the run's.
    struct RunMove {
        vorn::ID move;
        vorn::TreeOp op;
        vorn::Counter run_start;
    };
    const auto standing_move = [&](vorn::TreeID paragraph) -> std::optional<RunMove> {
        const auto deleted = nodes.is_node_deleted(paragraph);
        const auto meta = nodes.meta_map(paragraph);
        if (!deleted || *deleted || !meta || !in_a_paragraph(kind_or_kindless(*meta)))
            return std::nullopt;
        // An undo unaware of the move, which put the paragraph back at the move's key, leaves
        // the move standing: its break is still the one in front.
        const auto standing = move_standing_for(doc_, nodes, paragraph);
        if (!standing || standing->counter == 0) return std::nullopt;
        const auto own_found = ops_by_id.at(*standing);
        if (!own_found) return std::nullopt;
        vorn::Counter run_start = standing->counter - 1;
        for (; run_start > 0; --run_start) {
            const auto joined = ops_by_id.at(vorn::ID{standing->peer, run_start});
            if (!joined || joined->change.id != own_found->change.id ||
                joined->op.kind != vorn::TreeOp::Kind::Move || joined->op.parent != own_found->op.parent ||
                joined->op.target == paragraph)
                break;
            const auto joined_meta = nodes.meta_map(joined->op.target);
            if (!joined_meta || !in_a_paragraph(kind_or_kindless(*joined_meta))) break;
        }
        const vorn::TreeOp* own = &own_found->op;
        if (own->kind != vorn::TreeOp::Kind::Move || !own->parent || !own->position) return std::nullopt;
        const auto moves_break_here = [&](const std::optional<ChangeTreeOps::Found>& found) {
            return found && found->op.kind == vorn::TreeOp::Kind::Move && found->op.parent == own->parent &&
                   holds_a_break(nodes, found->op.target);
        };
        vorn::Counter run_end = standing->counter;
        const auto first = ops_by_id.at(vorn::ID{standing->peer, run_start});
        std::optional<vorn::TreeOp> break_op;
        if (moves_break_here(first)) {
            break_op = first->op;
        } else {
            // An undo of a block move puts the paragraph back first and then its break in front.
            const auto behind = ops_by_id.at(vorn::ID{standing->peer, standing->counter + 1});
            if (!moves_break_here(behind) || behind->change.id != own_found->change.id ||
                !behind->op.position || !(*behind->op.position < *own->position))
                return std::nullopt;
            run_start = standing->counter;
            run_end = standing->counter + 1;
            break_op = behind->op;
        }
        const auto after = ops_by_id.at(vorn::ID{standing->peer, run_end + 1});
        // A later change of the mover's peer that puts the run's own nodes back at its keys, as
        // the repair of an undo that crossed the move does, moves nothing else in.
        const bool puts_the_run_back =
            after && after->change.id != own_found->change.id &&
            ((after->op.target == paragraph && after->op.position == own->position) ||
             (after->op.target == break_op->target && after->op.position == break_op->position));
        if (after && after->op.kind == vorn::TreeOp::Kind::Move &&
            after->op.parent == own->parent && !puts_the_run_back)
            return std::nullopt;
        return RunMove{*standing, *own, run_start};
    };
    const auto consider = [&](const RunMove& run, vorn::TreeID brk, vorn::ID join) {
        if (seen_by(doc_, run.move).includes_id(join) || seen_by(doc_, join).includes_id(run.move)) return;
        crossed.push_back(CrossedJoin{run.move, run.op, run.run_start, brk, join});
    };
    // The joins that arrived, against the moves they did not see.
    for (const auto& [id, op] : ops_on_deleted) {
        if (op.kind != vorn::TreeOp::Kind::Delete || nodes.deletion_of(op.target) != id ||
            !holds_a_break(nodes, op.target))
            continue;
        const vorn::VersionVector joined_after = seen_by(doc_, id);
        for (const auto& [peer, end] : doc_.oplog_vv()) {
            vorn::Counter at = joined_after.get_or_zero(peer);
            while (at < end) {
                const auto change = doc_.change_at(vorn::ID{peer, at});
                if (!change || change->len == 0) break;
                for (const auto& [move_id, move_op] : doc_.tree_ops_of_change(change->id)) {
                    if (move_op.kind != vorn::TreeOp::Kind::Move) continue;
                    const auto standing = standing_move(move_op.target);
                    if (standing && standing->move == move_id) consider(*standing, op.target, id);
                }
                at = change->id.counter + vorn::Counter(change->len);
            }
        }
    }
    // The moves that arrived, against the joins they did not see.
    std::vector<RunMove> runs_moved;
    for (const vorn::TreeID paragraph : moved_live) {
        if (const auto standing = standing_move(paragraph)) runs_moved.push_back(*standing);
    }
    if (!runs_moved.empty()) {
        std::vector<std::pair<vorn::TreeID, vorn::ID>> joined;
        for (const vorn::TreeID brk : nodes.children(vorn::TreeParent::deleted()).value_or(std::vector<vorn::TreeID>{})) {
            const auto join = nodes.deletion_of(brk);
            if (join && holds_a_break(nodes, brk)) joined.emplace_back(brk, *join);
        }
        for (const RunMove& run : runs_moved) {
            const vorn::VersionVector moved_after = seen_by(doc_, run.move);
            for (const auto& [brk, join] : joined) {
                if (!moved_after.includes_id(join)) consider(run, brk, join);
            }
        }
    }
    bool placed = false;
    for (size_t at = 0; at < crossed.size(); ++at) {
        const CrossedJoin& pair = crossed[at];
        if (std::find(crossed.begin(), crossed.begin() + static_cast<std::ptrdiff_t>(at), pair) !=
            crossed.begin() + static_cast<std::ptrdiff_t>(at))
            continue;
        const auto brk_deleted = nodes.is_node_deleted(pair.brk);
        if (!brk_deleted || !*brk_deleted) continue;
        const auto meta = nodes.meta_map(pair.brk);
        const auto ulid = meta ? read_ulid_attribute(*meta) : std::nullopt;
        if (!ulid || node_by_ulid(*ulid)) continue;
        const vorn::TreeID parent = *pair.op.parent;
        const auto parent_deleted = nodes.is_node_deleted(parent);
        if (!parent_deleted || *parent_deleted) continue;
        const auto next = next_before_change(doc_, pair.move, pair.run_start, parent, *pair.op.position);
        if (!next || next->first != pair.brk) continue;
        if (!TRY(nodes.create_at_position(pair.brk, vorn::TreeParent::node(parent), next->second)))
            continue;
        placed = true;
        index_.invalidate();
    }
    return placed;
}

}  // namespace penloft::core
