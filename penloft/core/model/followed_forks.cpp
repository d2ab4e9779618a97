// A fork of a whole text moves the text node into the choice point it makes where the text
// lay; a fork across that starts at a node's start moves that node first into its take. A
// writer who had not seen the fork may move the node elsewhere at once, as a block move does:
// the tree keeps whichever move sorts last, so the choice point would stay behind holding the
// node, or lose it to the move. The choice point goes where that move put the node and the node
// stays in it, each at the key an op names, so every peer writes the same places. What else the
// take holds goes along, even where the mover saw it elsewhere: the take is one choice, and
// only the move said where its first node should stand. When that move was another fork across,
// which took all those nodes too and something before them, the choice point goes into its take.
#include <algorithm>
#include <span>
#include <utility>

#include "penloft/core/model/attributes.h"
#include "penloft/core/model/crossing_moves.h"
#include "penloft/core/model/moves.h"
#include "penloft/core/model/peer.h"
#include "penloft/core/model/respace.h"

namespace penloft::core {

namespace {

// An undo of the fork, or a drop of its choice point, unaware of a move that crossed the fork,
// put the node back where the choice point lay: the node goes where that move put it, as it
// would have without the fork; not when the undo's writer moved it on since in the change that
// holds the undo. Whether it moved.
Result<bool> follow_past_dropped_choice(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                                        const vorn::TreeOp& made, const TreeOpWithId& took,
                                        vorn::ID fork, const vorn::VersionVector& from,
                                        const vorn::VersionVector& unaware) {
    const vorn::TreeID node = took.op.target;
    const auto deleted = nodes.is_node_deleted(node);
    if (!deleted || *deleted) return false;
    const auto last = nodes.last_move_of(node);
    if (!last || *last == took.id || !change_saw(doc, *last, fork)) return false;
    std::optional<vorn::TreeOp> back;
    bool drops_choice = false;
    for (const auto& [id, op] : doc.tree_ops_of_change(*last)) {
        if (id == *last) back = op;
        if (op.target == made.target && op.kind != vorn::TreeOp::Kind::Create) drops_choice = true;
    }
    if (!back || !drops_choice || back->parent != made.parent) return false;
    // A fork of a whole text made its choice point at the text's key, where the undo puts the
    // text back: elsewhere, a move of the undo's writer later in its change put it there.
    const bool whole_text = took.op.parent && *took.op.parent == made.target;
    if (whole_text && back->position != made.position) return false;
    const auto crossing = last_crossing_move(doc, fork, node, from, unaware);
    if (!crossing || crossing->op.parent != made.parent || !crossing->op.position ||
        change_saw(doc, *last, crossing->id))
        return false;
    return TRY(nodes.move_at_position(node, vorn::TreeParent::node(*made.parent),
                                      *crossing->op.position));
}

// Whether one change holds both ops.
bool in_one_change(const vorn::VornDoc& doc, vorn::ID a, vorn::ID b) {
    const auto of_a = doc.change_at(a);
    const auto of_b = doc.change_at(b);
    return of_a && of_b && of_a->id == of_b->id;
}

// Whether a move noted in `node`'s meta map passes `test`.
template <class Test>
bool noted_in(const vorn::TreeHandler& nodes, vorn::TreeID node, Test&& test) {
    const auto meta = nodes.meta_map(node);
    if (!meta) return false;
    const vorn::VornValue value = meta->get_value();
    if (value.kind() != vorn::VornValue::Kind::Map) return false;
    return std::ranges::any_of(value.as_map(), [&](const auto& entry) {
        const auto move = move_of_key(entry.first);
        return move && test(*move);
    });
}

// Whether a structure edit that `inner`'s writer had not seen cut text off one of the nodes
// it took whole: that text went elsewhere, and the stretch the inner fork took then says
// nothing of where it lies in another fork's. The cut of `crossing_fork`, a fork that took the
// text's head into the take the inner fork nests in, does not count.
bool cut_unseen_by(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                   std::span<const TreeOpWithId> taken, vorn::ID inner,
                   std::optional<vorn::ID> crossing_fork) {
    return std::ranges::any_of(taken, [&](const TreeOpWithId& into) {
        return noted_in(nodes, into.op.target, [&](vorn::ID move) {
            return !change_saw(doc, inner, move) && move != crossing_fork;
        });
    });
}

// Whether `crossing` is the op of a fork across that, in the same change, made its choice point
// in `parent`, moved some node into its take before the crossing one, and moved every node of
// `taken` that it saw into that take too, none of which lost text to an edit `inner`'s writer
// had not seen: the stretch the inner fork took whole lies inside this one's. A fork of a whole
// text (`whole_text`) took the node, which stands where the crossing fork put it whatever text
// went elsewhere.
// When the inner fork's take begins with a node it took whole (`starts_whole`), or it forked
// that whole text, the crossing fork may have begun its own with that node too, and took more
// nodes: the inner one then goes first in its take, whatever text went elsewhere.
bool taken_inside_crossing_fork(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                                const TreeOpWithId& crossing, vorn::ID inner,
                                const vorn::TreeOp& inner_made, std::span<const TreeOpWithId> taken,
                                bool whole_text, bool starts_whole) {
    const vorn::TreeID parent = *inner_made.parent;
    if (!crossing.op.parent) return false;
    const vorn::TreeID take = *crossing.op.parent;
    const auto ops = doc.tree_ops_of_change(crossing.id);
    std::optional<vorn::TreeID> alt;
    bool took_before = false;
    bool put_before = false;
    // A writer's next edit may wrap the take it forked, in one change with the fork: then the
    // node was moved before, and the wrap is no fork across. A redo in the change that forked
    // and undid finds the node where the undo put it back, among the nodes it was forked from.
    bool moved_before = false;
    bool cut_before = false;
    bool cut_after = false;
    std::optional<vorn::FractionalIndex> alt_key;
    std::vector<vorn::TreeID> moved;
    for (const auto& [id, op] : ops) {
        if (op.kind == vorn::TreeOp::Kind::Create && op.target == take) alt = op.parent;
        if (alt && op.target == *alt && op.parent == parent) alt_key = op.position;
        if (op.parent == take && id.counter < crossing.id.counter) put_before = true;
        if (op.kind == vorn::TreeOp::Kind::Create && op.parent == take &&
            id.counter < crossing.id.counter)
            cut_before = true;
        if (op.kind == vorn::TreeOp::Kind::Create && op.parent == take &&
            id.counter > crossing.id.counter)
            cut_after = true;
        if (op.kind == vorn::TreeOp::Kind::Move && op.target == crossing.op.target &&
            id.counter < crossing.id.counter)
            moved_before = op.parent != parent;
        if (op.kind != vorn::TreeOp::Kind::Move || op.parent != take) continue;
        if (id.counter < crossing.id.counter) took_before = true;
        moved.push_back(op.target);
    }
    // Nodes the crossing fork never saw, as the line of an Enter that crossed it, lie inside
    // either stretch: only those it saw tell which fork took more.
    const auto seen = std::ranges::count_if(taken, [&](const TreeOpWithId& into) {
        return change_saw(doc, crossing.id, into.op.target.id());
    });
    const bool starts_alike = starts_whole && !put_before && !moved_before &&
                              std::cmp_greater(moved.size(), seen) &&
                              crossing.op.target == taken.front().op.target;
    // Both forks began their takes with a head cut off the first text, and the crossing one cut
    // nearer its start, as its choice point's key tells: this fork's head, which that take cannot
    // hold apart, follows the crossing one's there, and so does what else this fork took, up to
    // its last text, though the crossing fork cut only a head off that text. A crossing fork that
    // took its last text whole took all this fork did, and an undo of this fork that saw the
    // nesting would put what it took back outside that take. A text the crossing fork took whole
    // before the first one this fork took too lies between the two heads where that fork saw
    // it, and this fork, unaware, took it elsewhere or not at all: the two do not nest.
    const bool cut_first = cut_before && cut_after && !took_before && !starts_whole && alt_key &&
                           inner_made.position && *alt_key < *inner_made.position;
    if (cut_first) took_before = true;
    // The op that made the crossing fork's choice point, which names the fork's moves.
    std::optional<vorn::ID> crossing_fork;
    for (const auto& [id, op] : ops) {
        if (cut_first && op.kind == vorn::TreeOp::Kind::Create && op.target == *alt)
            crossing_fork = id;
    }
    if (!alt || (!took_before && !starts_alike) ||
        (!whole_text && !starts_alike && cut_unseen_by(doc, nodes, taken, inner, crossing_fork)))
        return false;
    const bool alt_made_in_parent = std::ranges::any_of(ops, [&](const auto& entry) {
        const vorn::TreeOp& op = entry.second;
        return op.kind == vorn::TreeOp::Kind::Create && op.target == *alt && op.parent == parent;
    });
    const auto head_cut_by_crossing = [&](const TreeOpWithId& into) {
        return crossing_fork && &into == &taken.back() &&
               noted_in(nodes, into.op.target,
                        [&](vorn::ID move) { return move == crossing_fork; });
    };
    return alt_made_in_parent && std::ranges::all_of(taken, [&](const TreeOpWithId& into) {
               return std::ranges::find(moved, into.op.target) != moved.end() ||
                      !change_saw(doc, crossing.id, into.op.target.id()) ||
                      head_cut_by_crossing(into);
           });
}

// A fork across that took whole nodes, or a fork of a whole text, all of which a crossing fork
// across took too, after something before them: the stretch lies inside the other's, and the
// choice point goes into that fork's take where the first of the nodes lay, the nodes into this
// one's take, so the two nest as neither writer saw but both wanted. Whether the rule holds; `moved` tells whether
// anything moved.
Result<bool> nest_inside_crossing_fork(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                                       vorn::TreeID alt, vorn::ID fork,
                                       const vorn::VersionVector& from,
                                       const vorn::VersionVector& unaware, bool& moved) {
    std::optional<TreeOpWithId> made;
    std::optional<vorn::TreeID> take;
    std::vector<TreeOpWithId> taken;
    // Whether the take begins with a node taken whole, or with the copy of a cut tail.
    std::optional<vorn::TreeOp::Kind> first_into_take;
    for (const auto& [id, op] : doc.tree_ops_of_change(fork)) {
        if (id.counter < fork.counter) continue;
        if (!made) {
            if (op.kind == vorn::TreeOp::Kind::Create && op.target == alt) made = TreeOpWithId{id, op};
            continue;
        }
        if (!take) {
            // A fork of a whole text moves the text straight into its choice point, which then
            // stands for its take.
            const bool whole_text = op.kind == vorn::TreeOp::Kind::Move && op.parent == alt;
            if (!whole_text && (op.kind != vorn::TreeOp::Kind::Create || op.parent != alt))
                return false;
            take = whole_text ? alt : op.target;
            if (!whole_text) continue;
        }
        // A fork that cut a tail first puts its choice point after the tail's text.
        if (op.kind == vorn::TreeOp::Kind::Move && op.target == alt) made = TreeOpWithId{id, op};
        if (op.parent == *take && !first_into_take) first_into_take = op.kind;
        if (op.kind == vorn::TreeOp::Kind::Move && op.parent == *take && op.position)
            taken.push_back(TreeOpWithId{id, op});
    }
    if (!made || !made->op.parent || taken.empty() || nodes.last_move_of(alt) != made->id)
        return false;
    const vorn::TreeID first = taken.front().op.target;
    const auto deleted = nodes.is_node_deleted(first);
    const auto last = nodes.last_move_of(first);
    if (!deleted || *deleted || !last) return false;
    std::optional<TreeOpWithId> outer;
    if (nodes.parent_of(first) == vorn::TreeParent::node(*take)) {
        outer = last_crossing_move(doc, fork, first, from, unaware);
    } else if (!change_saw(doc, *last, fork) && !change_saw(doc, fork, *last)) {
        for (const auto& [id, op] : doc.tree_ops_of_change(*last)) {
            if (id == *last) outer = TreeOpWithId{id, op};
        }
    }
    if (!outer || !outer->op.position || !outer->op.parent || outer->op.parent == made->op.parent ||
        !taken_inside_crossing_fork(doc, nodes, *outer, fork, made->op, taken, *take == alt,
                                    first_into_take == vorn::TreeOp::Kind::Move))
        return false;
    // The rest of the inner fork's last text, which its writer left right after the choice
    // point, goes along when the crossing fork never saw that text to leave it out. The
    // crossing fork's own choice point may have come between.
    const auto alt_at = nodes.index_among_siblings(alt);
    const auto alt_parent = nodes.parent_of(alt);
    size_t next = alt_at ? *alt_at + 1 : 0;
    auto rest = alt_at && alt_parent ? nodes.child_at(*alt_parent, next) : std::nullopt;
    while (rest && in_one_change(doc, rest->id(), outer->id))
        rest = nodes.child_at(*alt_parent, ++next);
    const bool rest_goes = rest && !change_saw(doc, outer->id, rest->id()) &&
                           noted_in(nodes, *rest, [&](vorn::ID move) { return move == fork; });
    if (TRY(nodes.move_at_position(alt, vorn::TreeParent::node(*outer->op.parent),
                                   *outer->op.position)))
        moved = true;
    if (rest_goes && nodes.parent_of(*rest) != nodes.parent_of(alt)) {
        TRY(nodes.move_after(*rest, alt));
        if (const auto at = nodes.index_among_siblings(*rest))
            TRY(respace_siblings(nodes, fork.peer, vorn::TreeParent::node(*outer->op.parent), *at,
                                 1));
        moved = true;
    }
    const vorn::TreeParent outer_take = vorn::TreeParent::node(*outer->op.parent);
    const bool starts_alike = std::ranges::none_of(
        doc.tree_ops_of_change(outer->id), [&](const auto& entry) {
            return entry.first.counter < outer->id.counter && entry.second.parent == outer->op.parent;
        });
    for (const TreeOpWithId& into : taken) {
        if (nodes.parent_of(into.op.target) == vorn::TreeParent::node(*take)) continue;
        // Of two forks from one node, the outer one took back only what it holds; what a third
        // writer's fork took stays there.
        if (starts_alike && nodes.parent_of(into.op.target) != outer_take) continue;
        if (TRY(nodes.move_at_position(into.op.target, vorn::TreeParent::node(*take),
                                       *into.op.position)))
            moved = true;
    }
    return true;
}

// Whether `crossing` moved the node into a choice point made by the tree op just before it: a
// rival fork of the same whole text, which the tree let keep the node.
bool forked_by_rival(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                     const TreeOpWithId& crossing) {
    const auto into = crossing.op.parent;
    if (!into || crossing.op.kind != vorn::TreeOp::Kind::Move) return false;
    const auto meta = nodes.meta_map(*into);
    if (!meta || read_string_attribute(*meta, "kind") != "alt") return false;
    std::optional<vorn::TreeOp> before;
    for (const auto& [id, op] : doc.tree_ops_of_change(crossing.id)) {
        if (id == crossing.id) break;
        before = op;
    }
    return before && before->kind == vorn::TreeOp::Kind::Create && before->target == *into;
}

// Two writers forked one whole text at once and the rival's choice point kept it: this one's
// other takes join the rival's, at the keys they had, and its empty choice point goes, so that
// the text shows once and every take stays. Every peer writes the same keys. Whether anything
// changed.
Result<bool> join_rival_fork(const vorn::TreeHandler& nodes, vorn::TreeID alt, vorn::TreeID rival) {
    if (alt == rival || TRY(nodes.is_node_deleted(rival))) return false;
    for (const vorn::TreeID take :
         nodes.children(vorn::TreeParent::node(alt)).value_or(std::vector<vorn::TreeID>{})) {
        const auto position = nodes.get_position(take);
        if (!position) continue;
        TRY(nodes.move_at_position(take, vorn::TreeParent::node(rival), *position));
    }
    TRY(nodes.delete_node(alt));
    return true;
}

// A repair nested this choice point inside another fork's take, and a drop of that take by a
// writer who had not seen the nesting, an undo of that fork, took the choice point along: it was
// never that fork's, so it goes back where its own fork left it, at the key that fork's op named,
// so every peer writes the same place. Whether it moved.
Result<bool> leave_take_dropped_unaware(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                                        vorn::TreeID alt, vorn::ID fork) {
    std::optional<vorn::TreeOp> left;
    std::optional<vorn::ID> left_by;
    for (const auto& [id, op] : doc.tree_ops_of_change(fork)) {
        if (id.counter < fork.counter || op.target != alt) continue;
        if (op.kind == vorn::TreeOp::Kind::Delete) return false;
        left = op;
        left_by = id;
    }
    if (!left || !left->parent || !left->position) return false;
    const auto parent = nodes.parent_of(alt);
    const std::optional<vorn::TreeID> holder = parent ? parent->as_node() : std::nullopt;
    const auto nested = nodes.last_move_of(alt);
    if (!holder || !nested || *nested == *left_by || *holder == *left->parent) return false;
    std::optional<vorn::ID> dropped;
    for (std::optional<vorn::TreeID> up = holder; up && !dropped;) {
        dropped = nodes.deletion_of(*up);
        const auto above = nodes.parent_of(*up);
        up = above ? above->as_node() : std::nullopt;
    }
    if (!dropped || change_saw(doc, *dropped, *nested)) return false;
    const auto gone = nodes.is_node_deleted(*left->parent);
    if (!gone || *gone) return false;
    bool moved = TRY(nodes.move_at_position(alt, vorn::TreeParent::node(*left->parent), *left->position));
    // The drop put back where they were what the fork had taken into its take, unaware of it.
    vorn::HashSet<vorn::TreeID> made;
    for (const auto& [id, op] : doc.tree_ops_of_change(fork)) {
        if (id.counter < fork.counter) continue;
        if (op.kind == vorn::TreeOp::Kind::Create) made.insert(op.target);
        if (op.kind != vorn::TreeOp::Kind::Move || !op.parent || !op.position || !made.contains(*op.parent))
            continue;
        const auto deleted = nodes.is_node_deleted(op.target);
        const auto last = nodes.last_move_of(op.target);
        if (!deleted || *deleted || !last || *last == id || change_saw(doc, *last, fork)) continue;
        if (TRY(nodes.move_at_position(op.target, vorn::TreeParent::node(*op.parent), *op.position)))
            moved = true;
    }
    return moved;
}

}  // namespace

Result<bool> Peer::follow_nodes_forked_whole() {
    const vorn::TreeHandler nodes = tree();
    bool moved = false;
    const Result<void> visited = visit_forks_with_unseen_changes(
        forked_nodes_checked_,
        [&](vorn::TreeID alt, vorn::ID fork, const vorn::VersionVector& from,
            const vorn::VersionVector& unaware) -> Result<void> {
            if (TRY(nest_inside_crossing_fork(doc_, nodes, alt, fork, from, unaware, moved)))
                return {};
            if (TRY(leave_take_dropped_unaware(doc_, nodes, alt, fork))) {
                moved = true;
                return {};
            }
            // Such a fork makes its choice point, then moves the text into it, or makes a take
            // there and moves its first node into that.
            std::optional<TreeOpWithId> made, took;
            std::optional<vorn::TreeID> take;
            for (const auto& [id, op] : doc_.tree_ops_of_change(fork)) {
                if (id.counter < fork.counter) continue;
                if (!made) {
                    if (op.kind == vorn::TreeOp::Kind::Create && op.target == alt)
                        made = TreeOpWithId{id, op};
                    continue;
                }
                const bool into_choice = op.parent == (take ? *take : alt);
                if (!take && op.kind == vorn::TreeOp::Kind::Create && into_choice) {
                    take = op.target;
                    continue;
                }
                if (op.kind == vorn::TreeOp::Kind::Move && into_choice && op.position)
                    took = TreeOpWithId{id, op};
                break;
            }
            if (!took || !made->op.parent) return {};
            const vorn::TreeID node = took->op.target;
            const auto dropped = nodes.is_node_deleted(alt);
            if (dropped && *dropped) {
                if (TRY(follow_past_dropped_choice(doc_, nodes, made->op, *took, fork, from, unaware)))
                    moved = true;
                return {};
            }
            const auto deleted = nodes.is_node_deleted(node);
            if (!deleted || *deleted) return {};
            const auto last = nodes.last_move_of(node);
            if (!last) return {};
            // Wherever the choice point went since, a rival fork kept the text.
            if (!take && *last != took->id && !change_saw(doc_, *last, took->id) &&
                !change_saw(doc_, took->id, *last)) {
                for (const auto& [id, op] : doc_.tree_ops_of_change(*last)) {
                    const TreeOpWithId rival{id, op};
                    if (id != *last || !forked_by_rival(doc_, nodes, rival)) continue;
                    if (TRY(join_rival_fork(nodes, alt, *op.parent))) moved = true;
                    return {};
                }
            }
            // A choice point moved since it was made lies where its writer wants it.
            if (nodes.last_move_of(alt) != made->id) return {};
            // A word fork puts back a node the crossing move won; a take got it back already,
            // or gave it up to a rule of its own.
            const bool in_choice =
                take ? nodes.parent_of(node) == vorn::TreeParent::node(*take) : *last == took->id;
            std::optional<TreeOpWithId> crossing;
            if (in_choice) {
                crossing = last_crossing_move(doc_, fork, node, from, unaware);
            } else if (!take && !change_saw(doc_, *last, took->id) &&
                       !change_saw(doc_, took->id, *last)) {
                for (const auto& [id, op] : doc_.tree_ops_of_change(*last)) {
                    if (id == *last) crossing = TreeOpWithId{id, op};
                }
            }
            if (!crossing || crossing->op.parent != made->op.parent || !crossing->op.position)
                return {};
            if (TRY(nodes.move_at_position(alt, vorn::TreeParent::node(*made->op.parent),
                                           *crossing->op.position)))
                moved = true;
            if (!in_choice &&
                TRY(nodes.move_at_position(node, vorn::TreeParent::node(alt), *took->op.position)))
                moved = true;
            return {};
        });
    if (!visited) return std::unexpected(visited.error());
    return moved;
}

}  // namespace penloft::core
