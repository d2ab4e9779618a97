// A block move carries a paragraph and the break beside it as moves of two nodes, in one step
// or in two, and the tree keeps the move of each node that sorts last on its own. When two
// writers move one block at once, the break may stand where one put it (or where a join's repair
// brought it back, by that writer's key) and the paragraph where the other did, which runs the
// paragraph into its new neighbour. The break goes where the writer of the move that stands for
// the paragraph last put it, at the key that writer's op names, so every peer that finds the
// split writes the same place.
// Two writers who move different blocks at once may both move the blocks on either side of the
// gap one of them moved a paragraph into: its break, which stood after what lay before the gap,
// then leads the seq, and the paragraph runs into what now follows the gap. The break goes
// between the two, at the key its new neighbours give it, the same on every peer.
// Two writers who each move a paragraph away from before a break, unaware of each other, may
// both carry the break between those two paragraphs along with theirs: the move that stands for
// the break leaves the other's paragraph running into its new neighbour, while the break that
// stayed leads the seq. That break goes between the two, so the seq keeps one break per
// paragraph, placed alike by all.
// A move unaware of a block move may also take the block's break away, or put another writer's
// paragraph between the two, so that the block's paragraph runs into that paragraph: the break
// goes back beside it there, at the key its neighbours give it.
#include <algorithm>

#include "penloft/core/model/attributes.h"
#include "penloft/core/model/block_nodes.h"
#include "penloft/core/model/change_tree_ops.h"
#include "penloft/core/model/crossing_moves.h"
#include "penloft/core/model/peer.h"

