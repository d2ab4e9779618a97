// Nodes a structure edit made beside the text it cut follow the text on the other side of the
// cut: a crossing edit may have carried that text into a take elsewhere, or moved the whole
// text node, while the nodes stayed where the text was. Every peer computes the same place from
// the notes, so the text keeps its own order whoever moved first and whatever the peer ids.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <numeric>
#include <span>
#include <string_view>

#include "penloft/core/model/attributes.h"
#include "penloft/core/model/block_nodes.h"
#include "penloft/core/model/change_tree_ops.h"
#include "penloft/core/model/earlier_keys.h"
#include "penloft/core/model/peer.h"
#include "penloft/core/model/respace.h"
#include "vorn/doc/container_access.h"

namespace penloft::core {

namespace {

// Runs past_other_runs reads the texts of, a bound against notes that name each other.
constexpr size_t most_runs_passed = 64;

// A structure edit's cut out of the source, as its note tells it.
struct CutMove {
    vorn::ID move;
    MoveNote note;
    // The note's taken characters, sorted.
    std::vector<vorn::ID> taken_sorted;
    // A redo's cut: the structure edit whose cut it takes again, and what that took, which the
    // characters the redo took stand for one for one: a rival unaware of the undo took those.
    std::optional<vorn::ID> redoes = std::nullopt;
    std::vector<vorn::ID> taken_first = {};
};

Taking taking(const CutMove& m) { return {m.move, m.taken_sorted, m.note.cut_tail}; }
// As the rule of which copies stay reads a move: a redo's as what an undo or a redo moved.
Taking as_noted(const CutMove& m) {
    return {m.move, m.taken_sorted, m.redoes ? std::nullopt : m.note.cut_tail};
}

// The move noted under `key`, its taken characters sorted; none for another entry or a note
// that took or copied nothing.
std::optional<CutMove> noted_cut(std::string_view key, const vorn::VornValue& entry) {
    const auto move = move_of_key(key);
    if (!move || entry.kind() != vorn::VornValue::Kind::String) return std::nullopt;
    auto note = read_move_value(entry.as_string());
    if (!note || note->taken.empty() || note->copies.empty()) return std::nullopt;
    std::vector<vorn::ID> sorted = note->taken;
    std::ranges::sort(sorted);
    return CutMove{*move, std::move(*note), std::move(sorted)};
}

std::vector<CutMove> structure_moves(const vorn::VornValue& meta) {
    std::vector<CutMove> moves;
    if (meta.kind() != vorn::VornValue::Kind::Map) return moves;
    for (const auto& [key, entry] : meta.as_map()) {
        auto cut = noted_cut(key, entry);
        if (cut && cut->note.cut_tail) moves.push_back(std::move(*cut));
    }
    return moves;
}

bool made_by(vorn::ID op, const CutMove& m) {
    return op.peer == m.move.peer && op.counter >= m.move.counter && op.counter < m.note.end;
}
bool made_by(vorn::TreeID node, const CutMove& m) {
    return made_by(node.id(), m);
}

// The nodes the move made in `parent`, in their order there.
std::vector<vorn::TreeID> made_in(const vorn::TreeHandler& nodes, const vorn::TreeParent& parent,
                                  const CutMove& m) {
    return nodes.children_created_by(parent, m.move.peer, {m.move.counter, m.note.end});
}

// Whether every copy the cut's note names, per node, is one the redo's note names there too.
bool copies_among(const MoveNote& cut, const MoveNote& redo) {
    return std::ranges::all_of(cut.copies, [&](const auto& piece) {
        return std::ranges::any_of(redo.copies, [&](const auto& redone) {
            return redone.first == piece.first &&
                   std::ranges::all_of(piece.second, [&](vorn::ID copy) {
                       return std::ranges::find(redone.second, copy) != redone.second.end();
                   });
        });
    });
}

// A redo's move out of the source that took again the tail or the forked head a structure edit
// there had cut, which an undo gave back: the redo's own notes, of the cut's kind, whose copies
// the structure edit's note names once the redo put it back; among more, when the redo took
// again what others typed into the cut's stretch, which the undo gave back beside it. Its nodes
// and the characters it took are the redo's.
std::vector<CutMove> redone_cuts(const vorn::VornValue& meta, std::span<const CutMove> cuts) {
    std::vector<CutMove> redone;
    if (meta.kind() != vorn::VornValue::Kind::Map) return redone;
    for (const auto& [key, entry] : meta.as_map()) {
        auto redo = noted_cut(key, entry);
        if (!redo || redo->note.cut_tail) continue;
        const auto retaken = std::ranges::find_if(
            cuts, [&](const CutMove& cut) { return copies_among(cut.note, redo->note); });
        if (retaken == cuts.end()) continue;
        redo->note.cut_tail = retaken->note.cut_tail;
        redo->redoes = retaken->move;
        redo->taken_first = retaken->note.taken;
        redone.push_back(std::move(*redo));
    }
    return redone;
}

// Whether the move made `node` and everything under it.
bool made_whole(const vorn::TreeHandler& nodes, vorn::TreeID node, const CutMove& m) {
    if (!made_by(node, m)) return false;
    return std::ranges::all_of(
        nodes.children(vorn::TreeParent::node(node)).value_or(std::vector<vorn::TreeID>{}),
        [&](vorn::TreeID child) { return made_whole(nodes, child, m); });
}

// The tree op `op` of the change holding it.
std::optional<vorn::TreeOp> tree_op_at(const vorn::VornDoc& doc, vorn::ID op) {
    for (auto& [id, tree_op] : doc.tree_ops_of_change(op)) {
        if (id == op) return std::move(tree_op);
    }
    return std::nullopt;
}

// Whether the node, moved since it was made, lies where its making put it again: under the same
// parent, on the same side of each sibling as the key it was made with. So an undo of a later
// step that had carried it elsewhere puts it back, under a key of its own. A sibling made with
// that very key (a rival's node made at the same place) tells nothing.
bool back_as_made(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes, vorn::TreeID node) {
    const auto made = tree_op_at(doc, node.id());
    const auto parent = nodes.parent_of(node);
    const auto key = nodes.get_position(node);
    if (!made || made->kind != vorn::TreeOp::Kind::Create || !made->position || !parent ||
        parent->as_node() != made->parent || !key)
        return false;
    return std::ranges::all_of(
        nodes.children(*parent).value_or(std::vector<vorn::TreeID>{}), [&](vorn::TreeID sibling) {
            const auto at = nodes.get_position(sibling);
            return sibling == node ||
                   (at && (*at == *made->position || (*at < *made->position) == (*at < *key)));
        });
}

// Whether the move made `node` whole and nothing moved it since, or only away and back.
bool lies_as_made(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes, vorn::TreeID node,
                  const CutMove& m) {
    const auto last = nodes.last_move_of(node);
    return made_whole(nodes, node, m) && last &&
           (made_by(*last, m) || back_as_made(doc, nodes, node));
}

bool is_kind(const vorn::TreeHandler& nodes, vorn::TreeID node, std::string_view kind) {
    const auto meta = nodes.meta_map(node);
    return meta && read_string_attribute(*meta, "kind") == kind;
}
bool is_seq(const vorn::TreeHandler& nodes, vorn::TreeID node) {
    return is_kind(nodes, node, "seq");
}

// A fork across siblings took whole nodes into its take, which a rival that took them too may
// hold: its choice point still goes where the text it cut goes.
bool fork_lies_as_made(const vorn::TreeHandler& nodes, vorn::TreeID node, const CutMove& m) {
    const auto last = nodes.last_move_of(node);
    return made_by(node, m) && last && made_by(*last, m) && is_kind(nodes, node, "alt");
}

// Adds to `run` what later structure edits cut beside its texts, and beside those in turn, as
// they left it in `parent`, in the order of the siblings: they go where the run goes. With
// `forks_across`, for a run following its source where a crossing edit carried it, a fork
// across's choice point too, though its take holds nodes it did not make.
void add_runs_cut_from(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                       const vorn::TreeParent& parent, std::vector<vorn::TreeID>& run,
                       bool forks_across = false) {
    const size_t made = run.size();
    for (size_t i = 0; i < run.size(); ++i) {
        const auto meta = nodes.meta_map(run[i]);
        if (!meta) continue;
        for (const CutMove& later : structure_moves(meta->get_value())) {
            for (const vorn::TreeID child : made_in(nodes, parent, later)) {
                if ((lies_as_made(doc, nodes, child, later) ||
                     (forks_across && fork_lies_as_made(nodes, child, later))) &&
                    std::ranges::find(run, child) == run.end())
                    run.push_back(child);
            }
        }
    }
    if (run.size() == made) return;
    std::ranges::sort(run, {}, [&](vorn::TreeID node) {
        return nodes.index_among_siblings(node).value_or(SIZE_MAX);
    });
}

// The node the move made that holds its first copy, in the seq it cut in: past what later
// edits made in between, as a fork of a take the move made wraps that take.
vorn::TreeID top_of_run(const vorn::TreeHandler& nodes, vorn::TreeID first, const CutMove& m) {
    vorn::TreeID top = first;
    for (auto parent = nodes.parent_of(first); parent && parent->as_node();) {
        const vorn::TreeID up = *parent->as_node();
        if (made_by(up, m)) top = up;
        parent = nodes.parent_of(up);
    }
    return top;
}

// The last of the siblings right after `source` that other moves out of it cut nearer its start
// (`cut_earlier`), or the source: those runs stay before a run cut further on, and so do the
// runs later cuts made out of their texts, such as a fork in an Enter's line.
vorn::TreeID past_other_runs(const vorn::TreeHandler& nodes, vorn::TreeID source,
                             std::span<const CutMove> moves, const CutMove& m,
                             const std::function<bool(const CutMove&)>& cut_earlier) {
    const auto parent = nodes.parent_of(source);
    auto at = nodes.index_among_siblings(source);
    if (!parent || !at) return source;
    std::vector<CutMove> passed;
    for (const CutMove& other : moves) {
        if (other.move != m.move && cut_earlier(other)) passed.push_back(other);
    }
    for (size_t i = 0; i < passed.size() && i < most_runs_passed; ++i) {
        for (const vorn::TreeID made : made_in(nodes, *parent, passed[i])) {
            const auto meta = nodes.meta_map(made);
            if (!meta) continue;
            for (CutMove& later : structure_moves(meta->get_value())) {
                if (later.move != m.move) passed.push_back(std::move(later));
            }
        }
    }
    vorn::TreeID last = source;
    for (;;) {
        const auto next = nodes.child_at(*parent, ++*at);
        if (!next || std::ranges::none_of(
                         passed, [&](const CutMove& other) { return made_by(*next, other); }))
            break;
        last = *next;
    }
    return last;
}

// Whether m moved into the take's seq that holds `copy` a node that a writer unaware of m
// deleted or moved away since: whichever of the two crossing ops wins, m took it. One that m's
// own writer, or another who saw m, took out of the take since is no loss of m's.
bool lost_a_taken_node(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes, vorn::TreeID copy,
                       const CutMove& m) {
    const auto parent = nodes.parent_of(copy);
    const auto seq = parent ? parent->as_node() : std::nullopt;
    if (!seq) return false;
    return std::ranges::any_of(doc.tree_ops_of_change(m.move), [&](const auto& item) {
        const auto& [id, op] = item;
        if (!made_by(id, m) || op.kind != vorn::TreeOp::Kind::Move || op.parent != *seq ||
            made_by(op.target, m) || nodes.parent_of(op.target) == parent)
            return false;
        const auto taken_out = nodes.deletion_of(op.target).or_else(
            [&] { return nodes.last_move_of(op.target); });
        return !taken_out || !change_saw(doc, *taken_out, m.move);
    });
}

// Whether the take's seq that holds m's `copy` holds, before it, a node m took whole, or one
// m took is lost to a crossing writer.
bool takes_whole_before(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes, vorn::TreeID copy,
                        const CutMove& m) {
    const auto parent = nodes.parent_of(copy);
    const auto seq = parent ? parent->as_node() : std::nullopt;
    if (!seq || !is_seq(nodes, *seq)) return false;
    for (const vorn::TreeID sibling : nodes.children(*parent).value_or(std::vector<vorn::TreeID>{})) {
        if (sibling == copy) break;
        if (!made_by(sibling, m)) return true;
    }
    return lost_a_taken_node(doc, nodes, copy, m);
}

// Whether m's head copy ends its take's seq with a text right before it, so no break makes it a
// paragraph of its own there: it reads as one with what the fork took before it.
bool head_joined_in_take(const vorn::TreeHandler& nodes, vorn::TreeID copy) {
    const auto parent = nodes.parent_of(copy);
    const auto at = nodes.index_among_siblings(copy);
    if (!parent || !at || *at == 0 || *at + 1 != nodes.children_num(*parent).value_or(0)) return false;
    const auto before = nodes.child_at(*parent, *at - 1);
    return before && is_kind(nodes, *before, "text");
}

// Whether `node` is the sibling right after `before` in a take, as a fork across around both
// leaves them.
bool follows_in_take(const vorn::TreeHandler& nodes, vorn::TreeID node, vorn::TreeID before) {
    const auto at = nodes.index_among_siblings(node);
    const auto before_at = nodes.index_among_siblings(before);
    return at && before_at && nodes.parent_of(node) == nodes.parent_of(before) &&
           *at == *before_at + 1 && hangs_in_take(nodes, node);
}

// Whether the source, whose head m's fork across cut into the take holding `copy`, lies right
// before that take's choice point `alt`, and the take opens on a text: the rest of the source's
// paragraph would run into the take's first paragraph, though its writer saw it go on from the
// head's copy at the take's end.
bool runs_into_take_before(const vorn::TreeHandler& nodes, vorn::TreeID source, vorn::TreeID alt,
                           vorn::TreeID copy) {
    const auto source_at = nodes.index_among_siblings(source);
    const auto alt_at = nodes.index_among_siblings(alt);
    const auto take = nodes.parent_of(copy);
    const auto opening = take ? nodes.child_at(*take, 0) : std::nullopt;
    return source_at && alt_at && *source_at + 1 == *alt_at && opening && *opening != copy &&
           is_kind(nodes, *opening, "text");
}

// Whether the crossing edit, from its first op `crossing` on, moved the node whole, unaware of
// m: it took the node from between m's cuts too.
bool moved_whole_by(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes, vorn::TreeID node,
                    vorn::ID crossing, const CutMove& m) {
    const auto last = nodes.last_move_of(node);
    if (!last || last->peer != crossing.peer || last->counter < crossing.counter) return false;
    if (node.peer == crossing.peer && node.counter >= crossing.counter) return false;
    const auto move_saw = doc.frontiers_to_vv(vorn::Frontiers(m.move));
    const auto last_saw = doc.frontiers_to_vv(vorn::Frontiers(*last));
    return move_saw && last_saw && !move_saw->includes_id(*last) && !last_saw->includes_id(m.move);
}

// The first node m made in the seq it cut in, when the crossing edit, from its first op on,
// deleted that seq as it carried the source out of it, as an undo of a fork across does with
// the take: the run, which that edit never saw, goes with the source.
std::optional<vorn::TreeID> run_in_seq_dropped_by(const vorn::VornDoc& doc,
                                                  const vorn::TreeHandler& nodes,
                                                  const CutMove& m, vorn::ID crossing) {
    for (const auto& [id, op] : doc.tree_ops_of_change(m.move)) {
        if (!made_by(id, m) || op.kind != vorn::TreeOp::Kind::Create || !op.parent) continue;
        const auto deletion = nodes.deletion_of(*op.parent);
        const auto change = deletion ? doc.change_at(*deletion) : std::nullopt;
        if (!change || change->id != crossing) continue;
        const auto run = made_in(nodes, vorn::TreeParent::node(*op.parent), m);
        if (!run.empty()) return run.front();
    }
    return std::nullopt;
}

bool holds_note_of(const vorn::TreeHandler& nodes, vorn::TreeID node, vorn::ID move) {
    const auto meta = nodes.meta_map(node);
    return meta && meta->current_value(move_key(move)).has_value();
}

// How many of the take's children the fork put there: a choice point another writer forked,
// unaware of the fork, in a text the take holds came in beside that text by a repair, and the
// other take holds no copy of it; nor of one forked there since by a writer who saw the fork.
// A node the fork took whole that a writer who saw the fork took out again, as a join deletes
// a break, still counts: the take lacks it by that writer's will, not to the crossing edit.
size_t held_of_fork(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                    const vorn::TreeParent& take, const CutMove& m) {
    const auto came_in = [&](vorn::TreeID node) {
        return !made_by(node, m) && is_kind(nodes, node, "alt") &&
               !change_saw(doc, m.move, node.id());
    };
    const auto children = nodes.children(take).value_or(std::vector<vorn::TreeID>{});
    const auto seq = take.as_node();
    const auto taken_out_aware =
        std::ranges::count_if(doc.tree_ops_of_change(m.move), [&](const auto& item) {
            const vorn::TreeOp& op = item.second;
            if (!seq || op.kind != vorn::TreeOp::Kind::Move || op.parent != *seq ||
                made_by(op.target, m) || nodes.parent_of(op.target) == take)
                return false;
            const auto taken_out =
                nodes.deletion_of(op.target).or_else([&] { return nodes.last_move_of(op.target); });
            return taken_out && change_saw(doc, *taken_out, m.move);
        });
    return children.size() - static_cast<size_t>(std::ranges::count_if(children, came_in)) +
           static_cast<size_t>(taken_out_aware);
}

// The nodes a fork across took whole between its cuts, which a crossing fork across them took
// too and holds beside the choice point now, go into the choice point's take after the text it
// cut: both forks took them from between the same cuts, and the inner take is where they lay.
Result<void> take_back_shared_nodes(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                                    vorn::TreeID alt, const CutMove& m, vorn::ID crossing) {
    const auto parent = nodes.parent_of(alt);
    const auto at = nodes.index_among_siblings(alt);
    const auto take = nodes.child_at(vorn::TreeParent::node(alt), 0);
    if (!parent || !at || !take) return {};
    const auto shared = [&](vorn::TreeID node) {
        return moved_whole_by(doc, nodes, node, crossing, m) && !holds_note_of(nodes, node, m.move);
    };
    std::vector<vorn::TreeID> taken;
    for (size_t i = *at; i > 0; --i) {
        const auto before = nodes.child_at(*parent, i - 1);
        if (!before || !shared(*before)) break;
        taken.insert(taken.begin(), *before);
    }
    for (size_t i = *at + 1;; ++i) {
        const auto after = nodes.child_at(*parent, i);
        if (!after || !shared(*after)) break;
        taken.push_back(*after);
    }
    // The other take, copied from this one as the fork made it, tells how many it lacks: when
    // the nodes beside it are more or fewer, which of them it took is not known, and all stay.
    const vorn::TreeParent in_take = vorn::TreeParent::node(*take);
    const auto copy = nodes.child_at(vorn::TreeParent::node(alt), 1);
    const size_t held = held_of_fork(doc, nodes, in_take, m);
    const size_t made = copy ? nodes.children_num(vorn::TreeParent::node(*copy)).value_or(0) : 0;
    if (taken.empty() || held + taken.size() != made) return {};
    const auto first = nodes.child_at(in_take, 0);
    size_t start = first && made_by(*first, m) ? 1 : 0;
    // Beside a head's choice point, put before its source, they lay before the head: they go
    // right before its copy, past whatever else the take holds.
    const size_t count = nodes.children_num(in_take).value_or(0);
    const auto last = count > 0 ? nodes.child_at(in_take, count - 1) : std::nullopt;
    if (!*m.note.cut_tail && last && made_by(*last, m)) start = count - 1;
    for (size_t i = 0; i < taken.size(); ++i)
        TRY(nodes.move_to(taken[i], in_take, start + i));
    return respace_siblings(nodes, m.move.peer, in_take, start, taken.size());
}

// Whether the tail `earlier` cut the source before the tail `later`, two moves that did not
// see each other: where the first character each took stood in the source as both moves found
// it, before either took anything. Both characters are there then, unless one move's past
// deleted the other's: then where the two moves found the text in common, when both stand there.
// None when it cannot be told.
std::optional<bool> cut_before(const vorn::VornDoc& doc, vorn::TextPast& source,
                               const CutMove& earlier, const CutMove& later) {
    vorn::VersionVector both;
    std::vector<vorn::VersionVector> seen_by;
    for (const CutMove* m : {&earlier, &later}) {
        auto seen = doc.frontiers_to_vv(vorn::Frontiers(m->move));
        if (!seen) return std::nullopt;
        seen->set(m->move.peer, m->move.counter);
        both.extend_max(*seen);
        seen_by.push_back(std::move(*seen));
    }
    const auto order_at = [&](const vorn::VersionVector& version) -> std::optional<bool> {
        if (!source.move_to(doc, version)) return std::nullopt;
        const std::vector<vorn::ID> ids = source.ids();
        const auto first = std::ranges::find(ids, earlier.note.taken.front());
        const auto second = std::ranges::find(ids, later.note.taken.front());
        if (first == ids.end() || second == ids.end() || first == second) return std::nullopt;
        return first < second;
    };
    if (const auto order = order_at(both)) return order;
    // A move the other had not seen, which took that move's first character too, deleted it
    // there: where both moves found the text, it still stands, and characters keep their order
    // from one version to the next.
    vorn::VersionVector common;
    for (const auto& [peer, counter] : seen_by[0])
        common.set(peer, std::min(counter, seen_by[1].get_or_zero(peer)));
    return order_at(common);
}

// Of the characters `rival` took, the last that stood before the first one the tail `m` took,
// where both moves found the source; only while the rival took none of m's characters.
std::optional<vorn::ID> rivals_last_before_cut(const vorn::VornDoc& doc, vorn::TextPast& source,
                                               const CutMove& m, const CutMove& rival) {
    if (std::ranges::any_of(m.taken_sorted, [&](vorn::ID id) {
            return std::ranges::binary_search(rival.taken_sorted, id);
        }))
        return std::nullopt;
    vorn::VersionVector both;
    for (const CutMove* move : {&m, &rival}) {
        auto seen = doc.frontiers_to_vv(vorn::Frontiers(move->move));
        if (!seen) return std::nullopt;
        seen->set(move->move.peer, move->move.counter);
        both.extend_max(*seen);
    }
    if (!source.move_to(doc, both)) return std::nullopt;
    const std::vector<vorn::ID> ids = source.ids();
    const auto edge = std::ranges::find(ids, m.note.taken.front());
    if (edge == ids.end()) return std::nullopt;
    for (auto at = edge; at != ids.begin();) {
        --at;
        if (std::ranges::binary_search(rival.taken_sorted, *at)) return *at;
    }
    return std::nullopt;
}

// A tail cut from a text, and what its move saw.
struct Tail {
    const CutMove* move;
    vorn::VersionVector seen;
};

std::vector<Tail> tails_among(const vorn::VornDoc& doc, std::span<const CutMove> moves) {
    std::vector<Tail> tails;
    for (const CutMove& m : moves) {
        if (!*m.note.cut_tail) continue;
        if (auto seen = doc.frontiers_to_vv(vorn::Frontiers(m.move))) tails.push_back({&m, std::move(*seen)});
    }
    return tails;
}

bool raced(const Tail& a, const Tail& b) {
    return a.move != b.move && !a.seen.includes_id(b.move->move) && !b.seen.includes_id(a.move->move);
}

bool any_raced(std::span<const Tail> tails) {
    for (size_t i = 0; i < tails.size(); ++i) {
        for (size_t j = i + 1; j < tails.size(); ++j) {
            if (raced(tails[i], tails[j])) return true;
        }
    }
    return false;
}

// Whether a rival took the first character the tail took, by its cut or its repairs, and
// keeps its copies against the tail's: the tail's run then shows nothing of where it cut.
bool edge_kept_by_rival(const vorn::VornDoc& doc, const vorn::VornValue& meta, const Tail& tail,
                        std::span<const Tail> tails) {
    const CutMove& m = *tail.move;
    const vorn::ID edge = m.note.taken.front();
    for (const Tail& other : tails) {
        if (!raced(tail, other)) continue;
        const CutMove& rival = *other.move;
        const bool took = std::ranges::find(rival.note.taken, edge) != rival.note.taken.end() ||
                          std::ranges::any_of(repaired_copies(meta, rival.move),
                                              [&](const NotedCopy& c) { return c.source == edge; });
        if (took && !copies_stay_against(doc, as_noted(m), as_noted(rival))) return true;
    }
    return false;
}

// The rival, cut at the very same place, whose copies of the tail's characters stay: what the
// tail's run holds is what its writer put before those characters, so it goes before the
// rival's run, a fork's choice point too. A fork's own run is left out: its choice point keeps
// the order its key gives it.
const CutMove* rival_cut_at_the_same_place(const vorn::VornDoc& doc, const Tail& tail,
                                           std::span<const Tail> tails) {
    const CutMove& m = *tail.move;
    for (const Tail& other : tails) {
        if (raced(tail, other) && other.move->note.taken.front() == m.note.taken.front() &&
            !copies_stay_against(doc, as_noted(m), as_noted(*other.move)))
            return other.move;
    }
    return nullptr;
}

// Whether all that the tail's texts hold is what it took after the characters `keeper` took and
// keeps: an Enter cut before words another writer forked at the same place, unaware, with what
// that writer never saw typed at their end. The tail's texts then go on after the keeper's run,
// and only its breaks stand before it, where the tail was cut.
bool holds_only_what_followed(const vorn::TreeHandler& nodes, std::span<const vorn::TreeID> run,
                              const CutMove& m, const CutMove& keeper) {
    const auto kept = [&](vorn::ID id) { return std::ranges::binary_search(keeper.taken_sorted, id); };
    const auto& taken = m.note.taken;
    const auto last_kept = std::find_if(taken.rbegin(), taken.rend(), kept);
    if (last_kept == taken.rend() || last_kept == taken.rbegin() ||
        !std::all_of(last_kept, taken.rend(), kept))
        return false;
    std::vector<vorn::ID> copies;
    for (const auto& piece : m.note.copies) copies.insert(copies.end(), piece.second.begin(), piece.second.end());
    std::ranges::sort(copies);
    bool any_text = false;
    for (const vorn::TreeID node : run) {
        const auto meta = nodes.meta_map(node);
        const auto text = meta ? text_container_of(*meta) : std::nullopt;
        if (!text) continue;
        any_text = true;
        for (const vorn::ID id : text->ids_in(0, text->len()))
            if (!std::ranges::binary_search(copies, id)) return false;
    }
    return any_text;
}

// Moves the tail's breaks before the keeper's run and its texts after it, keyed as the tail's
// writer would space them.
Result<void> part_run_around(const vorn::TreeHandler& nodes, const vorn::TreeParent& parent,
                             std::span<const vorn::TreeID> run,
                             std::span<const vorn::TreeID> keeper_run, vorn::PeerID peer) {
    const auto is_text = [&](vorn::TreeID node) {
        const auto meta = nodes.meta_map(node);
        return meta && text_container_of(*meta);
    };
    std::vector<vorn::TreeID> texts;
    std::vector<vorn::TreeID> breaks;
    for (const vorn::TreeID node : run) (is_text(node) ? texts : breaks).push_back(node);
    for (vorn::TreeID after = keeper_run.back(); const vorn::TreeID node : texts) {
        TRY(nodes.move_after(node, after));
        after = node;
    }
    for (const vorn::TreeID node : breaks) TRY(nodes.move_before(node, keeper_run.front()));
    for (const std::vector<vorn::TreeID>* group : {&breaks, &texts}) {
        if (group->empty()) continue;
        if (const auto start = nodes.index_among_siblings(group->front()))
            TRY(respace_siblings(nodes, peer, parent, *start, group->size()));
    }
    return {};
}

// Whether a writer who saw m moved the source since: m's run, which still lies where it was
// made, was left behind on purpose, so the order of the cuts says nothing of where it goes.
bool source_moved_away_from(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                            vorn::TreeID source, const CutMove& m) {
    const auto last = nodes.last_move_of(source);
    return last && !made_by(*last, m) && change_saw(doc, *last, m.move);
}

// Tails that writers cut from one text at once, each unaware of the others, lie beside it in
// the order of their cuts; a redo's taking again of a tail counts as a cut of its own. The keys
// of their runs order them only when both were cut from the same neighbours: a run cut after
// another of the same writer's took keys between the text and that one, which may come before a
// rival's cut earlier in the text.
// `pasts`: copies of the sources' texts to read their past on.
Result<bool> order_concurrent_tails(const vorn::VornDoc& doc, RepairCopies& pasts,
                                    const vorn::TreeHandler& nodes, vorn::TreeID source,
                                    std::span<const CutMove> moves) {
    const std::vector<Tail> tails = tails_among(doc, moves);
    if (!any_raced(tails)) return false;
    const auto meta = nodes.meta_map(source);
    const auto text = meta ? text_container_of(*meta) : std::nullopt;
    const auto parent = nodes.parent_of(source);
    if (!text || !parent) return false;
    const auto past = std::ranges::find(pasts, text->id(), &vorn::TextPast::text);
    if (past == pasts.end()) return false;
    const auto index_of = [&](vorn::TreeID node) {
        return nodes.index_among_siblings(node).value_or(0);
    };
    bool placed = false;
    for (const Tail& tail : tails) {
        const CutMove* m = tail.move;
        if (std::ranges::none_of(tails, [&](const Tail& other) { return raced(tail, other); }))
            continue;
        std::vector<vorn::TreeID> run = made_in(nodes, *parent, *m);
        // A fork across texts took whole nodes of other texts' too: its place is theirs as well.
        if (run.empty() ||
            !std::ranges::all_of(run, [&](vorn::TreeID node) { return lies_as_made(doc, nodes, node, *m); }) ||
            source_moved_away_from(doc, nodes, source, *m))
            continue;
        if (const CutMove* keeper = rival_cut_at_the_same_place(doc, tail, tails)) {
            const std::vector<vorn::TreeID> keeper_run = made_in(nodes, *parent, *keeper);
            const auto forks = [&](vorn::TreeID node) { return is_kind(nodes, node, "alt"); };
            if (!keeper_run.empty() && std::ranges::none_of(run, forks) &&
                holds_only_what_followed(nodes, run, *m, *keeper)) {
                TRY(part_run_around(nodes, *parent, run, keeper_run, m->move.peer));
                placed = true;
                continue;
            }
            if (keeper_run.empty() || index_of(run.front()) < index_of(keeper_run.front()) ||
                std::ranges::any_of(run, forks))
                continue;
            add_runs_cut_from(doc, nodes, *parent, run);
            const auto previous = nodes.child_at(*parent, index_of(keeper_run.front()) - 1);
            if (!previous) continue;
            for (vorn::TreeID after = *previous; const vorn::TreeID node : run) {
                TRY(nodes.move_after(node, after));
                after = node;
            }
            if (const auto start = nodes.index_among_siblings(run.front()))
                TRY(respace_siblings(nodes, m->move.peer, *parent, *start, run.size()));
            placed = true;
            continue;
        }
        if (edge_kept_by_rival(doc, meta->get_value(), tail, tails)) continue;
        add_runs_cut_from(doc, nodes, *parent, run);
        // Of the rivals cut before it whose runs lie after it, the one lying last.
        std::optional<vorn::TreeID> after;
        for (const Tail& other : tails) {
            if (!raced(tail, other)) continue;
            const CutMove* rival = other.move;
            std::vector<vorn::TreeID> rival_run = made_in(nodes, *parent, *rival);
            if (rival_run.empty() || index_of(rival_run.front()) < index_of(run.back())) continue;
            add_runs_cut_from(doc, nodes, *parent, rival_run);
            if (after && index_of(rival_run.back()) <= index_of(*after)) continue;
            if (cut_before(doc, *past, *rival, *m) != true) continue;
            after = rival_run.back();
        }
        if (!after) continue;
        vorn::TreeID previous = *after;
        for (const vorn::TreeID node : run) {
            TRY(nodes.move_after(node, previous));
            previous = node;
        }
        if (const auto start = nodes.index_among_siblings(run.front()))
            TRY(respace_siblings(nodes, m->move.peer, *parent, *start, run.size()));
        placed = true;
    }
    return placed;
}

// Whether an edit after the structure edit that cut the node off, noted on a text among its
// siblings or in the take of a choice point among them (a crossing fork across may have carried
// the text there), moved it: the node then lies where that move put it, not where its cut did.
bool moved_since_cut(const vorn::TreeHandler& nodes, vorn::TreeID node, vorn::ID last) {
    if (last == node.id()) return false;
    const auto parent = nodes.parent_of(node);
    if (!parent) return false;
    const auto children_of = [&](vorn::TreeID holder) {
        return nodes.children(vorn::TreeParent::node(holder)).value_or(std::vector<vorn::TreeID>{});
    };
    std::vector<vorn::TreeID> texts = nodes.children(*parent).value_or(std::vector<vorn::TreeID>{});
    const size_t siblings = texts.size();
    for (size_t i = 0; i < texts.size(); ++i) {
        const vorn::TreeID sibling = texts[i];
        if (i < siblings && is_kind(nodes, sibling, "alt")) {
            for (const vorn::TreeID take : children_of(sibling)) {
                if (!is_seq(nodes, take)) continue;
                const std::vector<vorn::TreeID> held = children_of(take);
                texts.insert(texts.end(), held.begin(), held.end());
            }
            continue;
        }
        const auto meta = nodes.meta_map(sibling);
        if (!meta) continue;
        for (const CutMove& cut : structure_moves(meta->get_value())) {
            if (made_by(node, cut)) return !made_by(last, cut);
        }
    }
    return false;
}

// Whether m saw the node made, or a later edit moved it since it was cut off, and its last move
// and m did not see each other: a node made meanwhile and left alone lies where its maker put it.
bool moved_across(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes, vorn::TreeID node,
                  const CutMove& m) {
    const auto last = nodes.last_move_of(node);
    if (!last || made_by(*last, m)) return false;
    const auto move_saw = doc.frontiers_to_vv(vorn::Frontiers(m.move));
    const auto last_saw = doc.frontiers_to_vv(vorn::Frontiers(*last));
    if (!move_saw || !last_saw || move_saw->includes_id(*last) || last_saw->includes_id(m.move))
        return false;
    return move_saw->includes_id(node.id()) || moved_since_cut(nodes, node, *last);
}

// Whether a writer unaware of m moved the rival's copy that holds what lay before m's tail cut
// above the source, which lies between it and the run: a fork's run goes after that copy, not
// the source.
bool moved_above_source(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                        vorn::TreeID source, vorn::TreeID anchor, size_t run_at, const CutMove& m) {
    const auto anchor_at = nodes.index_among_siblings(anchor);
    const auto source_at = nodes.index_among_siblings(source);
    return anchor_at && source_at && nodes.parent_of(source) == nodes.parent_of(anchor) &&
           *anchor_at < *source_at && *source_at < run_at && moved_across(doc, nodes, anchor, m);
}

// Whether a writer unaware of m moved the source away from a node between the run at `run_at`
// and its anchor that no cut of the source made and no crossing edit moved in: that node lay
// there before, and the run is not beside its text. When m saw that move of the source, only
// while an edit that crossed m moved the anchor since a cut made it: else both lie as m's writer
// saw them, and what lies between may be lines a writer who saw the run broke off the anchor.
bool left_behind_between(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                         vorn::TreeID source, const vorn::TreeParent& parent, size_t anchor_at,
                         size_t run_at, std::span<const CutMove> moves, const CutMove& m) {
    const auto source_moved = nodes.last_move_of(source);
    if (!source_moved || *source_moved == source.id()) return false;
    const auto source_move_saw = doc.frontiers_to_vv(vorn::Frontiers(*source_moved));
    if (!source_move_saw || source_move_saw->includes_id(m.move)) return false;
    if (change_saw(doc, m.move, *source_moved)) {
        const auto anchor = nodes.child_at(parent, anchor_at);
        const auto anchor_moved = anchor ? nodes.last_move_of(*anchor) : std::nullopt;
        const auto by_a_cut = [&](const CutMove& cut) { return made_by(*anchor_moved, cut); };
        if (!anchor_moved || *anchor_moved == anchor->id() ||
            std::ranges::any_of(moves, by_a_cut) || change_saw(doc, *anchor_moved, m.move) ||
            change_saw(doc, m.move, *anchor_moved))
            return false;
    }
    const auto [low, high] = std::minmax(anchor_at, run_at);
    for (size_t i = low + 1; i < high; ++i) {
        const auto node = nodes.child_at(parent, i);
        if (node &&
            std::ranges::none_of(moves,
                                 [&](const CutMove& other) { return made_by(*node, other); }) &&
            !moved_across(doc, nodes, *node, m))
            return true;
    }
    return false;
}

// Whether a cut noted on another text of `parent`, none of `left_aside`, made the node: repairs
// keep it beside that text, so whoever moved it there last says nothing of where a run of
// another text belongs.
bool cut_from_a_sibling(const vorn::TreeHandler& nodes, const vorn::TreeParent& parent,
                        vorn::TreeID node, std::span<const vorn::TreeID> left_aside = {}) {
    for (const vorn::TreeID sibling : nodes.children(parent).value_or(std::vector<vorn::TreeID>{})) {
        if (sibling == node || std::ranges::find(left_aside, sibling) != left_aside.end()) continue;
        const auto meta = nodes.meta_map(sibling);
        if (!meta) continue;
        for (const CutMove& cut : structure_moves(meta->get_value())) {
            if (made_by(node, cut)) return true;
        }
    }
    return false;
}

// Whether a node between the source at `source_at` and the run that follows it there, made by
// no cut of the source, was last moved by an edit that saw m and the crossing op `carried` that
// carried the source: that writer put it beside the run as it saw both lie, and a join may have
// made it one paragraph with the source since.
bool placed_between_aware(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                          const vorn::TreeParent& parent, size_t source_at, vorn::TreeID run_front,
                          std::span<const CutMove> moves, const CutMove& m, vorn::ID carried) {
    const auto run_at = nodes.index_among_siblings(run_front);
    if (!run_at || *run_at <= source_at) return false;
    for (size_t i = source_at + 1; i < *run_at; ++i) {
        const auto node = nodes.child_at(parent, i);
        if (!node || std::ranges::any_of(moves, [&](const CutMove& other) {
                return made_by(*node, other);
            }) || cut_from_a_sibling(nodes, parent, *node))
            continue;
        const auto last = move_standing_for(doc, nodes, *node);
        if (!last || *last == node->id()) continue;
        const auto saw = doc.frontiers_to_vv(vorn::Frontiers(*last));
        if (saw && saw->includes_id(m.move) && saw->includes_id(carried)) return true;
    }
    return false;
}

// Whether the writer who last moved the node, unaware of m, had moved the source as well, or
// moved it after, unaware of m too: it put the node beside the source where it carried the
// source, as a block's own break, and not before the nodes the fork took.
bool carried_with_source(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                         vorn::TreeID node, vorn::TreeID source, const CutMove& m) {
    const auto source_moved = nodes.last_move_of(source);
    const auto node_moved = nodes.last_move_of(node);
    if (!source_moved || !node_moved || *source_moved == source.id()) return false;
    const auto move_saw = doc.frontiers_to_vv(vorn::Frontiers(m.move));
    const auto source_saw = doc.frontiers_to_vv(vorn::Frontiers(*source_moved));
    const auto node_saw = doc.frontiers_to_vv(vorn::Frontiers(*node_moved));
    if (!move_saw || !source_saw || !node_saw || move_saw->includes_id(*source_moved) ||
        source_saw->includes_id(m.move))
        return false;
    return node_saw->includes_id(*source_moved) || source_saw->includes_id(*node_moved);
}

// The text other than the source in `parent` that holds the fork's note, the one it cut its head
// from, and where it lies.
std::optional<std::pair<vorn::TreeID, size_t>> other_cut_text(const vorn::TreeHandler& nodes,
                                                              const vorn::TreeParent& parent,
                                                              vorn::TreeID source, vorn::ID fork) {
    const auto siblings = nodes.children(parent).value_or(std::vector<vorn::TreeID>{});
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i] != source && holds_note_of(nodes, siblings[i], fork))
            return std::pair{siblings[i], i};
    }
    return std::nullopt;
}

// Whether the node at `at`, which the fork saw where it lies, made by no noted move, lies ahead
// of `other_cut` only because a writer unaware of the fork carried that text past it since: in
// that writer's order the node stands between the fork's two cuts.
bool passed_by_other_cut(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                         vorn::TreeID node, size_t at,
                         const std::optional<std::pair<vorn::TreeID, size_t>>& other_cut,
                         const CutMove& m, std::span<const CutMove> moves) {
    if (!other_cut || other_cut->second <= at ||
        std::ranges::any_of(moves, [&](const CutMove& other) { return made_by(node, other); }))
        return false;
    const auto last = nodes.last_move_of(node);
    const auto carried = nodes.last_move_of(other_cut->first);
    return last && carried && change_saw(doc, m.move, *last) &&
           !change_saw(doc, m.move, *carried) && !change_saw(doc, *carried, m.move);
}

// The choice point that is all the fork `m` made among `parent`'s children, with the take its
// writer made first.
std::optional<std::pair<vorn::TreeID, vorn::TreeParent>> lone_choice_point(
    const vorn::TreeHandler& nodes, const vorn::TreeParent& parent, const CutMove& m) {
    const std::vector<vorn::TreeID> run = made_in(nodes, parent, m);
    if (run.size() != 1 || !is_kind(nodes, run.front(), "alt")) return std::nullopt;
    const auto take = nodes.child_at(vorn::TreeParent::node(run.front()), 0);
    if (!take) return std::nullopt;
    return std::pair{run.front(), vorn::TreeParent::node(*take)};
}