namespace penloft::core {

namespace {

// Calls `visit(change, id, op)` with each tree op up to `until` that `after` does not include.
template <class Visit>
void for_each_tree_op_after(const vorn::VornDoc& doc, const vorn::VersionVector& after,
                            const vorn::VersionVector& until, Visit&& visit) {
    for_each_change(doc, after, until, [&](const vorn::ChangeMeta& change) {
        for (const auto& [id, op] : doc.tree_ops_of_change(change.id)) {
            if (until.includes_id(id) && !after.includes_id(id)) visit(change, id, op);
        }
    });
}

// The break a block move carried along with the paragraph its op `standing` moved, and the key
// the move gave the break last: its op right before or after the paragraph's, in the same
// change, and one more right after that when the move put the break first and then behind.
struct CarriedBreak {
    vorn::TreeID brk;
    vorn::FractionalIndex key;
};
std::vector<CarriedBreak> breaks_carried_with(const vorn::TreeHandler& nodes, ChangeTreeOps& ops,
                                              const ChangeTreeOps::Found& own, vorn::ID standing) {
    std::vector<CarriedBreak> carried;
    const auto along = [&](vorn::Counter step) -> std::optional<ChangeTreeOps::Found> {
        if (standing.counter + step < 0) return std::nullopt;
        auto found = ops.at(vorn::ID{standing.peer, standing.counter + step});
        if (!found || found->change.id != own.change.id || found->op.kind != vorn::TreeOp::Kind::Move ||
            found->op.parent != own.op.parent || !found->op.position ||
            !is_paragraph_break(nodes, found->op.target))
            return std::nullopt;
        return found;
    };
    if (const auto before = along(-1)) carried.push_back({before->op.target, *before->op.position});
    if (const auto after = along(1)) {
        const auto behind = along(2);
        const bool put_behind = behind && behind->op.target == after->op.target;
        carried.push_back({after->op.target, put_behind ? *behind->op.position : *after->op.position});
    }
    return carried;
}

// Whether the block move that stands for `paragraph`, which the op `placed` had not seen, carried
// a break along on the side `behind` names that a writer unaware of that move took away since.
bool lost_its_carried_break(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                            ChangeTreeOps& ops, vorn::TreeID paragraph, bool behind,
                            vorn::ID placed) {
    const auto standing = nodes.last_move_of(paragraph);
    if (!standing || seen_by(doc, placed).includes_id(*standing)) return false;
    const auto own = ops.at(*standing);
    if (!own || own->op.kind != vorn::TreeOp::Kind::Move || own->op.target != paragraph ||
        !own->op.parent || !own->op.position)
        return false;
    const auto parent = nodes.parent_of(paragraph);
    for (const CarriedBreak& carried : breaks_carried_with(nodes, ops, *own, *standing)) {
        if ((*own->op.position < carried.key) != behind) continue;
        const auto brk_deleted = nodes.is_node_deleted(carried.brk);
        const auto brk_standing = nodes.last_move_of(carried.brk);
        if (!brk_deleted || *brk_deleted || !brk_standing || nodes.parent_of(carried.brk) != parent)
            continue;
        const auto brk_op = ops.at(*brk_standing);
        if (brk_op && brk_op->change.id != own->change.id &&
            !seen_by(doc, *brk_standing).includes_id(*standing))
            return true;
    }
    return false;
}

}  // namespace

Result<bool> Peer::part_paragraphs_crossing_moves_ran_together(
    std::span<const vorn::TreeID> moved) {
    const vorn::TreeHandler nodes = tree();
    ChangeTreeOps ops(doc_);
    bool placed = false;
    for (const vorn::TreeID seq : seqs_holding(nodes, moved)) {
        const vorn::TreeParent parent = vorn::TreeParent::node(seq);
        const auto children = nodes.children(parent);
        if (!children || children->size() < 3) continue;
        const vorn::TreeID brk = (*children)[0];
        const auto brk_placed = nodes.last_move_of(brk);
        if (!brk_placed || !is_paragraph_break(nodes, brk) || !is_text(nodes, (*children)[1]))
            continue;
        for (size_t at = 1; at + 1 < children->size(); ++at) {
            const vorn::TreeID first = (*children)[at];
            const vorn::TreeID second = (*children)[at + 1];
            // A fork of the second paragraph's first word stands before it, in its stead.
            const auto forked = at + 2 < children->size() && !is_text(nodes, second) &&
                                        cut_from(nodes, (*children)[at + 2], second, CutEnd::head)
                                    ? std::optional((*children)[at + 2])
                                    : std::nullopt;
            const vorn::TreeID paragraph = forked.value_or(second);
            // A fork of a word at the end of the first paragraph stands after its text, though
            // a paste since may have cut that text off the one the fork cut.
            const vorn::TreeID ending = !is_text(nodes, first) && forks_a_word(nodes, first) &&
                                                !cut_from(nodes, second, first, CutEnd::head)
                                            ? (*children)[at - 1]
                                            : first;
            if (!is_text(nodes, ending) || !is_text(nodes, paragraph) ||
                cut_from(nodes, ending, second) || cut_from(nodes, second, ending))
                continue;
            if (!lost_its_carried_break(doc_, nodes, ops, ending, true, *brk_placed) &&
                !lost_its_carried_break(doc_, nodes, ops, paragraph, false, *brk_placed))
                continue;
            const auto key = vorn::FractionalIndex::make(nodes.get_position(first),
                                                         nodes.get_position(second));
            if (!key) break;
            if (TRY(nodes.move_at_position(brk, parent, *key))) placed = true;
            break;
        }
    }
    return placed;
}

Result<bool> Peer::keep_breaks_beside_moved_paragraphs(std::span<const vorn::TreeID> moved) {
    const vorn::TreeHandler nodes = tree();
    ChangeTreeOps ops(doc_);
    // A paragraph may run into one that moved as much as into one that stayed.
    std::vector<vorn::TreeID> paragraphs;
    for (const vorn::TreeID node : moved) {
        const auto parent = nodes.parent_of(node);
        const auto at = nodes.index_among_siblings(node);
        if (!parent || !at) continue;
        paragraphs.push_back(node);
        if (*at > 0) {
            if (const auto before = nodes.child_at(*parent, *at - 1)) paragraphs.push_back(*before);
        }
        if (const auto after = nodes.child_at(*parent, *at + 1)) paragraphs.push_back(*after);
    }
    std::ranges::sort(paragraphs);
    paragraphs.erase(std::unique(paragraphs.begin(), paragraphs.end()), paragraphs.end());
    const auto unaware_of = [&](vorn::TreeID node, vorn::ID move) {
        const auto placed = nodes.last_move_of(node);
        return placed && !seen_by(doc_, *placed).includes_id(move);
    };
    bool placed = false;
    for (const vorn::TreeID paragraph : paragraphs) {
        const auto deleted = nodes.is_node_deleted(paragraph);
        if (!deleted || *deleted || !is_text(nodes, paragraph)) continue;
        const auto standing = nodes.last_move_of(paragraph);
        if (!standing) continue;
        const auto own = ops.at(*standing);
        if (!own || own->op.kind != vorn::TreeOp::Kind::Move || !own->op.parent || !own->op.position)
            continue;
        const vorn::TreeParent parent = vorn::TreeParent::node(*own->op.parent);
        for (const CarriedBreak& carried : breaks_carried_with(nodes, ops, *own, *standing)) {
            const auto brk_deleted = nodes.is_node_deleted(carried.brk);
            if (!brk_deleted || *brk_deleted || nodes.parent_of(carried.brk) != parent) continue;
            // A writer who put the break where it stands, aware of the move, meant it there, as
            // a join after it means the paragraph to run on.
            const auto brk_standing = nodes.last_move_of(carried.brk);
            const auto brk_op = brk_standing ? ops.at(*brk_standing) : std::nullopt;
            if (!brk_op || (brk_op->change.id != own->change.id &&
                            seen_by(doc_, *brk_standing).includes_id(*standing)))
                continue;
            const auto at = nodes.index_among_siblings(paragraph);
            const auto brk_at = nodes.index_among_siblings(carried.brk);
            if (!at || !brk_at) continue;
            const bool behind = *own->op.position < carried.key;
            // The choice point of a fork of the paragraph's first word opens it in that word's
            // stead.
            size_t start = *at;
            if (!behind && start > 0) {
                const auto lead = nodes.child_at(parent, start - 1);
                if (lead && !is_text(nodes, *lead) &&
                    cut_from(nodes, paragraph, *lead, CutEnd::head))
                    --start;
            }
            // Whatever lies between the paragraph and where its break was meant to be came there
            // unaware of the move; the first of it is a text.
            const auto neighbour_at = [&](size_t steps) -> std::optional<size_t> {
                if (!behind && start < steps) return std::nullopt;
                return behind ? *at + steps : start - steps;
            };
            const auto first = neighbour_at(1);
            const auto neighbour = first ? nodes.child_at(parent, *first) : std::nullopt;
            if (!neighbour || !is_text(nodes, *neighbour) || !unaware_of(*neighbour, *standing)) continue;
            bool intruded_alone = true;
            for (size_t steps = 2;; ++steps) {
                const auto next_at = neighbour_at(steps);
                const auto next = next_at ? nodes.child_at(parent, *next_at) : std::nullopt;
                const auto key = next ? nodes.get_position(*next) : std::nullopt;
                if (!key || (behind ? !(*key < carried.key) : !(carried.key < *key))) break;
                if (*next != carried.brk && !unaware_of(*next, *standing)) intruded_alone = false;
            }
            if (!intruded_alone) continue;
            // Taking the break out must not run two texts into each other where it stands.
            const auto beside_brk = [&](bool after) {
                if (!after && *brk_at == 0) return false;
                const auto next = nodes.child_at(parent, after ? *brk_at + 1 : *brk_at - 1);
                return next && is_text(nodes, *next);
            };
            if (beside_brk(false) && beside_brk(true)) continue;
            const auto start_node = nodes.child_at(parent, start);
            const auto paragraph_key = start_node ? nodes.get_position(*start_node) : std::nullopt;
            const auto neighbour_key = nodes.get_position(*neighbour);
            if (!paragraph_key || !neighbour_key) continue;
            const auto key = behind ? vorn::FractionalIndex::make(*paragraph_key, *neighbour_key)
                                    : vorn::FractionalIndex::make(*neighbour_key, *paragraph_key);
            if (!key) continue;
            if (TRY(nodes.move_at_position(carried.brk, parent, *key))) placed = true;
        }
    }
    return placed;
}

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

Result<bool> Peer::separate_paragraphs_moved_to_the_top(std::span<const vorn::TreeID> moved) {
    const vorn::TreeHandler nodes = tree();
    ChangeTreeOps ops(doc_);
    const std::vector<vorn::TreeID> seqs = seqs_holding(nodes, moved);
    bool placed = false;
    for (const vorn::TreeID seq : seqs) {
        const vorn::TreeParent parent = vorn::TreeParent::node(seq);
        const auto brk = nodes.child_at(parent, 0);
        const auto paragraph = nodes.child_at(parent, 1);
        if (!brk || !paragraph || !is_paragraph_break(nodes, *brk) || !is_text(nodes, *paragraph))
            continue;
        // Both where one block move put them, the break right before the paragraph.
        const auto brk_move = nodes.last_move_of(*brk);
        const auto paragraph_move = nodes.last_move_of(*paragraph);
        if (!brk_move || !paragraph_move || brk_move->peer != paragraph_move->peer ||
            brk_move->counter + 1 != paragraph_move->counter)
            continue;
        const auto brk_op = ops.at(*brk_move);
        const auto paragraph_op = ops.at(*paragraph_move);
        if (!brk_op || !paragraph_op || brk_op->change.id != paragraph_op->change.id ||
            brk_op->op.kind != vorn::TreeOp::Kind::Move ||
            paragraph_op->op.kind != vorn::TreeOp::Kind::Move || brk_op->op.parent != seq ||
            paragraph_op->op.parent != seq)
            continue;
        // Only when another writer moved nodes of the seq unaware of the block move: a writer
        // who put the break there alone meant it.
        const vorn::VersionVector block_seen = seen_by(doc_, *paragraph_move);
        bool crossed = false;
        const auto crossing = [&](const vorn::ChangeMeta& change, vorn::ID,
                                  const vorn::TreeOp& op) {
            crossed = crossed ||
                      (op.kind == vorn::TreeOp::Kind::Move && op.parent == seq &&
                       !seen_by(doc_, change.id).includes_id(*paragraph_move));
        };
        for_each_tree_op_after(doc_, block_seen, doc_.oplog_vv(), crossing);
        if (!crossed) continue;
        // The paragraph ends past the tails cut out of it, and out of those in turn.
        std::vector<vorn::TreeID> run{*paragraph};
        size_t last = 1;
        const auto cut_from_run = [&](vorn::TreeID node) {
            return std::ranges::any_of(
                run, [&](vorn::TreeID text) { return cut_from(nodes, text, node); });
        };
        for (auto next = nodes.child_at(parent, last + 1); next && cut_from_run(*next);
             next = nodes.child_at(parent, last + 1)) {
            run.push_back(*next);
            ++last;
        }
        const auto end = nodes.child_at(parent, last);
        const auto after = nodes.child_at(parent, last + 1);
        // What follows runs into the paragraph unless a break parts them: a text, or the choice
        // point of a fork of its first word; so too after the choice point of a fork of the
        // paragraph's last words.
        if (!end || !after || is_marker(nodes, *end) || is_marker(nodes, *after)) continue;
        TRY(nodes.move_after(*brk, *end));
        placed = true;
    }
    return placed;
}

}  // namespace penloft::core