// Calls `place(m, parent, alt, in_take)` in turn for each cut of `moves` at the tail end (or the
// head, with `tails` false) whose fork is one choice point `alt` among the source's siblings in
// `parent`, `in_take` the take its writer made first; whether any placed nodes.
template <class Place>
Result<bool> place_beside_lone_forks(const vorn::TreeHandler& nodes, vorn::TreeID source,
                                     std::span<const CutMove> moves, bool tails, Place&& place) {
    const auto parent = nodes.parent_of(source);
    if (!parent) return false;
    bool placed = false;
    for (const CutMove& m : moves) {
        if (*m.note.cut_tail != tails) continue;
        const auto fork = lone_choice_point(nodes, *parent, m);
        if (!fork) continue;
        if (TRY(place(m, *parent, fork->first, fork->second))) placed = true;
    }
    return placed;
}

// Moves `carried` into `in_take` from `slot` on, keyed as `m`'s writer would space them.
Result<void> move_into_take(const vorn::TreeHandler& nodes, std::span<const vorn::TreeID> carried,
                            const vorn::TreeParent& in_take, size_t slot, const CutMove& m) {
    for (size_t i = 0; i < carried.size(); ++i) TRY(nodes.move_to(carried[i], in_take, slot + i));
    return respace_siblings(nodes, m.move.peer, in_take, slot, carried.size());
}

// Whether `node` lies beside the fork `m`'s choice point only because an edit unaware of the fork
// moved it there: not one the fork or another noted move made, nor carried along with `source`.
bool moved_in_beside_fork(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes, vorn::TreeID node,
                          vorn::TreeID source, const CutMove& m, std::span<const CutMove> moves) {
    return moved_across(doc, nodes, node, m) && !holds_note_of(nodes, node, m.move) &&
           !carried_with_source(doc, nodes, node, source, m) &&
           std::ranges::none_of(moves, [&](const CutMove& other) { return made_by(node, other); });
}

// The runs of the forks of words cut from `node` that still lie in `parent` as they were made,
// but for `alt`'s: a writer who forked there saw the fork beside the node, a fork of its head
// before it and the rest after it.
struct ForksBeside {
    std::vector<vorn::TreeID> before;
    std::vector<vorn::TreeID> after;
};
ForksBeside forks_cut_beside(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                             const vorn::TreeParent& parent, vorn::TreeID node, vorn::TreeID alt) {
    ForksBeside runs;
    const auto meta = nodes.meta_map(node);
    if (!meta) return runs;
    for (const CutMove& later : structure_moves(meta->get_value())) {
        const std::vector<vorn::TreeID> run = made_in(nodes, parent, later);
        const bool forked =
            std::ranges::any_of(run, [&](vorn::TreeID child) { return is_kind(nodes, child, "alt"); });
        if (!forked || !std::ranges::all_of(run, [&](vorn::TreeID child) {
                return child != alt && lies_as_made(doc, nodes, child, later);
            }))
            continue;
        std::vector<vorn::TreeID>& side = *later.note.cut_tail ? runs.after : runs.before;
        side.insert(side.end(), run.begin(), run.end());
    }
    return runs;
}

// Whether a tail cut, unaware of m, off one of `texts` made the node: it lies beside that text,
// as made or where a repair had it follow the text, and goes where the text goes.
bool cut_off_unaware_from_any(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                              vorn::TreeID node, std::span<const vorn::TreeID> texts, const CutMove& m) {
    return std::ranges::any_of(texts, [&](vorn::TreeID text) {
        const auto meta = nodes.meta_map(text);
        if (!meta) return false;
        const std::vector<CutMove> cuts = structure_moves(meta->get_value());
        return std::ranges::any_of(cuts, [&](const CutMove& cut) {
            return *cut.note.cut_tail && made_whole(nodes, node, cut) && !change_saw(doc, cut.move, m.move);
        });
    });
}

// Where in the take a node goes that a writer unaware of the fork moved in among the paragraphs
// the fork took whole: after the last of them whose key, as they lay before the fork, came
// before the key that writer gave it, so it stays between the paragraphs it was put between; of
// a node the take holds that the fork never saw, as a word fork that writer cut off the source's
// end, the key that writer saw it under. Right after the tail's copy when it came before them
// all, or its last move placed it elsewhere.
size_t slot_among_taken(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                        const vorn::TreeParent& parent, const vorn::TreeParent& in_take,
                        vorn::TreeID node, const CutMove& m) {
    const auto last = nodes.last_move_of(node);
    const auto op = last ? tree_op_at(doc, *last) : std::nullopt;
    const auto held = nodes.children(in_take);
    if (!op || !op->position || vorn::TreeParent::from_op_parent(op->parent) != parent || !held)
        return 1;
    auto keys = keys_before(doc, m.move, parent, *held);
    const vorn::VersionVector fork_saw = seen_by(doc, m.move);
    std::optional<std::vector<std::optional<vorn::FractionalIndex>>> mover_keys;
    for (size_t i = 1; i < held->size(); ++i) {
        if (keys[i] || fork_saw.includes_id((*held)[i].id())) continue;
        if (!mover_keys) mover_keys = keys_before(doc, *last, parent, *held);
        keys[i] = (*mover_keys)[i];
    }
    size_t slot = 1;
    for (size_t i = 1; i < held->size(); ++i) {
        if (keys[i] && *keys[i] < *op->position) slot = i + 1;
    }
    return slot;
}

// Where in the take what a writer unaware of the fork passed by goes, carrying the text of the
// fork's other cut on: before the first node of the take that writer carried along with that
// text past `passed`, the first node passed by, or before the head's copy, which the fork's
// change made, so it stays after the paragraphs it still followed.
size_t slot_before_carried_along(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                                 const vorn::TreeParent& parent, const vorn::TreeParent& in_take,
                                 vorn::TreeID passed, vorn::TreeID other_cut, const CutMove& m) {
    const auto carried = nodes.last_move_of(other_cut);
    const auto passed_key = nodes.get_position(passed);
    std::vector<std::pair<vorn::ID, vorn::TreeOp>> ops;
    if (carried && passed_key) ops = doc.tree_ops_of_change(*carried);
    const auto fork = doc.change_at(m.move);
    const auto held = nodes.children(in_take).value_or(std::vector<vorn::TreeID>{});
    for (size_t i = 1; i < held.size(); ++i) {
        const auto made = doc.change_at(held[i].id());
        const auto carried_past = [&](const auto& entry) {
            const vorn::TreeOp& op = entry.second;
            return op.kind == vorn::TreeOp::Kind::Move && op.target == held[i] && op.position &&
                   vorn::TreeParent::from_op_parent(op.parent) == parent &&
                   *passed_key < *op.position;
        };
        if ((made && fork && made->id == fork->id) || std::ranges::any_of(ops, carried_past))
            return i;
    }
    return std::max<size_t>(held.size(), 1);
}

// A fork across texts took the source's tail and the nodes after it into its take. A node
// another writer moved in beside the source meanwhile was put after the source's text, and
// before the nodes the fork took: it goes into the take after the tail's copy, or after those of
// them it was put behind, with the forks of its words cut beside it where it lay before. So does
// what a writer unaware of the fork left between the source and the text the fork cut its head
// from when it carried that text past it, as a block move of that paragraph to the end: after
// what that writer saw follow the source before it; but not what a cut made off another text,
// which follows that text.
Result<bool> take_crossing_nodes_into_fork(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                                           vorn::TreeID source, std::span<const CutMove> moves) {
    const auto place = [&](const CutMove& m, const vorn::TreeParent& parent, vorn::TreeID alt,
                           const vorn::TreeParent& in_take) -> Result<bool> {
        const auto tail_copy = nodes.child_at(in_take, 0);
        if (!tail_copy || !made_by(*tail_copy, m) || nodes.children_num(in_take).value_or(0) < 2)
            return false;
        const auto source_at = nodes.index_among_siblings(source);
        const auto alt_at = nodes.index_among_siblings(alt);
        if (!source_at || !alt_at || *alt_at <= *source_at) return false;
        std::vector<vorn::TreeID> taken;
        // The text the fork cut its other end from, and what followed it, lay past the fork.
        const auto crossing = [&](vorn::TreeID node) {
            return moved_in_beside_fork(doc, nodes, node, source, m, moves) ||
                   cut_off_unaware_from_any(doc, nodes, node, taken, m);
        };
        bool only_crossing = true;
        for (size_t i = *source_at + 1; i < *alt_at && only_crossing; ++i) {
            const auto node = nodes.child_at(parent, i);
            only_crossing = node && crossing(*node);
            if (only_crossing) taken.push_back(*node);
        }
        if (!only_crossing) return false;
        // Looked for only past a node that may lie between the cuts: mostly that text follows
        // the choice point right away.
        std::optional<std::optional<std::pair<vorn::TreeID, size_t>>> other_cut_found;
        const auto other_cut = [&] {
            if (!other_cut_found) other_cut_found = other_cut_text(nodes, parent, source, m.move);
            return *other_cut_found;
        };
        bool passed_by = false;
        size_t past = *alt_at + 1;
        for (;; ++past) {
            const auto node = nodes.child_at(parent, past);
            if (!node) break;
            if ((taken.empty() || passed_by) && !holds_note_of(nodes, *node, m.move) &&
                passed_by_other_cut(doc, nodes, *node, past, other_cut(), m, moves) &&
                !cut_from_a_sibling(nodes, parent, *node, taken)) {
                passed_by = true;
            } else if (passed_by || !crossing(*node)) {
                break;
            }
            taken.push_back(*node);
        }
        // A node moved in with something between it and the text of the other cut, while that
        // text lies here still, was put before a node the fork did not take.
        if (taken.empty() || (other_cut() && other_cut()->second != past)) return false;
        // A fork cut from a taken node where that node lay then goes beside it on its side.
        std::vector<vorn::TreeID> carried;
        const auto carry = [&](vorn::TreeID node) {
            if (std::ranges::find(carried, node) == carried.end()) carried.push_back(node);
        };
        for (const vorn::TreeID node : taken) {
            const ForksBeside beside = forks_cut_beside(doc, nodes, parent, node, alt);
            std::ranges::for_each(beside.before, carry);
            carry(node);
            std::ranges::for_each(beside.after, carry);
        }
        // What was carried past a node went along with that text, which the take holds after it.
        const size_t slot = passed_by
                                ? slot_before_carried_along(doc, nodes, parent, in_take,
                                                            taken.front(), other_cut()->first, m)
                                : slot_among_taken(doc, nodes, parent, in_take, taken.front(), m);
        TRY(move_into_take(nodes, carried, in_take, slot, m));
        return true;
    };
    return place_beside_lone_forks(nodes, source, moves, true, place);
}

// Whether an edit that had not seen m made the node.
bool made_unaware_of(const vorn::VornDoc& doc, vorn::TreeID node, const CutMove& m) {
    return !seen_by(doc, m.move).includes_id(node.id()) &&
           !seen_by(doc, node.id()).includes_id(m.move);
}

// Whether the run starts with a node moved in beside the fork unaware of it, and what else it
// holds an edit unaware of the fork cut off a text of the run before it, as an Enter there: that
// goes where the text goes.
bool cut_off_moved_in(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                      std::span<const vorn::TreeID> run, vorn::TreeID source, const CutMove& m,
                      std::span<const CutMove> moves) {
    if (run.empty() || !moved_in_beside_fork(doc, nodes, run.front(), source, m, moves))
        return false;
    for (size_t i = 1; i < run.size(); ++i) {
        if (!moved_in_beside_fork(doc, nodes, run[i], source, m, moves) &&
            !cut_off_unaware_from_any(doc, nodes, run[i], run.first(i), m))
            return false;
    }
    return true;
}

// Where in the take nodes go that a writer unaware of the fork moved in right before its choice
// point: after the last of the nodes the fork took whole that this writer had not seen, or whose
// key, as they lay before the fork, came before the key it gave the first of them; right before
// a text of them that this writer moved right behind the first, as one paragraph with it.
size_t slot_before_later_keys(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                              const vorn::TreeParent& parent, const vorn::TreeParent& in_take,
                              vorn::TreeID node, const CutMove& m) {
    const auto last = nodes.last_move_of(node);
    const auto op = last ? tree_op_at(doc, *last) : std::nullopt;
    const auto held = nodes.children(in_take);
    if (!op || !op->position || vorn::TreeParent::from_op_parent(op->parent) != parent || !held)
        return 0;
    // A text its writer moved along right behind the node in the same change, as the one
    // paragraph a join made of the two, still follows it there.
    if (is_text(nodes, node)) {
        ChangeTreeOps ops(doc);
        const auto own = ops.at(*last);
        const auto next = ops.at(vorn::ID{last->peer, last->counter + 1});
        if (own && next && next->change.id == own->change.id &&
            next->op.kind == vorn::TreeOp::Kind::Move && next->op.parent == op->parent &&
            is_text(nodes, next->op.target)) {
            const auto follower = std::ranges::find(*held, next->op.target);
            if (follower != held->end()) return size_t(follower - held->begin());
        }
    }
    const vorn::VersionVector saw = seen_by(doc, *last);
    const auto keys = keys_before(doc, m.move, parent, *held);
    size_t slot = 0;
    for (size_t i = 0; i < held->size(); ++i) {
        if (made_by((*held)[i], m)) continue;
        if (!saw.includes_id((*held)[i].id()) || (keys[i] && *keys[i] < *op->position))
            slot = i + 1;
    }
    return slot;
}

// The slot in `in_take` right after the choice point of a fork that cut the head off `text`,
// when that choice point lies there.
std::optional<size_t> slot_after_forked_head(const vorn::TreeHandler& nodes,
                                             const vorn::TreeParent& in_take, vorn::TreeID text) {
    const auto meta = nodes.meta_map(text);
    if (!meta) return std::nullopt;
    for (const CutMove& cut : structure_moves(meta->get_value())) {
        if (*cut.note.cut_tail) continue;
        for (const vorn::TreeID node : made_in(nodes, in_take, cut)) {
            if (!is_kind(nodes, node, "alt")) continue;
            if (const auto at = nodes.index_among_siblings(node)) return *at + 1;
        }
    }
    return std::nullopt;
}

// The slot in `in_take` right before the text that the fork which made `alt` cut the head off,
// when that text lies there.
std::optional<size_t> slot_before_text_forked_at_its_head(const vorn::TreeHandler& nodes,
                                                          const vorn::TreeParent& in_take,
                                                          vorn::TreeID alt) {
    if (!is_kind(nodes, alt, "alt")) return std::nullopt;
    const auto held = nodes.children(in_take).value_or(std::vector<vorn::TreeID>{});
    for (size_t i = 0; i < held.size(); ++i) {
        const auto meta = nodes.meta_map(held[i]);
        if (!meta) continue;
        for (const CutMove& cut : structure_moves(meta->get_value())) {
            if (!*cut.note.cut_tail && made_by(alt, cut)) return i;
        }
    }
    return std::nullopt;
}

// A fork across texts took the nodes before the source and the source's head into its take. A
// node another writer moved in before the source meanwhile, with what an Enter unaware of the
// fork cut off it, was put after the nodes the fork took: it goes into the take before the
// head's copy, after those of them it was put behind, so the paragraphs before it keep theirs.
Result<bool> take_crossing_nodes_before_head_into_fork(const vorn::VornDoc& doc,
                                                       const vorn::TreeHandler& nodes,
                                                       vorn::TreeID source,
                                                       std::span<const CutMove> moves) {
    const auto place = [&](const CutMove& m, const vorn::TreeParent& parent, vorn::TreeID alt,
                           const vorn::TreeParent& in_take) -> Result<bool> {
        const size_t held = nodes.children_num(in_take).value_or(0);
        if (held < 2) return false;
        const auto head_copy = nodes.child_at(in_take, held - 1);
        if (!head_copy || !made_by(*head_copy, m)) return false;
        const auto source_at = nodes.index_among_siblings(source);
        const auto alt_at = nodes.index_among_siblings(alt);
        if (!source_at || !alt_at || *alt_at >= *source_at) return false;
        std::vector<vorn::TreeID> taken;
        for (size_t i = *alt_at + 1; i < *source_at; ++i) {
            if (const auto node = nodes.child_at(parent, i)) taken.push_back(*node);
        }
        if (!cut_off_moved_in(doc, nodes, taken, source, m, moves)) return false;
        // Paragraphs moved in alone keep to the head's copy; one an Enter unaware of the fork
        // broke goes where its mover put it among the paragraphs the fork took, or its lines
        // would run into the head's copy, but after the copy of the tail the fork cut off its
        // first text, which lies before the choice point where the mover put them. A text whose
        // head another fork cut goes on right after that fork's choice point, which a repair had
        // follow the fork's other text into this take; that choice point, moved in alone, goes
        // right before the text, which the take holds.
        const auto before_forked_text =
            taken.size() == 1 ? slot_before_text_forked_at_its_head(nodes, in_take, taken.front())
                              : std::nullopt;
        const bool broken = std::ranges::any_of(
            taken, [&](vorn::TreeID node) { return made_unaware_of(doc, node, m); });
        const auto opening = nodes.child_at(in_take, 0);
        const size_t lowest = opening && *opening != *head_copy && made_by(*opening, m) ? 1 : 0;
        const auto after_forked_head = slot_after_forked_head(nodes, in_take, taken.front());
        const size_t slot =
            before_forked_text  ? *before_forked_text
            : after_forked_head ? std::min(held - 1, *after_forked_head)
            : broken
                ? std::clamp(slot_before_later_keys(doc, nodes, parent, in_take, taken.front(), m),
                             lowest, held - 1)
                : held - 1;
        TRY(move_into_take(nodes, taken, in_take, slot, m));
        return true;
    };
    return place_beside_lone_forks(nodes, source, moves, false, place);
}

// A fork across took whole the nodes from the start of its first text on, and the head of the
// source, into its take. Nodes another writer, unaware of it, moved in among those were put
// right before the choice point, where they run into the take's first paragraph: they go into
// the take where that writer put them among the nodes it saw.
Result<bool> take_crossing_nodes_before_choice_point_into_fork(const vorn::VornDoc& doc,
                                                               const vorn::TreeHandler& nodes,
                                                               vorn::TreeID source,
                                                               std::span<const CutMove> moves) {
    const auto place = [&](const CutMove& m, const vorn::TreeParent& parent, vorn::TreeID alt,
                           const vorn::TreeParent& in_take) -> Result<bool> {
        const auto opening = nodes.child_at(in_take, 0);
        const auto alt_at = nodes.index_among_siblings(alt);
        if (!opening || made_by(*opening, m) || !is_kind(nodes, *opening, "text") || !alt_at)
            return false;
        std::vector<vorn::TreeID> taken;
        for (size_t i = *alt_at; i > 0; --i) {
            const auto node = nodes.child_at(parent, i - 1);
            if (!node || !(moved_in_beside_fork(doc, nodes, *node, source, m, moves) ||
                           made_unaware_of(doc, *node, m)))
                break;
            taken.insert(taken.begin(), *node);
        }
        // What was made before the first node moved in lies where its maker put it.
        while (!taken.empty() && !moved_in_beside_fork(doc, nodes, taken.front(), source, m, moves))
            taken.erase(taken.begin());
        // Their last words, a text or the choice point of a fork of its end, run on into the
        // take.
        if (!cut_off_moved_in(doc, nodes, taken, source, m, moves) ||
            (!is_kind(nodes, taken.back(), "text") && !forks_a_word(nodes, taken.back())))
            return false;
        const size_t slot = slot_before_later_keys(doc, nodes, parent, in_take, taken.front(), m);
        TRY(move_into_take(nodes, taken, in_take, slot, m));
        return true;
    };
    return place_beside_lone_forks(nodes, source, moves, false, place);
}

// Whether a tail cut off the source made the node and an edit since moved it away from where the
// cut left it, as a block move of a pasted line to the top: a tail lies before its source only
// when moved there, and a head cut off the source still goes right before the source.
bool tail_moved_off(const vorn::TreeHandler& nodes, vorn::TreeID node, std::span<const CutMove> moves) {
    const auto last = nodes.last_move_of(node);
    return last && std::ranges::any_of(moves, [&](const CutMove& other) {
               return *other.note.cut_tail && made_by(node, other) && !made_by(*last, other);
           });
}

// Whether a rival head cut, unaware of m, at m's very edge made the node and its copies give way
// to m's: its run holds nothing of the source, and m's head still goes right before the source.
bool head_given_way(const vorn::VornDoc& doc, vorn::TreeID node, std::span<const CutMove> moves,
                    const CutMove& m) {
    return std::ranges::any_of(moves, [&](const CutMove& rival) {
        return rival.move != m.move && !*rival.note.cut_tail && made_by(node, rival) &&
               rival.note.taken.back() == m.note.taken.back() && !change_saw(doc, rival.move, m.move) &&
               !change_saw(doc, m.move, rival.move) &&
               copies_stay_against(doc, taking(m), taking(rival));
    });
}

// What tails cut later off what the source kept made in `parent`, as an Enter before the
// neighbour of a word m forked, with what was cut off those since: they lie right after the
// source, nearer its start than m's run, even where a repair brought them back there.
std::vector<vorn::TreeID> tails_cut_after(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                                          const vorn::TreeParent& parent,
                                          std::span<const CutMove> moves, const CutMove& m) {
    std::vector<vorn::TreeID> cut;
    const auto add = [&](const CutMove& other) {
        for (const vorn::TreeID node : made_in(nodes, parent, other)) {
            if (made_whole(nodes, node, other) && std::ranges::find(cut, node) == cut.end())
                cut.push_back(node);
        }
    };
    for (const CutMove& other : moves) {
        if (other.move != m.move && *other.note.cut_tail && change_saw(doc, other.move, m.move))
            add(other);
    }
    for (size_t i = 0; i < cut.size(); ++i) {
        const auto meta = nodes.meta_map(cut[i]);
        if (!meta) continue;
        for (const CutMove& later : structure_moves(meta->get_value()))
            add(later);
    }
    return cut;
}

// A node another writer moved in beside the source meanwhile was put beside the source's whole
// text, not inside it: a run cut off the source, found between the node and the source (with
// what later cuts made beside that node), goes back beside the source, a tail right after it, a
// head right before it; a tail after the tails cut later off what the source kept.
Result<bool> bring_runs_back_past_crossing_nodes(const vorn::VornDoc& doc,
                                                 const vorn::TreeHandler& nodes,
                                                 vorn::TreeID source,
                                                 std::span<const CutMove> moves) {
    const auto parent = nodes.parent_of(source);
    if (!parent || !parent->as_node()) return false;
    bool placed = false;
    for (const CutMove& m : moves) {
        const bool tail = *m.note.cut_tail;
        std::vector<vorn::TreeID> run = made_in(nodes, *parent, m);
        if (run.empty() || !std::ranges::all_of(run, [&](vorn::TreeID node) {
                return lies_as_made(doc, nodes, node, m) || fork_lies_as_made(nodes, node, m);
            }))
            continue;
        // A fork across that took whole nodes holds where they lay, not only the head.
        const bool head_alone = !tail && std::ranges::all_of(run, [&](vorn::TreeID node) {
            return made_whole(nodes, node, m);
        });
        add_runs_cut_from(doc, nodes, *parent, run);
        const auto source_at = nodes.index_among_siblings(source);
        const auto edge_at = nodes.index_among_siblings(tail ? run.front() : run.back());
        if (!source_at || !edge_at) continue;
        size_t low = tail ? *source_at + 1 : *edge_at + 1;
        const size_t high = tail ? *edge_at : *source_at;
        if (low >= high) continue;
        vorn::TreeID previous = source;
        // Only for a word forked at the paragraph's end, its choice point alone: a fork cut off
        // inside the paragraph carries the rest of it, which stays right after the source.
        if (tail && run.size() == 1 && is_kind(nodes, run.front(), "alt")) {
            const std::vector<vorn::TreeID> cut_later =
                tails_cut_after(doc, nodes, *parent, moves, m);
            for (; low < high; ++low) {
                const auto node = nodes.child_at(*parent, low);
                if (!node || std::ranges::find(cut_later, *node) == cut_later.end()) break;
                previous = *node;
            }
            if (low >= high) continue;
        }
        // What a later Enter or paste cut off a node moved in lies beside that node, as made or
        // where a repair had it follow that node; so does the choice point of a fork across cut
        // off it, though its take holds nodes it took whole.
        std::vector<vorn::TreeID> crossing;
        const auto cut_from_crossing = [&](vorn::TreeID node) {
            return std::ranges::any_of(crossing, [&](vorn::TreeID moved_in) {
                const auto meta = nodes.meta_map(moved_in);
                if (!meta) return false;
                const std::vector<CutMove> cuts = structure_moves(meta->get_value());
                return std::ranges::any_of(cuts, [&](const CutMove& cut) {
                    return *cut.note.cut_tail &&
                           (made_whole(nodes, node, cut) ||
                            (made_by(node, cut) && is_kind(nodes, node, "alt")));
                });
            });
        };
        bool only_crossing = true;
        for (size_t i = low; i < high && only_crossing; ++i) {
            const auto node = nodes.child_at(*parent, i);
            only_crossing = node &&
                            (((moved_across(doc, nodes, *node, m) || cut_from_crossing(*node)) &&
                              (std::ranges::none_of(moves, [&](const CutMove& other) {
                                   return made_by(*node, other);
                               }) ||
                               (head_alone && tail_moved_off(nodes, *node, moves)))) ||
                             (head_alone && head_given_way(doc, *node, moves, m)));
            if (only_crossing) crossing.push_back(*node);
        }
        if (!only_crossing) continue;
        for (const vorn::TreeID node : run) {
            if (tail) {
                TRY(nodes.move_after(node, previous));
                previous = node;
            } else {
                TRY(nodes.move_before(node, source));
            }
        }
        if (const auto start = nodes.index_among_siblings(run.front()))
            TRY(respace_siblings(nodes, m.move.peer, *parent, *start, run.size()));
        placed = true;
    }
    return placed;
}

// The move that stands for the source's last (move_standing_for), or, when a writer who saw m
// wrapped the source in a seq in its take since, the making of the choice point that took the
// source whole: the run placed beside the source by an earlier import must not keep the later
// runs of m's writer out.
std::optional<vorn::ID> crossing_move_of(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                                         vorn::TreeID source, const CutMove& m) {
    const auto last = move_standing_for(doc, nodes, source);
    const auto parent = nodes.parent_of(source);
    const auto seq = parent ? parent->as_node() : std::nullopt;
    // A repair that saw m put the source back at the key a fork across, unaware of m, took it
    // into its take with, against a move unaware of that fork: the fork's op carried it there.
    if (last && seq && change_saw(doc, *last, m.move)) {
        const auto key = nodes.get_position(source);
        for (const auto& [id, op] : doc.tree_ops_of_change(seq->id())) {
            if (op.kind == vorn::TreeOp::Kind::Move && op.target == source && op.parent == *seq &&
                op.position == key && !change_saw(doc, id, m.move) && !change_saw(doc, m.move, id))
                return id;
        }
    }
    if (!last || !seq || last->peer != seq->peer || last->counter < seq->counter || !is_seq(nodes, *seq))
        return last;
    const auto alt = nodes.parent_of(*seq);
    const auto alt_node = alt ? alt->as_node() : std::nullopt;
    const auto seq_saw = doc.frontiers_to_vv(vorn::Frontiers(seq->id()));
    if (!alt_node || !is_kind(nodes, *alt_node, "alt") || !seq_saw || !seq_saw->includes_id(m.move))
        return last;
    return alt_node->id();
}

// Neither move saw the other; so taken when the engine cannot tell.
bool crossed(const vorn::VornDoc& doc, const CutMove& a, const CutMove& b) {
    if (a.move == b.move) return false;
    const auto a_saw = doc.frontiers_to_vv(vorn::Frontiers(a.move));
    const auto b_saw = doc.frontiers_to_vv(vorn::Frontiers(b.move));
    return !a_saw || !b_saw || (!a_saw->includes_id(b.move) && !b_saw->includes_id(a.move));
}

// The text whose tail the fork across whose change `crossing` carried m's source, the text m's
// fork cut its head from, into its take cut inside the stretch of a tail m's fork cut, or off a
// text m's fork took whole: that fork's choice point goes into m's take after m's copy or that
// text, so m's head must not follow its source into that fork's take, or each choice point
// would have to lie in the other's take. So too when m's fork took whole a text that another
// cut, as an Enter of m's writer, made of that tail's source, holding that cut's copy of the
// first character the crossing fork took there past its own first. `holders`: the nodes holding
// move notes; `node_of`: the node of a ULID.
std::optional<vorn::TreeID> cut_nesting_in_forks_take(
    const vorn::VornDoc& doc, const vorn::TreeHandler& nodes, std::span<const vorn::TreeID> holders,
    const CutMove& m, vorn::ID crossing,
    const std::function<std::optional<vorn::TreeID>(const Ulid&)>& node_of) {
    const auto of_crossing = [&](const CutMove& cut) {
        const auto change = doc.change_at(cut.move);
        return *cut.note.cut_tail && change && change->id == crossing;
    };
    const auto taken_whole_by_m = [&](const Ulid& text) {
        const auto node = node_of(text);
        const auto last = node ? nodes.last_move_of(*node) : std::nullopt;
        return last && made_by(*last, m);
    };
    // Whether `maker` copied `id` into a text m took whole, past that text's first copy.
    const auto copied_inside_taken_whole = [&](const CutMove& maker, vorn::ID id) {
        const auto copy = copy_of(maker.note, id);
        if (!copy || !taken_whole_by_m(copy->first)) return false;
        const auto stretch = std::ranges::find(maker.note.copies, copy->first,
                                               &std::pair<Ulid, std::vector<vorn::ID>>::first);
        return stretch != maker.note.copies.end() && !stretch->second.empty() &&
               stretch->second.front() != copy->second;
    };
    for (const vorn::TreeID holder : holders) {
        const auto meta = nodes.meta_map(holder);
        if (!meta) continue;
        const std::vector<CutMove> cuts = structure_moves(meta->get_value());
        const auto last = nodes.last_move_of(holder);
        if (last && made_by(*last, m) && std::ranges::any_of(cuts, of_crossing)) return holder;
        for (const CutMove& other : cuts) {
            if (!of_crossing(other)) continue;
            const vorn::ID first = other.note.taken.front();
            if (std::ranges::any_of(cuts, [&](const CutMove& maker) {
                    return maker.move != other.move && copied_inside_taken_whole(maker, first);
                }))
                return holder;
        }
        const auto ours = std::ranges::find_if(
            cuts, [&](const CutMove& cut) { return cut.move == m.move && *cut.note.cut_tail; });
        if (ours == cuts.end()) continue;
        const auto& taken = ours->note.taken;
        for (const CutMove& other : cuts) {
            if (!of_crossing(other)) continue;
            const auto at = std::ranges::find(taken, other.note.taken.front());
            if (at != taken.end() && at != taken.begin()) return holder;
        }
    }
    return std::nullopt;
}

// The text the fork across `rival` cut its first tail off, when it lies in the take of m's fork
// and the choice point of `rival`'s does not. `holders`: the nodes holding move notes;
// `node_of`: the node of a ULID.
std::optional<vorn::TreeID> first_text_in_take_of(
    const vorn::TreeHandler& nodes, std::span<const vorn::TreeID> holders, vorn::ID rival,
    const CutMove& m, const std::function<std::optional<vorn::TreeID>(const Ulid&)>& node_of) {
    const auto in_take_of_m = [&](vorn::TreeID node) {
        for (auto up = nodes.parent_of(node); up && up->as_node();) {
            if (made_by(*up->as_node(), m)) return true;
            up = nodes.parent_of(*up->as_node());
        }
        return false;
    };
    for (const vorn::TreeID holder : holders) {
        const auto meta = nodes.meta_map(holder);
        if (!meta) continue;
        for (const CutMove& cut : structure_moves(meta->get_value())) {
            if (cut.move != rival || !*cut.note.cut_tail) continue;
            const auto first = node_of(cut.note.copies.front().first);
            if (first && in_take_of_m(holder) && !in_take_of_m(top_of_run(nodes, *first, cut)))
                return holder;
        }
    }
    return std::nullopt;
}

// Whether neither op's change saw the other's.
bool unaware_of_each_other(const vorn::VornDoc& doc, vorn::ID a, vorn::ID b) {
    const auto a_saw = doc.frontiers_to_vv(vorn::Frontiers(a));
    const auto b_saw = doc.frontiers_to_vv(vorn::Frontiers(b));
    return a_saw && b_saw && !a_saw->includes_id(b) && !b_saw->includes_id(a);
}

// A fork across took a head to the end of its take, and what lay after the head, `after` (the
// source or a crossing fork's copy of its next characters), lies in a crossing fork's take that
// now lies inside this one before the head's copy: the head goes right before `after` there, or
// the text would read its tail first. The nodes right before the head's copy that the crossing
// fork never saw, nor their last movers it, go along in front of it: they lay inside that fork's
// stretch too, as a fork of a word cut off the head's source before the head. So does the run of
// a head that another writer, unaware of m, cut off `after` itself, whose copies won over m's
// and whose run was placed before m's copy: it stays before what m's head holds.
Result<bool> put_head_before_text_forked_inside(const vorn::VornDoc& doc,
                                                const vorn::TreeHandler& nodes, vorn::TreeID after,
                                                vorn::TreeID head_copy, const CutMove& m) {
    const auto take = nodes.parent_of(head_copy);
    const auto take_seq = take ? take->as_node() : std::nullopt;
    const auto after_parent = nodes.parent_of(after);
    if (!take_seq || !after_parent || *after_parent == *take || !made_by(*take_seq, m) ||
        !is_seq(nodes, *take_seq))
        return false;
    const auto copy_at = nodes.index_among_siblings(head_copy);
    if (!copy_at || *copy_at + 1 != nodes.children_num(*take).value_or(0)) return false;
    // The sibling of the copy that holds `after`.
    std::optional<vorn::TreeID> holder = after;
    while (holder && nodes.parent_of(*holder) != take) {
        const auto up = nodes.parent_of(*holder);
        holder = up ? up->as_node() : std::nullopt;
    }
    const auto holder_at = holder ? nodes.index_among_siblings(*holder) : std::nullopt;
    if (!holder || *holder == after || !holder_at || *holder_at >= *copy_at ||
        !is_kind(nodes, *holder, "alt") || made_by(*holder, m))
        return false;
    const auto after_meta = nodes.meta_map(after);
    const std::vector<CutMove> cuts_of_after =
        after_meta ? structure_moves(after_meta->get_value()) : std::vector<CutMove>{};
    const auto unseen_by_holder = [&](vorn::TreeID node) {
        const auto last = nodes.last_move_of(node);
        return last && !made_by(node, m) && !change_saw(doc, holder->id(), node.id()) &&
               !change_saw(doc, *last, holder->id());
    };
    const auto head_cut_off_after = [&](vorn::TreeID node) {
        return std::ranges::any_of(cuts_of_after, [&](const CutMove& cut) {
            return !*cut.note.cut_tail && made_by(node, cut) && crossed(doc, cut, m);
        });
    };
    std::vector<vorn::TreeID> carried;
    for (size_t i = *copy_at; i > *holder_at + 1; --i) {
        const auto before = nodes.child_at(*take, i - 1);
        if (!before || !(unseen_by_holder(*before) || head_cut_off_after(*before))) break;
        carried.insert(carried.begin(), *before);
    }
    carried.push_back(head_copy);
    for (const vorn::TreeID node : carried) TRY(nodes.move_before(node, after));
    if (const auto at = nodes.index_among_siblings(carried.front()))
        TRY(respace_siblings(nodes, m.move.peer, *after_parent, *at, carried.size()));
    return true;
}

// A fork across took a head to the end of its take, joined there to the text before it since a
// crossing fork across took the break between, and what lay after the head, `after`, lies in
// that crossing fork's take, whose choice point follows this one's: the head goes right before
// `after` there, or the text would read the head before what that fork took ahead of it. A
// break its own writer deleted, joining the head in the take, leaves the head in its take: the
// choice point follows `after` whole.
Result<bool> put_head_before_text_forked_after(const vorn::VornDoc& doc,
                                               const vorn::TreeHandler& nodes, vorn::TreeID after,
                                               vorn::TreeID head_copy, const CutMove& m) {
    const auto take = nodes.parent_of(head_copy);
    const auto take_seq = take ? take->as_node() : std::nullopt;
    if (!take_seq || !made_by(*take_seq, m) || !is_seq(nodes, *take_seq) ||
        !head_joined_in_take(nodes, head_copy) || !lost_a_taken_node(doc, nodes, head_copy, m))
        return false;
    const auto choice = nodes.parent_of(*take_seq);
    const auto alt = choice ? choice->as_node() : std::nullopt;
    const auto alt_at = alt ? nodes.index_among_siblings(*alt) : std::nullopt;
    const auto alt_parent = alt ? nodes.parent_of(*alt) : std::nullopt;
    if (!alt_at || !alt_parent || !made_by(*alt, m) || !is_kind(nodes, *alt, "alt")) return false;
    const auto next = nodes.child_at(*alt_parent, *alt_at + 1);
    if (!next || made_by(*next, m) || !is_kind(nodes, *next, "alt") ||
        !unaware_of_each_other(doc, m.move, next->id()))
        return false;
    // `after` lies in the next choice point's first take.
    const auto next_take = nodes.child_at(vorn::TreeParent::node(*next), 0);
    bool held = false;
    for (auto up = nodes.parent_of(after); up && next_take && !held;) {
        const auto node = up->as_node();
        held = node == next_take;
        up = node ? nodes.parent_of(*node) : std::nullopt;
    }
    if (!held) return false;
    TRY(nodes.move_before(head_copy, after));
    if (const auto at = nodes.index_among_siblings(head_copy); at && nodes.parent_of(after))
        TRY(respace_siblings(nodes, m.move.peer, *nodes.parent_of(after), *at, 1));
    return true;
}

// Whether an edit that crossed m carried the source whole into the seq that holds the rival's
// copy beside m's cut, there or in a take under it: m's run, left where the source lay,
// follows that copy. A fork of the whole text carried it so though a repair that saw m wrapped
// it in a seq of the take since.
bool source_carried_to_anchor(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                              vorn::TreeID source, vorn::TreeID anchor, const CutMove& m) {
    const auto last = crossing_move_of(doc, nodes, source, m);
    const auto source_parent = nodes.parent_of(source);
    if (!last || *last == source.id() || !source_parent) return false;
    bool under = false;
    for (auto up = nodes.parent_of(anchor); up && !under;) {
        under = *up == *source_parent;
        const auto node = up->as_node();
        up = node ? nodes.parent_of(*node) : std::nullopt;
    }
    return under && unaware_of_each_other(doc, m.move, *last);
}

// An edit unaware of m carried the source off, into a take, and left m's run in the seq of the
// rival's copy of what lay before the cut: the run still follows that copy there.
bool left_in_rivals_seq(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes, vorn::TreeID source,
                        vorn::TreeID anchor, vorn::TreeID top, const CutMove& m) {
    const auto last = nodes.last_move_of(source);
    return last && *last != source.id() && nodes.parent_of(anchor) == nodes.parent_of(top) &&
           unaware_of_each_other(doc, m.move, *last);
}

// A fork across that saw m took the source whole into its take and m's run's head with it,
// leaving the rest of the run right after its choice point: the run's text still follows what
// lay before the cut, which a rival fork unaware of both carried into its copies inside that
// take, in a take of its own. A rival's copy lying bare in the take, as a paste's tail, leaves
// the run where the fork left it: the run's copies won over the rival's past the cut.
bool carried_with_fork_that_saw(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                                vorn::TreeID source, vorn::TreeID anchor, vorn::TreeID top,
                                const CutMove& m) {
    const auto last = nodes.last_move_of(source);
    const auto take = nodes.parent_of(source);
    const auto take_node = take ? take->as_node() : std::nullopt;
    const auto alt = take_node ? nodes.parent_of(*take_node) : std::nullopt;
    const auto choice = alt ? alt->as_node() : std::nullopt;
    if (!last || *last == source.id() || !choice || !is_kind(nodes, *choice, "alt") ||
        !change_saw(doc, *last, m.move) || nodes.parent_of(*choice) != nodes.parent_of(top))
        return false;
    const auto at = nodes.index_among_siblings(*choice);
    const auto next = at ? nodes.child_at(*nodes.parent_of(*choice), *at + 1) : std::nullopt;
    if (next != top) return false;
    bool in_rivals_take = false;
    for (auto up = nodes.parent_of(anchor); up;) {
        if (*up == *take) return in_rivals_take;
        const auto node = up->as_node();
        if (node && is_kind(nodes, *node, "alt")) in_rivals_take = true;
        up = node ? nodes.parent_of(*node) : std::nullopt;
    }
    return false;
}

// What that fork's take holds after the node holding the rival's copy: the break and the
// head's copy the fork took with the source, which go on before the run's text.
std::vector<vorn::TreeID> taken_on_after(const vorn::TreeHandler& nodes, vorn::TreeID source,
                                         vorn::TreeID anchor) {
    const auto take = nodes.parent_of(source);
    if (!take) return {};
    auto holder = anchor;
    for (auto up = nodes.parent_of(holder); up && *up != *take;) {
        const auto node = up->as_node();
        if (!node) return {};
        holder = *node;
        up = nodes.parent_of(holder);
    }
    std::vector<vorn::TreeID> after;
    const auto at = nodes.index_among_siblings(holder);
    if (!at) return after;
    for (size_t i = *at + 1;; ++i) {
        const auto next = nodes.child_at(*take, i);
        if (!next) break;
        after.push_back(*next);
    }
    return after;
}

// Whether the rival made the node and an edit that crossed m moved it since: the rival's
// copies there, which give way to m's, went with the text where that edit wanted it.
bool moved_since_made_unaware(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                              vorn::TreeID node, const CutMove& rival, const CutMove& m) {
    const auto last = nodes.last_move_of(node);
    return made_by(node, rival) && last && !made_by(*last, rival) &&
           unaware_of_each_other(doc, m.move, *last);
}

// Whether m made the node whole, or made the choice point whose takes hold nodes a fork across
// took whole, which went along wherever the choice point went, and `carried` moved the source
// within the seq the choice point lies in: it follows no other fork's take there.
bool made_whole_or_its_choice(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                              vorn::TreeID node, const CutMove& m, vorn::ID carried) {
    if (made_whole(nodes, node, m)) return true;
    if (!made_by(node, m) || !is_kind(nodes, node, "alt")) return false;
    const auto op = tree_op_at(doc, carried);
    const auto parent = nodes.parent_of(node);
    return op && op->parent && parent && parent->as_node() == op->parent;
}

// Whether m made the node whole and it was last placed by a change that saw m, neither saw nor
// was seen by `carried`, the op that carried the source since, and moved nothing but what m
// made: a repair had the node follow the source where an edit that `carried` takes back had put
// it.
bool followed_source_unaware(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                             vorn::TreeID node, const CutMove& m, vorn::ID carried) {
    const auto last = nodes.last_move_of(node);
    if (!made_whole_or_its_choice(doc, nodes, node, m, carried) || !last || !change_saw(doc, *last, m.move) ||
        !unaware_of_each_other(doc, *last, carried))
        return false;
    return std::ranges::all_of(doc.tree_ops_of_change(*last), [&](const auto& entry) {
        return entry.second.kind == vorn::TreeOp::Kind::Move && made_by(entry.second.target, m);
    });
}

// Whether m made the node whole and a repair that saw m, and the source's last move by an edit
// unaware of m, moved it last, and nothing but what m made, while the rival's cut saw that move
// too: the repair had the run follow the source, right after it still, where the rival's writer
// saw the source.
bool followed_carried_source(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                             vorn::TreeID node, vorn::TreeID source, const CutMove& m,
                             vorn::ID rival) {
    const auto last = nodes.last_move_of(node);
    const auto carried = nodes.last_move_of(source);
    if (!made_whole(nodes, node, m) || !last || !carried || made_by(*carried, m) ||
        change_saw(doc, *carried, m.move) || !change_saw(doc, *last, m.move) ||
        !change_saw(doc, *last, *carried) || !change_saw(doc, rival, *carried) ||
        nodes.parent_of(node) != nodes.parent_of(source))
        return false;
    const auto source_at = nodes.index_among_siblings(source);
    const auto node_at = nodes.index_among_siblings(node);
    const auto parent = nodes.parent_of(source);
    if (!source_at || !node_at || *node_at <= *source_at) return false;
    for (size_t at = *source_at + 1; at < *node_at; ++at) {
        const auto between = nodes.child_at(*parent, at);
        if (!between || !made_by(*between, m)) return false;
    }
    return std::ranges::all_of(doc.tree_ops_of_change(*last), [&](const auto& entry) {
        return entry.second.kind == vorn::TreeOp::Kind::Move && made_by(entry.second.target, m);
    });
}

// Whether m made the node whole and a repair that saw m moved it last, and nothing but what m
// made, while the cut that carried on the copy the run follows, into `anchor`, had not seen that
// repair: it had the run follow the copy where it lay before, and nothing lies between the node
// and `anchor` but what m's writer made, as other runs of its cuts, and what edits unaware of the
// repair made there. A writer's own move of the run put it elsewhere.
bool followed_copy_since_carried_on(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                                    vorn::TreeID node, const CutMove& m, vorn::TreeID anchor) {
    const auto last = nodes.last_move_of(node);
    const auto parent = nodes.parent_of(node);
    if (!made_whole(nodes, node, m) || !last || !change_saw(doc, *last, m.move) ||
        !unaware_of_each_other(doc, *last, anchor.id()) || !parent ||
        nodes.parent_of(anchor) != parent)
        return false;
    const auto node_at = nodes.index_among_siblings(node);
    const auto anchor_at = nodes.index_among_siblings(anchor);
    if (!node_at || !anchor_at || *node_at >= *anchor_at) return false;
    for (size_t at = *node_at + 1; at < *anchor_at; ++at) {
        const auto between = nodes.child_at(*parent, at);
        if (!between ||
            (between->peer != m.move.peer && !unaware_of_each_other(doc, *last, between->id())))
            return false;
    }
    return std::ranges::all_of(doc.tree_ops_of_change(*last), [&](const auto& entry) {
        return entry.second.kind == vorn::TreeOp::Kind::Move && made_by(entry.second.target, m);
    });
}

// Whether the node holds copies of the rival `rival_move` that an edit unaware of m moved since
// the rival made them: their keys no longer order them against m's run.
bool rival_copy_moved_off(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes, vorn::TreeID copy,
                          std::span<const CutMove> moves, vorn::ID rival_move, const CutMove& m) {
    const auto rival = std::ranges::find(moves, rival_move, &CutMove::move);
    return rival != moves.end() && moved_since_made_unaware(doc, nodes, copy, *rival, m);
}

// Whether a writer who saw the rival's cut, and not m, moved the source since: it carried the
// source away from the rival's copy at the cut, which lies where that writer wanted the cut text.
bool source_moved_off_by_rivals_reader(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                                       vorn::TreeID source, const CutMove& rival,
                                       const CutMove& m) {
    const auto last = nodes.last_move_of(source);
    return last && *last != source.id() && change_saw(doc, *last, rival.move) &&
           !change_saw(doc, *last, m.move);
}

// Whether the rival, a fork across, made the seq that holds its copy: the copy lies in that
// fork's take, not beside the source where it stood before, wherever the source went since.
bool in_rivals_own_take(const vorn::TreeHandler& nodes, vorn::TreeID copy, const CutMove& rival) {
    const auto parent = nodes.parent_of(copy);
    const auto seq = parent ? parent->as_node() : std::nullopt;
    return seq && made_by(*seq, rival) && is_seq(nodes, *seq);
}

// Whether the source last moved in an edit that m saw and the rival did not: the rival put its
// copies beside the source where it stood before, in a seq it has left since, from which the
// repairs of that edit carry them after it; there they tell nothing of where m's run goes.
bool source_moved_off_before_rival(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                                   vorn::TreeID source, const CutMove& rival, const CutMove& m) {
    const auto last = nodes.last_move_of(source);
    return last && *last != source.id() && change_saw(doc, m.move, *last) &&
           !change_saw(doc, rival.move, *last);
}

// The copy a run follows lies in the take of the rival fork that made it.
bool followed_into_rivals_take(const vorn::TreeHandler& nodes, vorn::TreeID anchor,
                               std::span<const CutMove> moves, vorn::ID rival) {
    const auto of_rival = std::ranges::find(moves, rival, &CutMove::move);
    return of_rival != moves.end() && in_rivals_own_take(nodes, anchor, *of_rival);
}

// The choice point of a fork across noted on the source that saw m and took m's run whole into
// its take, lying beside the source: it stands for the run there.
std::optional<std::pair<vorn::TreeID, const CutMove*>> fork_holding_run(
    const vorn::VornDoc& doc, const vorn::TreeHandler& nodes, vorn::TreeID top, vorn::TreeID source,
    std::span<const CutMove> moves, const CutMove& m) {
    const auto take = nodes.parent_of(top);
    const auto seq = take ? take->as_node() : std::nullopt;
    const auto choice = seq && is_seq(nodes, *seq) ? nodes.parent_of(*seq) : std::nullopt;
    const auto alt = choice ? choice->as_node() : std::nullopt;
    if (!alt || nodes.parent_of(*alt) != nodes.parent_of(source)) return std::nullopt;
    for (const CutMove& fork : moves) {
        if (fork.move != m.move && *fork.note.cut_tail && fork_lies_as_made(nodes, *alt, fork) &&
            change_saw(doc, fork.move, m.move))
            return std::pair(*alt, &fork);
    }
    return std::nullopt;
}

// The choice point of a later fork across, by a writer who saw m, that took m's run whole into
// its take, from the run's first node on and nothing else, and lies beside the source as that
// fork made it: no note on the source names it, yet it stands for the run there.
std::optional<vorn::TreeID> fork_wrapping_run(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                                              vorn::TreeID top, vorn::TreeID source, const CutMove& m) {
    const auto take = nodes.parent_of(top);
    const auto seq = take ? take->as_node() : std::nullopt;
    const auto choice = seq && is_seq(nodes, *seq) ? nodes.parent_of(*seq) : std::nullopt;
    const auto alt = choice ? choice->as_node() : std::nullopt;
    if (!alt || made_by(*alt, m) || !is_kind(nodes, *alt, "alt") ||
        nodes.parent_of(*alt) != nodes.parent_of(source) || !change_saw(doc, alt->id(), m.move))
        return std::nullopt;
    const auto last = nodes.last_move_of(*alt);
    const auto held = nodes.children(*take);
    if (!last || *last != alt->id() || !held || held->empty() || held->front() != top ||
        !std::ranges::all_of(*held, [&](vorn::TreeID node) { return made_by(node, m); }))
        return std::nullopt;
    return alt;
}

// The choice point of a later fork of a whole text the run made, by a writer who saw m: the
// fork put it where the text lay, with the text inside, so it stands for the text in the run.
std::optional<vorn::TreeID> fork_of_whole_text_in_run(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                                                      vorn::TreeID text, const CutMove& m) {
    const auto parent = nodes.parent_of(text);
    const auto alt = parent ? parent->as_node() : std::nullopt;
    if (!alt || !made_by(text, m) || made_by(*alt, m) || !is_kind(nodes, *alt, "alt") ||
        !change_saw(doc, alt->id(), m.move) || nodes.last_move_of(*alt) != alt->id())
        return std::nullopt;
    return alt;
}

// Whether tails cut from the source, or taken again by a redo, raced.
bool holds_raced_tails(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                       vorn::TreeID source) {
    const auto meta = nodes.meta_map(source);
    if (!meta) return false;
    const vorn::VornValue notes = meta->get_value();
    std::vector<CutMove> cuts = structure_moves(notes);
    for (CutMove& redone : redone_cuts(notes, cuts))
        cuts.push_back(std::move(redone));
    return any_raced(tails_among(doc, cuts));
}

// The texts whose tail cuts made the node at `at`, hop by hop back past the rest of each cut's
// run, when the node is such a tail's copy: it reads as those texts' end, and their cuts' rivals
// were cut off what it holds.
std::vector<vorn::TreeID> texts_cut_into(const vorn::TreeHandler& nodes,
                                         const vorn::TreeParent& parent, size_t at) {
    std::vector<vorn::TreeID> texts;
    auto node = nodes.child_at(parent, at);
    for (size_t i = at; node && i-- > 0;) {
        const auto before = nodes.child_at(parent, i);
        if (!before) break;
        const auto meta = nodes.meta_map(*before);
        const std::vector<CutMove> cuts =
            meta ? structure_moves(meta->get_value()) : std::vector<CutMove>{};
        if (std::ranges::any_of(
                cuts, [&](const CutMove& t) { return *t.note.cut_tail && made_by(*node, t); })) {
            texts.push_back(*before);
            node = before;
        } else if (before->id().peer != node->id().peer) {
            break;
        }
    }
    return texts;
}

// A head cut off the source and a tail cut, unaware of it, off the text before it, once a join
// left the two texts side by side: both runs went into the gap between them, and the keys of
// one writer's tail may put it after the other's head. The head goes right before its source.
// So too when that text is the copy an Enter or a paste made of a text's end, and the tail was
// cut off that text, unaware of the cut too; and with what later cuts made of the tail's run.
Result<bool> put_heads_past_crossing_tails(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                                           vorn::TreeID source, std::span<const CutMove> moves) {
    const auto parent = nodes.parent_of(source);
    if (!parent || !parent->as_node()) return false;
    bool placed = false;
    for (const CutMove& m : moves) {
        if (*m.note.cut_tail) continue;
        const std::vector<vorn::TreeID> run = made_in(nodes, *parent, m);
        if (run.empty() || !std::ranges::all_of(run, [&](vorn::TreeID node) {
                return lies_as_made(doc, nodes, node, m) || fork_lies_as_made(nodes, node, m);
            }))
            continue;
        const auto front_at = nodes.index_among_siblings(run.front());
        const auto back_at = nodes.index_among_siblings(run.back());
        const auto source_at = nodes.index_among_siblings(source);
        if (!front_at || !back_at || !source_at || *front_at == 0 ||
            *back_at - *front_at + 1 != run.size() || *back_at + 1 >= *source_at)
            continue;
        const auto before = nodes.child_at(*parent, *front_at - 1);
        if (!before) continue;
        const auto before_meta = nodes.meta_map(*before);
        if (!before_meta) continue;
        std::vector<CutMove> tails = structure_moves(before_meta->get_value());
        for (const vorn::TreeID cut_from : texts_cut_into(nodes, *parent, *front_at - 1)) {
            if (const auto cut_from_meta = nodes.meta_map(cut_from)) {
                std::vector<CutMove> more = structure_moves(cut_from_meta->get_value());
                std::ranges::move(more, std::back_inserter(tails));
            }
        }
        std::erase_if(tails, [&](const CutMove& t) { return !*t.note.cut_tail || !crossed(doc, t, m); });
        // What the tails made, and what later cuts made beside it, as an Enter in a tail's text.
        std::vector<vorn::TreeID> cut_off;
        for (size_t i = *back_at + 1; i < *source_at; ++i) {
            const auto node = nodes.child_at(*parent, i);
            if (node && std::ranges::any_of(tails, [&](const CutMove& t) {
                    return lies_as_made(doc, nodes, *node, t);
                }))
                cut_off.push_back(*node);
        }
        if (cut_off.empty()) continue;
        add_runs_cut_from(doc, nodes, *parent, cut_off);
        bool only_tails = true;
        for (size_t i = *back_at + 1; i < *source_at && only_tails; ++i) {
            const auto node = nodes.child_at(*parent, i);
            only_tails = node && std::ranges::find(cut_off, *node) != cut_off.end();
        }
        if (!only_tails) continue;
        for (const vorn::TreeID node : run) TRY(nodes.move_before(node, source));
        if (const auto start = nodes.index_among_siblings(run.front()))
            TRY(respace_siblings(nodes, m.move.peer, *parent, *start, run.size()));
        placed = true;
    }
    return placed;
}

// The undos a text's notes hold that gave characters back to the one text their step had cut
// them from, each with its note.
std::vector<std::pair<vorn::ID, MoveNote>> undos_giving_back(const vorn::VornValue& notes) {
    std::vector<std::pair<vorn::ID, MoveNote>> found;
    if (notes.kind() != vorn::VornValue::Kind::Map) return found;
    for (const auto& [key, entry] : notes.as_map()) {
        const auto undo = move_of_key(key);
        if (!undo || entry.kind() != vorn::VornValue::Kind::String) continue;
        auto given = read_move_value(entry.as_string());
        if (!given || given->cut_tail || given->copies.size() != 1) continue;
        found.emplace_back(*undo, std::move(*given));
    }
    return found;
}

// A fork of a head cut off a text that an undo, unaware of the fork, deleted, giving the text's
// characters back to the text its step had cut them from: the choice point goes right before
// that text when it holds nothing before the given-back copy of the first character after the
// cut but copies of what the fork took. The fork's writer saw its choice point lead the rest.
Result<bool> put_forks_before_given_back_text(
    const vorn::VornDoc& doc, const vorn::TreeHandler& nodes, const vorn::VornValue& notes,
    std::span<const CutMove> moves,
    const std::function<std::optional<vorn::TreeID>(const Ulid&)>& live_node) {
    bool placed = false;
    for (const auto& [undo, given] : undos_giving_back(notes)) {
        for (const CutMove& m : moves) {
            if (*m.note.cut_tail || !unaware_of_each_other(doc, m.move, undo)) continue;
            const auto first = live_node(m.note.copies.front().first);
            const vorn::TreeID alt = first ? top_of_run(nodes, *first, m) : vorn::TreeID{};
            if (!first || !made_by(alt, m) || !is_kind(nodes, alt, "alt")) continue;
            const auto edge = std::ranges::find(given.taken, m.note.taken.back());
            if (edge == given.taken.end() || edge + 1 == given.taken.end()) continue;
            const auto next = copy_of(given, *(edge + 1));
            const auto back = next ? live_node(next->first) : std::nullopt;
            if (!back || nodes.parent_of(*back) != nodes.parent_of(alt)) continue;
            const auto meta = nodes.meta_map(*back);
            const auto text = meta ? text_container_of(*meta) : std::nullopt;
            if (!text) continue;
            const auto now = place_now(doc, text->id(), next->second);
            if (!now || !now->present) continue;
            const bool only_forked_before =
                std::ranges::all_of(text->ids_in(0, now->index), [&](vorn::ID id) {
                    return std::ranges::any_of(m.note.taken, [&](vorn::ID taken) {
                        const auto copy = copy_of(given, taken);
                        return copy && copy->second == id;
                    });
                });
            const auto alt_at = nodes.index_among_siblings(alt);
            const auto back_at = nodes.index_among_siblings(*back);
            if (!only_forked_before || !alt_at || !back_at || *alt_at + 1 == *back_at) continue;
            TRY(nodes.move_before(alt, *back));
            if (const auto at = nodes.index_among_siblings(alt))
                TRY(respace_siblings(nodes, m.move.peer, *nodes.parent_of(alt), *at, 1));
            placed = true;
        }
    }
    return placed;
}

// Whether a writer who saw m moved the node last, or made it: that writer put it where it wanted
// it, beside m's run or not.
bool put_there_seeing(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes, vorn::TreeID node,
                      const CutMove& m) {
    const auto last = nodes.last_move_of(node);
    if (last && !made_by(*last, m) && change_saw(doc, *last, m.move)) return true;
    return !made_by(node, m) && change_saw(doc, node.id(), m.move);
}

// A tail cut off a text that an undo, unaware of the cut, deleted, giving the text's characters
// back to the text its step had cut them from, and a later move took the given-back copy of the
// last character before the cut on (`carried_on`), or that text itself, into a take: the run goes
// right after the copy there. The tail's writer saw the run follow that character; a block move of
// the given-back text leaves the run where it was, and so does a run or a text that a writer who
// saw the cut put where it lies, as a fork across of the tail's own writer into the run.
Result<bool> put_tails_after_given_back_text(
    const vorn::VornDoc& doc, const vorn::TreeHandler& nodes, const vorn::VornValue& notes,
    std::span<const CutMove> moves,
    const std::function<std::optional<vorn::TreeID>(const Ulid&)>& live_node,
    const std::function<std::pair<Ulid, vorn::ID>(std::pair<Ulid, vorn::ID>)>& carried_on) {
    bool placed = false;
    for (const auto& [undo, given] : undos_giving_back(notes)) {
        for (const CutMove& m : moves) {
            if (!*m.note.cut_tail || !unaware_of_each_other(doc, m.move, undo)) continue;
            const auto edge = std::ranges::find(given.taken, m.note.taken.front());
            if (edge == given.taken.end() || edge == given.taken.begin()) continue;
            const auto before = copy_of(given, *(edge - 1));
            if (!before) continue;
            const auto [anchor_id, anchor_copy] = carried_on(*before);
            const auto anchor = live_node(anchor_id);
            const auto first = live_node(m.note.copies.front().first);
            if (!anchor || !first || put_there_seeing(doc, nodes, *anchor, m)) continue;
            const auto meta = nodes.meta_map(*anchor);
            const auto text = meta ? text_container_of(*meta) : std::nullopt;
            const auto now = text ? place_now(doc, text->id(), anchor_copy) : std::nullopt;
            if (!now || !now->present) continue;
            const auto parent = nodes.parent_of(top_of_run(nodes, *first, m));
            if (!parent) continue;
            const std::vector<vorn::TreeID> run = made_in(nodes, *parent, m);
            if (std::ranges::any_of(
                    run, [&](vorn::TreeID node) { return put_there_seeing(doc, nodes, node, m); }))
                continue;
            const auto anchor_at = nodes.index_among_siblings(*anchor);
            const auto run_at =
                run.empty() ? std::nullopt : nodes.index_among_siblings(run.front());
            if (!anchor_at || !run_at ||
                (nodes.parent_of(*anchor) == parent &&
                 (anchor_id == before->first || *anchor_at + 1 == *run_at)))
                continue;
            vorn::TreeID after = *anchor;
            for (const vorn::TreeID node : run) {
                TRY(nodes.move_after(node, after));
                after = node;
            }
            if (const auto start = nodes.index_among_siblings(run.front()))
                TRY(respace_siblings(nodes, m.move.peer, *nodes.parent_of(*anchor), *start,
                                     run.size()));
            placed = true;
        }
    }
    return placed;
}

// Whether an edit unaware of m carried the source off since, so that m's run is to follow it.
bool source_carried_unaware_of(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                               vorn::TreeID source, const CutMove& m) {
    const auto last = crossing_move_of(doc, nodes, source, m);
    if (!last || made_by(*last, m)) return false;
    const auto move_saw = doc.frontiers_to_vv(vorn::Frontiers(m.move));
    const auto last_saw = doc.frontiers_to_vv(vorn::Frontiers(*last));
    return move_saw && last_saw && !move_saw->includes_id(*last) && !last_saw->includes_id(m.move);
}

// Whether the rival's copy beside m's cut lies in the run of another move of the source still to
// be placed, one that is to follow the source where an edit unaware of it carried it: placed
// beside that copy first, m's run would stay where that run is about to leave. Beside a run that
// is to stay, putting m off only swaps which of the two goes first, and doubled the takes of two
// forks of one paragraph.
bool anchor_in_run_to_come(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                           vorn::TreeID source, vorn::TreeID anchor, std::span<const CutMove> placing,
                           std::span<const size_t> to_come, const CutMove& m) {
    return std::ranges::any_of(to_come, [&](size_t i) {
        return placing[i].move != m.move && made_by(anchor, placing[i]) &&
               source_carried_unaware_of(doc, nodes, source, placing[i]);
    });
}

// A redo of the undo of a tail's cut remade the tail's nodes, and the cut's note names the remade
// text as its copy: the run is what the redo made, as the redo's own note beside it tells, and
// its nodes lie where the redo put them.
void take_redone_run(const vorn::VornDoc& doc, const vorn::VornValue& meta,
                     std::optional<vorn::TreeID> first, CutMove& m) {
    if (!*m.note.cut_tail || !first || made_by(*first, m)) return;
    // The note of the last move of that peer begun before the node was made.
    std::optional<std::pair<vorn::ID, std::string_view>> latest;
    for (const auto& [key, entry] : meta.as_map()) {
        const auto move = move_of_key(key);
        if (!move || move->peer != first->peer || move->counter > first->counter ||
            entry.kind() != vorn::VornValue::Kind::String || (latest && latest->first.counter > move->counter))
            continue;
        latest.emplace(*move, entry.as_string());
    }
    if (!latest) return;
    const auto note = read_move_value(latest->second);
    if (!note || note->cut_tail) return;
    const CutMove redo{latest->first, *note, {}};
    if (!made_by(*first, redo) || !change_saw(doc, redo.move, m.move)) return;
    m.move = redo.move;
    m.note.end = note->end;
}

// A tail cut, unaware of a fork of the whole source, off the text the fork made a bare take: the
// fork's other take copied the tail's characters too. When the run follows the choice point,
// however the cut's writer moved the source since, with no more than a break of another's
// between, nothing there parts it from the source: it joins the source in its take, as made,
// or the other take would show the tail twice. That break stays, after the choice point. A
// fork's own run keeps its choice point beside the other.
// The run, in the order the cut made it, when so.
std::optional<std::vector<vorn::TreeID>> tail_beside_whole_fork(const vorn::VornDoc& doc,
                                                               const vorn::TreeHandler& nodes,
                                                               vorn::TreeID source, const CutMove& m) {
    const auto parent = nodes.parent_of(source);
    const auto alt = parent ? parent->as_node() : std::nullopt;
    if (!*m.note.cut_tail || !alt || !is_kind(nodes, *alt, "alt") ||
        !unaware_of_each_other(doc, m.move, alt->id()))
        return std::nullopt;
    const auto alt_meta = nodes.meta_map(*alt);
    const vorn::VornValue forks = alt_meta ? alt_meta->get_value() : vorn::VornValue();
    if (forks.kind() != vorn::VornValue::Kind::Map ||
        !std::ranges::any_of(forks.as_map(), [&](const auto& entry) {
            if (!fork_of_key(entry.first) || entry.second.kind() != vorn::VornValue::Kind::String)
                return false;
            const auto note = read_move_value(entry.second.as_string());
            return note && copy_of(*note, m.note.taken.front());
        }))
        return std::nullopt;
    const auto around = nodes.parent_of(*alt);
    const auto alt_at = nodes.index_among_siblings(*alt);
    if (!around || !alt_at) return std::nullopt;
    std::vector<vorn::TreeID> run = made_in(nodes, *around, m);
    if (run.empty() ||
        std::ranges::any_of(run, [&](vorn::TreeID node) { return is_kind(nodes, node, "alt"); }))
        return std::nullopt;
    size_t others = 0;
    for (size_t at = *alt_at + 1, found = 0; found < run.size(); ++at) {
        const auto node = nodes.child_at(*around, at);
        if (!node) return std::nullopt;
        if (std::ranges::find(run, *node) != run.end()) {
            ++found;
        } else if (++others > 1 || !is_kind(nodes, *node, "marker")) {
            return std::nullopt;
        }
    }
    std::ranges::sort(run, {}, [](vorn::TreeID node) { return node.id().counter; });
    return run;
}

}  // namespace

Result<bool> Peer::place_cut_runs() {
    const vorn::TreeHandler nodes = tree();
    const auto live = [&](vorn::TreeID node) {
        const auto deleted = nodes.is_node_deleted(node);
        return deleted && !*deleted;
    };
    // Where the character beside m's cut lies now: in the copy a rival move made of it when it
    // took the cut's edge too, from the same end of the source (from the other end, the rival's
    // copies already lie on the right side of the run); of rivals, the one whose copies stay.
    // Sharing a character, the two moves crossed.
    // A rival cut at the very edge of m's, whose copies give way to m's, carried nothing beside
    // the cut: m's run takes the place of the rival's copies when they lie in another seq (a
    // fork's take), else the take would show no text and the other take the text again.
    struct Anchor {
        vorn::TreeID node;
        bool in_place_of = false;
        vorn::ID rival;
        // Beside a copy that may be a fork's take, bare: a run that is no fork of its own goes
        // into the take, wrapped in a seq.
        bool into_take = false;
        // In place of: the rival's copy of the character at m's cut.
        vorn::ID copy{};
    };
    // A fork's own run: its choice point, which goes beside the head, never into it.
    const auto forked_run = [&](const CutMove& m) {
        const auto first = node_by_ulid(m.note.copies.front().first);
        const auto parent = first ? nodes.parent_of(top_of_run(nodes, *first, m)) : std::nullopt;
        return !parent || std::ranges::any_of(made_in(nodes, *parent, m), [&](vorn::TreeID node) {
                   return is_kind(nodes, node, "alt");
               });
    };
    // Where a later tail cut out of the copy's text carried the copy on, hop by hop: the
    // character beside m's cut lies there now. With `tail_length`, also a later fork's head that
    // took at least that many characters after the copy: a tail that long, cut right after it,
    // lay inside the head's stretch, and its run goes into the take with the copy.
    const auto carried_on = [&](const vorn::TreeHandler& tree, std::pair<Ulid, vorn::ID> copy,
                                size_t tail_length = 0) -> std::pair<Ulid, vorn::ID> {
        const auto head_runs_on = [&](const CutMove& head) {
            const auto at = std::ranges::find(head.note.taken, copy.second);
            return tail_length > 0 && at != head.note.taken.end() &&
                   size_t(head.note.taken.end() - at) > tail_length;
        };
        for (int hop = 0; hop < 8; ++hop) {
            const auto node = node_by_ulid(copy.first);
            if (!node) break;
            const auto meta = tree.meta_map(*node);
            if (!meta) break;
            std::optional<std::pair<Ulid, vorn::ID>> next;
            for (const CutMove& later : structure_moves(meta->get_value())) {
                if (!*later.note.cut_tail && !head_runs_on(later)) continue;
                next = copy_of(later.note, copy.second);
                if (next) break;
            }
            const auto next_node = next ? node_by_ulid(next->first) : std::nullopt;
            if (!next_node || !live(*next_node)) break;
            copy = *next;
        }
        return copy;
    };
    // A tail whose edge was typed unaware of the rival: where it first takes what the rival took
    // too, past that typing, unless the rival cut there as well.
    const auto past_typed_unaware = [&](const std::vector<vorn::ID>& taken, const CutMove& m,
                                        const CutMove& rival) {
        const auto rival_saw = doc_.frontiers_to_vv(vorn::Frontiers(rival.move));
        if (!rival_saw) return taken.end();
        for (const vorn::ID id : m.note.taken) {
            if (const auto at = std::ranges::find(taken, id); at != taken.end())
                return at == taken.begin() ? taken.end() : at;
            if (rival_saw->includes_id(id)) return taken.end();
        }
        return taken.end();
    };
    // A head whose every character was typed unaware of a rival fork across that cut a head off
    // the same text: it lay at the text's start, inside the rival's stretch, whose repair carries
    // the text after it into the rival's copies in the take, so the head goes before the rival's
    // copy of its first character. A word fork's take holds its word alone.
    const auto typed_unaware_before = [&](const CutMove& m, const CutMove& rival) {
        const auto rival_saw = doc_.frontiers_to_vv(vorn::Frontiers(rival.move));
        const auto copy =
            rival.note.taken.empty() ? std::nullopt : copy_of(rival.note, rival.note.taken.front());
        const auto node = copy ? node_by_ulid(copy->first) : std::nullopt;
        const auto parent = node ? nodes.parent_of(*node) : std::nullopt;
        const auto holder = parent ? parent->as_node() : std::nullopt;
        return rival_saw && holder && is_seq(nodes, *holder) && crossed(doc_, rival, m) &&
               std::ranges::none_of(m.note.taken,
                                    [&](vorn::ID id) { return rival_saw->includes_id(id); });
    };
    // A tail cut, unaware of m, out of the rival's copy right at m's edge carried the edge on
    // without what lay before it: text put before the edge since came between the two, and m's
    // tail, the same characters, goes where the edge went. Not into a fork's take: the other
    // take keeps the text as it was.
    const auto edge_carried_off = [&](std::pair<Ulid, vorn::ID> before, std::pair<Ulid, vorn::ID> edge,
                                      const CutMove& m) -> std::optional<std::pair<Ulid, vorn::ID>> {
        const auto node = before.first == edge.first ? node_by_ulid(edge.first) : std::nullopt;
        if (!node) return std::nullopt;
        const auto meta = nodes.meta_map(*node);
        if (!meta) return std::nullopt;
        for (const CutMove& later : structure_moves(meta->get_value())) {
            if (!*later.note.cut_tail || later.note.taken.front() != edge.second || !crossed(doc_, later, m))
                continue;
            const auto next = copy_of(later.note, edge.second);
            const auto next_node = next ? node_by_ulid(next->first) : std::nullopt;
            if (next_node && live(*next_node) && nodes.parent_of(*next_node) == nodes.parent_of(*node))
                return carried_on(nodes, *next);
        }
        return std::nullopt;
    };
    const auto copy_present = [&](vorn::TreeID node, vorn::ID copy) {
        const auto meta = nodes.meta_map(node);
        const auto text = meta ? text_container_of(*meta) : std::nullopt;
        const auto at = text ? place_now(doc_, text->id(), copy) : std::nullopt;
        return at && at->present;
    };
    const auto rival_copy_beside = [&](const std::vector<CutMove>& moves, const CutMove& m,
                                       vorn::TreeID source) -> std::optional<Anchor> {
        const bool tail = *m.note.cut_tail;
        const auto edge_of = [&](const std::vector<vorn::ID>& taken) {
            return tail ? taken.front() : taken.back();
        };
        std::optional<Anchor> anchor;
        std::optional<Anchor> in_place_of;
        const CutMove* chosen = nullptr;
        bool chosen_present = false;
        for (const CutMove& rival : moves) {
            if (rival.move == m.move || rival.move == m.redoes ||
                rival.note.cut_tail != m.note.cut_tail)
                continue;
            const auto& taken = rival.note.taken;
            vorn::ID edge = edge_of(m.note.taken);
            auto at = std::ranges::find(taken, edge);
            if (at == taken.end() && m.redoes) {
                edge = edge_of(m.taken_first);
                at = std::ranges::find(taken, edge);
            }
            if (at == taken.end() && tail) at = past_typed_unaware(taken, m, rival);
            const bool head_typed_unaware =
                at == taken.end() && !tail && typed_unaware_before(m, rival);
            if (at == taken.end() && !head_typed_unaware) continue;
            if (!head_typed_unaware && (tail ? at == taken.begin() : at + 1 == taken.end())) {
                if (!copies_stay_against(doc_, taking(m), as_noted(rival))) continue;
                const auto copy = copy_of(rival.note, edge);
                const auto node = copy ? node_by_ulid(copy->first) : std::nullopt;
                if (node && live(*node) &&
                    ((nodes.parent_of(*node) != nodes.parent_of(source) &&
                      !source_moved_off_before_rival(doc_, nodes, source, rival, m)) ||
                     moved_since_made_unaware(doc_, nodes, *node, rival, m) ||
                     source_moved_off_by_rivals_reader(doc_, nodes, source, rival, m)) &&
                    (!in_place_of || in_place_of->node == *node))
                    in_place_of = Anchor{*node, true, rival.move, false, copy->second};
                continue;
            }
            auto copy = copy_of(rival.note, head_typed_unaware ? taken.front()
                                            : tail             ? *(at - 1)
                                                               : *(at + 1));
            if (!copy) continue;
            // Given back to the source, and carried on out of it by a later cut whose writer saw
            // m's: that writer cut elsewhere on purpose, beyond what m's writer put at its cut.
            const auto carried_by_one_who_saw = [&](vorn::ID given) {
                const auto source_meta = nodes.meta_map(source);
                if (!source_meta) return false;
                const std::vector<CutMove> cuts = structure_moves(source_meta->get_value());
                return std::ranges::any_of(cuts, [&](const CutMove& later) {
                    return later.move != m.move && copy_of(later.note, given) &&
                           change_saw(doc_, later.move, m.move);
                });
            };
            const bool passed_over =
                tail && node_by_ulid(copy->first) == source && carried_by_one_who_saw(copy->second);
            if (tail) {
                const auto edge_copy = copy_of(rival.note, *at);
                const auto off = edge_copy ? edge_carried_off(*copy, *edge_copy, m) : std::nullopt;
                copy = off ? *off : carried_on(nodes, *copy);
            }
            const auto node = node_by_ulid(copy->first);
            if (!node || !live(*node)) continue;
            // A rival's copy in the source itself is what an undo of it gave back there: it tells
            // nothing of where the character is read now, which a writer unaware of the undo may
            // have carried on out of the rival's text, as with a paste into its line.
            if (tail && (*node == source || passed_over)) continue;
            // As a fork across took the source into its take, unseen by a paste that cut it.
            if (nodes.parent_of(*node) != nodes.parent_of(source) &&
                source_moved_off_before_rival(doc_, nodes, source, rival, m) &&
                !in_rivals_own_take(nodes, *node, rival))
                continue;
            // A rival whose copy of that character lost to another's says nothing of where it
            // is read now.
            const bool present = copy_present(*node, copy->second);
            if (chosen && (chosen_present > present ||
                           (chosen_present == present &&
                            std::pair(chosen->note.taken.size(), chosen->move) <
                                std::pair(taken.size(), rival.move))))
                continue;
            chosen = &rival;
            chosen_present = present;
            anchor = Anchor{*node, false, rival.move, !forked_run(m)};
        }
        return anchor ? anchor : in_place_of;
    };
    const std::vector<vorn::TreeID> sources = take_fresh_note_holders();
    // Ordering tails that raced reads the past of their sources, on copies of the texts made
    // before anything is written.
    RepairCopies pasts;
    for (const vorn::TreeID source : sources) {
        if (!live(source) || !holds_raced_tails(doc_, nodes, source)) continue;
        const auto meta = nodes.meta_map(source);
        const auto text = meta ? text_container_of(*meta) : std::nullopt;
        if (!text) continue;
        if (auto made = vorn::TextPast::of(doc_, text->id())) pasts.push_back(std::move(*made));
    }
    // A tail cut in what its writer typed, unaware of a rival tail, into the stretch the rival
    // took: the rival's repair carries that typing into its copies, and the run follows the
    // rival's copy of what the rival took last before the cut.
    const auto typed_into_rivals_stretch = [&](const std::vector<CutMove>& moves, const CutMove& m,
                                               vorn::TreeID source) -> std::optional<Anchor> {
        const auto meta = nodes.meta_map(source);
        const auto text = meta ? text_container_of(*meta) : std::nullopt;
        if (!text) return std::nullopt;
        const auto past = std::ranges::find(pasts, text->id(), &vorn::TextPast::text);
        if (past == pasts.end()) return std::nullopt;
        for (const CutMove& rival : moves) {
            if (rival.note.cut_tail != m.note.cut_tail || !crossed(doc_, rival, m)) continue;
            const auto before = rivals_last_before_cut(doc_, *past, m, rival);
            const auto copy = before ? copy_of(rival.note, *before) : std::nullopt;
            if (!copy) continue;
            const auto node = node_by_ulid(carried_on(nodes, *copy, m.note.taken.size()).first);
            if (node && live(*node) && nodes.parent_of(*node) == nodes.parent_of(source))
                return Anchor{*node, false, rival.move, !forked_run(m)};
        }
        return std::nullopt;
    };
    bool placed = false;
    const auto live_node = [&](const Ulid& id) -> std::optional<vorn::TreeID> {
        const auto node = node_by_ulid(id);
        return node && live(*node) ? node : std::nullopt;
    };
    // A source visited again names the one move whose run it places then.
    struct Visit {
        vorn::TreeID source;
        std::optional<vorn::ID> only;
    };
    std::vector<Visit> visits;
    for (const vorn::TreeID source : sources) visits.push_back({source, std::nullopt});
    for (size_t visit = 0; visit < visits.size(); ++visit) {
        const vorn::TreeID source = visits[visit].source;
        const std::optional<vorn::ID> only = visits[visit].only;
        if (!live(source)) {
            const auto meta = nodes.meta_map(source);
            if (!meta) continue;
            const vorn::VornValue notes = meta->get_value();
            const std::vector<CutMove> cuts = structure_moves(notes);
            if (TRY(put_forks_before_given_back_text(doc_, nodes, notes, cuts, live_node)))
                placed = true;
            if (TRY(put_tails_after_given_back_text(
                    doc_, nodes, notes, cuts, live_node,
                    [&](std::pair<Ulid, vorn::ID> copy) { return carried_on(nodes, copy); })))
                placed = true;
            continue;
        }
        const auto meta = nodes.meta_map(source);
        if (!meta) continue;
        const vorn::VornValue notes = meta->get_value();
        std::vector<CutMove> moves = structure_moves(notes);
        for (CutMove& m : moves)
            take_redone_run(doc_, notes, node_by_ulid(m.note.copies.front().first), m);
        // Runs a moved source left behind keep their order: the first is placed first.
        const auto run_index = [&](const CutMove& m) {
            const auto first = node_by_ulid(m.note.copies.front().first);
            const auto at =
                first ? nodes.index_among_siblings(top_of_run(nodes, *first, m)) : std::nullopt;
            return at.value_or(SIZE_MAX);
        };
        std::ranges::stable_sort(moves, {}, run_index);
        std::vector<CutMove> placing = moves;
        for (CutMove& redone : redone_cuts(notes, moves)) placing.push_back(std::move(redone));
        std::vector<size_t> order(placing.size());
        std::iota(order.begin(), order.end(), size_t{0});
        std::vector<bool> put_off(placing.size(), false);
        for (size_t k = 0; k < order.size(); ++k) {
            const CutMove& m = placing[order[k]];
            if (only && m.move != *only) continue;
            const bool tail = *m.note.cut_tail;
            auto rival_anchor = rival_copy_beside(placing, m, source);
            if (rival_anchor && !put_off[order[k]] &&
                anchor_in_run_to_come(doc_, nodes, source, rival_anchor->node, placing,
                                      std::span(order).subspan(k + 1), m)) {
                put_off[order[k]] = true;
                order.push_back(order[k]);
                continue;
            }
            // A fork across's head that would follow a crossing fork across into its take, while
            // that fork's first text lies in this fork's own take: that fork's run nests in this
            // take first, and the head then goes before that fork's copy of what followed it.
            if (!tail && !only && rival_anchor && !rival_anchor->in_place_of) {
                const auto first_text =
                    first_text_in_take_of(nodes, move_note_holders(), rival_anchor->rival, m,
                                          [&](const Ulid& id) { return node_by_ulid(id); });
                if (first_text) {
                    if (std::ranges::none_of(
                            visits, [&](const Visit& v) { return v.source == *first_text; }))
                        visits.push_back({*first_text, std::nullopt});
                    visits.push_back({source, m.move});
                    continue;
                }
            }
            // The rival's copy lies bare in a fork's take, where no run takes its place: the run
            // stays beside the source, wherever an edit that crossed the move carried it.
            if (rival_anchor && rival_anchor->in_place_of) {
                const auto parent = nodes.parent_of(rival_anchor->node);
                const auto holder = parent ? parent->as_node() : std::nullopt;
                if (holder && is_kind(nodes, *holder, "alt")) rival_anchor.reset();
            }
            bool beside_typing = false;
            if (!rival_anchor && tail) {
                rival_anchor = typed_into_rivals_stretch(moves, m, source);
                beside_typing = rival_anchor.has_value();
            }
            std::optional<vorn::TreeID> anchor;
            if (rival_anchor) anchor = rival_anchor->node;
            const bool in_place_of = rival_anchor && rival_anchor->in_place_of;
            // No rival took it: it is still in the source, which an edit that crossed the move
            // may have carried elsewhere, whole.
            const bool beside_source = !anchor;
            // The crossing edit that carried the text beside the cut, from its first op on.
            vorn::ID crossing = rival_anchor ? rival_anchor->rival : vorn::ID{};
            // The crossing edit's op that carried the source.
            vorn::ID carried_source{};
            if (beside_source) {
                const auto last = crossing_move_of(doc_, nodes, source, m);
                if (!last || made_by(*last, m)) continue;
                const auto move_saw = doc_.frontiers_to_vv(vorn::Frontiers(m.move));
                if (!move_saw || move_saw->includes_id(*last)) continue;
                const auto last_saw = doc_.frontiers_to_vv(vorn::Frontiers(*last));
                if (!last_saw || last_saw->includes_id(m.move)) continue;
                anchor = source;
                carried_source = *last;
                const auto change = doc_.change_at(*last);
                crossing = change ? change->id : *last;
                // Placed first, the head would hold that fork out of m's take: it waits for
                // every other run, whatever the order of the sources, and that fork's run is
                // placed though no note of its text changed.
                const auto nesting = !tail && !only
                                         ? cut_nesting_in_forks_take(
                                               doc_, nodes, move_note_holders(), m, crossing,
                                               [&](const Ulid& id) { return node_by_ulid(id); })
                                         : std::nullopt;
                if (nesting) {
                    if (std::ranges::none_of(visits,
                                             [&](const Visit& v) { return v.source == *nesting; }))
                        visits.push_back({*nesting, std::nullopt});
                    visits.push_back({source, m.move});
                    continue;
                }
            }
            auto anchor_parent = nodes.parent_of(*anchor);
            auto place = anchor_parent ? anchor_parent->as_node() : std::nullopt;
            if (place && rival_anchor && rival_anchor->into_take && is_kind(nodes, *place, "alt")) {
                place = TRY(seq_parent(nodes, *anchor));
                anchor_parent = nodes.parent_of(*anchor);
            } else if (place && rival_anchor && !in_place_of && is_kind(nodes, *place, "alt")) {
                // A fork's run beside a copy that a later fork made a bare take: its choice
                // point goes beside that choice point, never into the take.
                anchor = *place;
                anchor_parent = nodes.parent_of(*anchor);
                place = anchor_parent ? anchor_parent->as_node() : std::nullopt;
            }
            // A fork of the whole text made the source itself a take: the run joins it there,
            // in a seq made once the run is sure to move.
            const bool wrap_source = beside_source && place && is_kind(nodes, *place, "alt");
            if (!place || (!wrap_source && !is_seq(nodes, *place))) continue;
            // The run: what the move made in the seq it cut in, found from its first copy up.
            const auto first = node_by_ulid(m.note.copies.front().first);
            const bool first_live = first && live(*first);
            const auto dropped = first_live || !beside_source
                                     ? std::nullopt
                                     : run_in_seq_dropped_by(doc_, nodes, m, crossing);
            if (!first_live && !dropped) continue;
            vorn::TreeID top = first_live ? top_of_run(nodes, *first, m) : *dropped;
            // Following a rival's copy, a fork of the whole text goes along with the text.
            const auto text_fork =
                first_live && !beside_source ? fork_of_whole_text_in_run(doc_, nodes, top, m) : std::nullopt;
            if (text_fork) top = *text_fork;
            // A fork across that took whole nodes before the head holds them too: a crossing
            // edit that reordered the head's source among its siblings leaves the choice point
            // where those nodes lay.
            // Its head, though, when joined to what the take holds before it, goes with the
            // source the crossing edit carried: there the mover's order of its words and the
            // take's would meet in one paragraph, and the mover saw the head as the source's. Not
            // when the break between them went to a crossing join: the fork's writer joined
            // nothing. Nor while the source still follows the choice point in the take of a fork
            // across around both: the take reads on into it as its writer saw it. A mover who put
            // the source there still saw the head as the source's.
            if (!tail && first_live && beside_source && top != *first && takes_whole_before(doc_, nodes, *first, m) &&
                nodes.parent_of(top) == nodes.parent_of(source)) {
                if (m.note.copies.size() == 1 && head_joined_in_take(nodes, *first) &&
                    !lost_a_taken_node(doc_, nodes, *first, m) &&
                    !follows_in_take(nodes, source, top)) {
                    TRY(nodes.move_before(*first, source));
                    if (const auto at = nodes.index_among_siblings(*first))
                        TRY(respace_siblings(nodes, m.move.peer, *anchor_parent, *at, 1));
                    placed = true;
                } else if (runs_into_take_before(nodes, source, top, *first)) {
                    // The choice point stays; the rest of the paragraph goes on after it.
                    TRY(nodes.move_after(source, top));
                    if (const auto at = nodes.index_among_siblings(source))
                        TRY(respace_siblings(nodes, m.move.peer, *anchor_parent, *at, 1));
                    placed = true;
                }
                continue;
            }
            // A run its writer's fork across took whole since goes in place of the rival's copies
            // as that fork's choice point; after what the rival's text holds before them.
            const auto holder =
                in_place_of && tail ? fork_holding_run(doc_, nodes, top, source, moves, m) : std::nullopt;
            if (holder) top = holder->first;
            const auto wrapper = beside_source && first_live && !holder
                                     ? fork_wrapping_run(doc_, nodes, top, source, m)
                                     : std::nullopt;
            if (wrapper) top = *wrapper;
            const CutMove& run_move = holder ? *holder->second : m;
            // Only while the run still lies beside its source, as the move left it.
            const auto run_parent = nodes.parent_of(top);
            const bool after_fork_that_saw =
                !beside_source && carried_with_fork_that_saw(doc_, nodes, source, *anchor, top, m);
            const bool carried_to_anchor =
                !beside_source && source_carried_to_anchor(doc_, nodes, source, *anchor, m);
            if (!run_parent || !run_parent->as_node() ||
                (!beside_source && run_parent != nodes.parent_of(source) && !carried_to_anchor &&
                 !after_fork_that_saw &&
                 !left_in_rivals_seq(doc_, nodes, source, *anchor, top, m)) ||
                made_by(*anchor, m))
                continue;
            // Not into itself.
            bool inside = false;
            for (auto up = std::optional(*place); up && !inside;) {
                inside = made_by(*up, m) || (holder && *up == holder->first);
                const auto parent = nodes.parent_of(*up);
                up = parent ? parent->as_node() : std::nullopt;
            }
            if (inside) {
                if (!tail && !holder && m.note.copies.size() == 1 &&
                    TRY(put_head_before_text_forked_inside(doc_, nodes, *anchor, *first, m)))
                    placed = true;
                continue;
            }
            if (!tail && !holder && beside_source && first_live && m.note.copies.size() == 1 &&
                TRY(put_head_before_text_forked_after(doc_, nodes, *anchor, *first, m))) {
                placed = true;
                continue;
            }
            // A run a repair had follow the rival's copy, unaware of the edit that carried the
            // source there since, still lies where that copy had it.
            const auto carrying =
                carried_to_anchor ? crossing_move_of(doc_, nodes, source, m) : std::nullopt;
            std::vector<vorn::TreeID> run =
                wrapper ? std::vector{*wrapper} : made_in(nodes, *run_parent, run_move);
            if (!wrapper &&
                (run.empty() || !std::ranges::all_of(run, [&](vorn::TreeID node) {
                     return lies_as_made(doc_, nodes, node, run_move) ||
                            fork_lies_as_made(nodes, node, run_move) ||
                            (!beside_source && followed_carried_source(doc_, nodes, node, source,
                                                                       run_move, crossing)) ||
                            (!beside_source && !in_place_of &&
                             followed_copy_since_carried_on(doc_, nodes, node, run_move,
                                                            *anchor)) ||
                            (beside_source && followed_source_unaware(doc_, nodes, node, run_move,
                                                                      carried_source)) ||
                            (carrying &&
                             followed_source_unaware(doc_, nodes, node, run_move, *carrying));
                 })))
                continue;
            if (!beside_source && !after_fork_that_saw && !carried_to_anchor &&
                source_moved_away_from(doc_, nodes, source, run_move))
                continue;
            if (text_fork) {
                const auto fork_at = nodes.index_among_siblings(*text_fork);
                run.insert(std::ranges::find_if(run, [&](vorn::TreeID node) {
                               return nodes.index_among_siblings(node) > fork_at;
                           }),
                           *text_fork);
            }
            if (after_fork_that_saw) {
                const std::vector<vorn::TreeID> taken_on = taken_on_after(nodes, source, *anchor);
                run.insert(run.begin(), taken_on.begin(), taken_on.end());
            }
            add_runs_cut_from(doc_, nodes, *run_parent, run, beside_source);
            // Whether a tail that crossed m cut the source nearer its start; none when the
            // source's past was not read.
            const auto crossing_cut_earlier = [&](const CutMove& other) -> std::optional<bool> {
                const auto text = text_container_of(*meta);
                if (!text) return false;
                const auto past = std::ranges::find(pasts, text->id(), &vorn::TextPast::text);
                if (past == pasts.end()) return std::nullopt;
                return cut_before(doc_, *past, other, m) == true;
            };
            // A run of a writer who cut the source at once may lie beside the text though cut
            // further on, placed before this one arrived. A tail cut by a writer who saw the
            // other's was cut from what the source kept, so nearer its start.
            const auto cut_earlier = [&](const CutMove& other) {
                if (!crossed(doc_, other, m)) return !change_saw(doc_, m.move, other.move);
                return crossing_cut_earlier(other).value_or(true);
            };
            // Tails that followed the text beside their cuts into a rival's copy in the source's
            // seq, or in their own though a fork across took the source away since, or in the
            // rival fork's own take, keep, after it, the order of their cuts; the rival's own
            // nodes after its copy are no run of a tail that followed it, nor is the choice point
            // of a head cut, which a join may have brought right after the copy.
            if (tail && !beside_source && !in_place_of &&
                (anchor_parent == nodes.parent_of(source) || anchor_parent == run_parent ||
                 followed_into_rivals_take(nodes, *anchor, moves, rival_anchor->rival))) {
                anchor = past_other_runs(nodes, *anchor, moves, m, [&](const CutMove& other) {
                    if (other.move == rival_anchor->rival || !*other.note.cut_tail) return false;
                    if (!crossed(doc_, other, m)) return !change_saw(doc_, m.move, other.move);
                    return crossing_cut_earlier(other).value_or(false);
                });
            }
            if (beside_source) {
                // A tail goes right after the source and the runs cut nearer its start, a head
                // right before it; a run already there stays.
                if (tail) anchor = past_other_runs(nodes, *anchor, moves, m, cut_earlier);
                const auto at = nodes.index_among_siblings(*anchor);
                if (!at) continue;
                const auto beside = !tail && *at == 0
                                        ? std::nullopt
                                        : nodes.child_at(*anchor_parent, tail ? *at + 1 : *at - 1);
                if (*run_parent == *anchor_parent && beside == (tail ? run.front() : run.back()))
                    continue;
                if (tail && *run_parent == *anchor_parent &&
                    placed_between_aware(doc_, nodes, *anchor_parent, *at, run.front(), moves, m,
                                         carried_source))
                    continue;
            } else if (*run_parent->as_node() == *place) {
                // In one seq the keys of the cuts order the two, unless the rival's cut lay in
                // text typed or pasted since: then its share of the source says nothing of ours.
                const auto anchor_at = nodes.index_among_siblings(*anchor);
                const auto run_at = nodes.index_among_siblings(tail ? run.front() : run.back());
                if (!anchor_at || !run_at) continue;
                // The keys of a cut in typing a rival's repair carries tell nothing of its place,
                // nor those of the rival's copies once an edit unaware of m moved them.
                if (beside_typing ||
                    (in_place_of && rival_copy_moved_off(doc_, nodes, *anchor, moves, rival_anchor->rival, m))) {
                    if (*run_at == *anchor_at + 1) continue;
                } else if ((tail ? *run_at > *anchor_at : *run_at < *anchor_at) &&
                           !left_behind_between(doc_, nodes, source, *anchor_parent, *anchor_at,
                                                *run_at, moves, m) &&
                           !(tail && forked_run(m) &&
                             moved_above_source(doc_, nodes, source, *anchor, *run_at, m))) {
                    continue;
                }
            }
            if (wrap_source) place = TRY(seq_parent(nodes, *anchor));
            std::vector<vorn::TreeID> forks;
            for (const vorn::TreeID node : run) {
                if (!holder && !lies_as_made(doc_, nodes, node, m) && fork_lies_as_made(nodes, node, m))
                    forks.push_back(node);
            }
            // A tail follows what lay before its cut, a head comes before what lay after it.
            bool after_anchor = tail != in_place_of;
            const auto rival_copy_in_anchor = [&] {
                const auto anchor_meta = nodes.meta_map(*anchor);
                const auto text = anchor_meta ? text_container_of(*anchor_meta) : std::nullopt;
                return text ? place_now(doc_, text->id(), rival_anchor->copy) : std::nullopt;
            };
            if (holder) {
                const auto at = rival_copy_in_anchor();
                if (!at) continue;
                after_anchor = at->index > 0;
            } else if (tail && in_place_of) {
                // The rival's copies may follow text its own edit put before them, as the last
                // line of a paste: the run goes after that text, where the characters were.
                if (const auto at = rival_copy_in_anchor(); at && at->index > 0) after_anchor = true;
            }
            vorn::TreeID previous = *anchor;
            for (const vorn::TreeID node : run) {
                if (after_anchor) {
                    TRY(nodes.move_after(node, previous));
                    previous = node;
                } else {
                    TRY(nodes.move_before(node, *anchor));
                }
            }
            const auto start = nodes.index_among_siblings(run.front());
            // Keys of the mover's peer: every peer that places the run writes the same ones.
            if (start)
                TRY(respace_siblings(nodes, m.move.peer, vorn::TreeParent::node(*place), *start,
                                     run.size()));
            for (const vorn::TreeID fork : forks)
                TRY(take_back_shared_nodes(doc_, nodes, fork, m, crossing));
            placed = true;
        }
        if (only) continue;
        for (const CutMove& m : moves) {
            const auto run = tail_beside_whole_fork(doc_, nodes, source, m);
            if (!run) continue;
            const vorn::TreeID take = TRY(seq_parent(nodes, source));
            vorn::TreeID previous = source;
            for (const vorn::TreeID node : *run) {
                TRY(nodes.move_after(node, previous));
                previous = node;
            }
            if (const auto start = nodes.index_among_siblings(run->front()))
                TRY(respace_siblings(nodes, m.move.peer, vorn::TreeParent::node(take), *start,
                                     run->size()));
            placed = true;
        }
        if (TRY(order_concurrent_tails(doc_, pasts, nodes, source, placing))) placed = true;
        if (TRY(take_crossing_nodes_into_fork(doc_, nodes, source, moves))) placed = true;
        if (TRY(take_crossing_nodes_before_head_into_fork(doc_, nodes, source, moves)))
            placed = true;
        if (TRY(take_crossing_nodes_before_choice_point_into_fork(doc_, nodes, source, moves)))
            placed = true;
        if (TRY(bring_runs_back_past_crossing_nodes(doc_, nodes, source, moves))) placed = true;
        if (TRY(put_heads_past_crossing_tails(doc_, nodes, source, moves))) placed = true;
    }
    return placed;
}

Result<void> Peer::carry_cut_runs_back(vorn::CounterSpan reverted,
                                       std::span<const vorn::TreeDiffItem> items) {
    // Only a step that moved nodes and nothing else: what other steps made or deleted has repairs
    // of its own.
    if (reverted.end <= reverted.start ||
        !std::ranges::all_of(items, [](const vorn::TreeDiffItem& item) {
            return item.action.get<vorn::TreeDiffAction::Move>() != nullptr;
        }))
        return {};
    const auto step_saw = doc_.frontiers_to_vv(vorn::Frontiers(vorn::ID{doc_.peer_id(), reverted.end - 1}));
    if (!step_saw) return {};
    const vorn::TreeHandler nodes = tree();
    // The tail cuts of a node's text the step had not seen.
    const auto unseen_cuts = [&](vorn::TreeID node) {
        std::vector<CutMove> cuts;
        const auto meta = nodes.meta_map(node);
        if (!meta) return cuts;
        for (CutMove& m : structure_moves(meta->get_value())) {
            if (*m.note.cut_tail && !step_saw->includes_id(m.move)) cuts.push_back(std::move(m));
        }
        return cuts;
    };
    for (const vorn::TreeDiffItem& item : items) {
        const vorn::TreeParent& from = item.action.get<vorn::TreeDiffAction::Move>()->old_parent;
        std::vector<CutMove> cuts = unseen_cuts(item.target);
        if (cuts.empty()) continue;
        // The siblings as they lay before the revert.
        std::vector<vorn::TreeID> siblings = nodes.children(from).value_or(std::vector<vorn::TreeID>{});
        for (auto earlier = items.rbegin(); earlier != items.rend(); ++earlier) {
            const auto* move = earlier->action.get<vorn::TreeDiffAction::Move>();
            if (move->parent == from) std::erase(siblings, earlier->target);
            if (move->old_parent == from) {
                const size_t at = std::min(move->old_index, siblings.size());
                siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(at), earlier->target);
            }
        }
        const auto at = std::ranges::find(siblings, item.target);
        if (at == siblings.end()) continue;
        // What those cuts made lay right after the node, and what later cuts made of it after.
        // A fork across's choice point goes too, though its take holds nodes it took whole.
        std::vector<vorn::TreeID> run;
        for (auto next = at + 1; next != siblings.end(); ++next) {
            if (std::ranges::none_of(cuts, [&](const CutMove& m) {
                    return made_whole(nodes, *next, m) || (made_by(*next, m) && is_kind(nodes, *next, "alt"));
                }))
                break;
            run.push_back(*next);
            for (CutMove& later : unseen_cuts(*next))
                cuts.push_back(std::move(later));
        }
        vorn::TreeID previous = item.target;
        for (const vorn::TreeID node : run) {
            TRY(nodes.move_after(node, previous));
            previous = node;
        }
    }
    return {};
}

}  // namespace penloft::core
