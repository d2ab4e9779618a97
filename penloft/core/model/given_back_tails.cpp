// A tail that this writer's undo gave back to the end of the text it had been cut from, while
// another writer, who saw the cut and not the undo, moved blocks in between that text and the nodes
// the cut had made: that writer saw the tail after those blocks, so it goes on after them, to the
// end of the text the cut's nodes followed. So too when that writer moved the text itself on past
// the cut's nodes, and not the cut's text along with it: the tail goes to the end of the text they
// followed since, or, when they led the seq, into a text of its own that leads it again; but when
// this writer, unaware of that move, moved the text on since, tail and all, to the start of that
// text, where this writer put it; and when that writer moved the cut's nodes themselves on past
// blocks after the text, to the end of the text they follow now. When that writer moved the cut's
// text up before the text it was cut from, the tail goes where that writer put it: to the end of
// the text before it there, else to the start of the one after it; and when that move won against
// the undo's delete of the cut's text, which stands there again above the head the cut left, into
// that text, wherever a later Enter at the start of the source, by either writer, carried that head
// and the tail on to; and not when the cut took its source whole. A text there that a fork took
// whole into its choice point stands in the take the fork made no copy for. A fork of the cut's
// text whole, unaware of the undo, took that text into its choice point, which stands for it: when
// that writer moved the choice point up, the tail goes into that text, the take in use. So too
// when an Enter or a paste of the undo's writer, unaware of that move, has cut the tail on with
// its own since: out of where it put it; and when the undo gave the tail back to the line another
// writer's cut had carried the source's end into: out of that line.
// The undo's writer alone moves it, as a move of its own whose note lets any peer carry over
// what others write there unaware.
// What a writer who had not seen the undo typed at the cut, at the end of the head the cut had
// left, lands beside the tail given back there on whichever side the peers' ids put it; the head
// came first, so it goes on in front of the tail, moved the same way by the undo's writer; but
// after the tail when that writer had seen a move, undone since or crossed unseen, put the head's
// text below the cut's: it saw the tail first.
// A writer who saw the cut, and not the undo, forked across from before it into the cut's text,
// taking the source into the fork's take, or forked the head of the cut's text: what the fork
// left of the cut's text stood after its choice point, so the tail the undo gave back for it
// goes there, into a text of its own; from the text of that writer's cut of the source too,
// unaware of the undo, whose repairs carried the tail on there.
#include <algorithm>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "penloft/core/model/attributes.h"
#include "penloft/core/model/crossing_moves.h"
#include "penloft/core/model/letters.h"
#include "penloft/core/model/node_writer.h"
#include "penloft/core/model/peer.h"
#include "vorn/doc/commit.h"
#include "vorn/doc/container_access.h"
#include "vorn/doc/text_past.h"

namespace penloft::core {

namespace {

// Whether the undo that gave `back` back deleted the node. A node it deleted that stands again
// was put back by a move it had not seen, or where such a move put it.
bool deleted_by_the_undo(const vorn::VornDoc& doc, vorn::TreeID node, vorn::ID back) {
    return std::ranges::any_of(doc.tree_ops_of_change(back), [&](const auto& op) {
        return op.second.kind == vorn::TreeOp::Kind::Delete && op.second.target == node;
    });
}

bool is_choice_point(const vorn::TreeHandler& nodes, vorn::TreeID node) {
    const auto meta = nodes.meta_map(node);
    return meta && read_string_attribute(*meta, "kind") == "alt";
}

// Whether the cut that m made created `node`.
bool made_by_the_cut(const MoveRecord& m, vorn::TreeID node) {
    return node.peer == m.move.peer && node.counter >= m.move.counter && node.counter < m.note.end;
}

// The least key among the nodes that m made in `parent`, all deleted since by the undo that gave
// `back` back, each where it stood before the undo's change: where the cut's nodes began after
// its source. None when m made none there, or one still stands that the undo did not delete: a
// break it deleted may stand again where another writer's move put it, sooner or later by the
// order that move and the repairs after it arrived in.
std::optional<vorn::FractionalIndex> gone_run_key(const vorn::VornDoc& doc,
                                                  const vorn::TreeHandler& nodes,
                                                  vorn::TreeID parent, const MoveRecord& m,
                                                  vorn::ID back) {
    if (m.note.end <= m.move.counter) return std::nullopt;
    const auto undo = doc.change_at(back);
    auto before_undo = undo ? doc.frontiers_to_vv(vorn::Frontiers(undo->id)) : std::nullopt;
    if (!before_undo) return std::nullopt;
    before_undo->set(undo->id.peer, undo->id.counter);
    std::optional<vorn::FractionalIndex> least;
    // A writer's changes may be merged: the one that holds m's last op holds all of m's.
    for (const auto& [id, op] : doc.tree_ops_of_change({m.move.peer, m.note.end - 1})) {
        if (id.peer != m.move.peer || id.counter < m.move.counter || id.counter >= m.note.end ||
            op.kind != vorn::TreeOp::Kind::Create || op.parent != parent || !op.position)
            continue;
        const auto deleted = nodes.is_node_deleted(op.target);
        if (!deleted || (!*deleted && !deleted_by_the_undo(doc, op.target, back)))
            return std::nullopt;
        // A repair may have moved it on past the source, as the source went elsewhere.
        std::optional<vorn::FractionalIndex> key = op.position;
        if (const auto moved = last_crossing_move(doc, m.move, op.target, {}, *before_undo)) {
            if (moved->op.parent != parent || !moved->op.position) return std::nullopt;
            key = moved->op.position;
        }
        if (!least || *key < *least) least = key;
    }
    return least;
}

// Whether m made a choice point in `parent`: a fork's lies inside the paragraph it forked in,
// which a block move carries whole, while an Enter's or a paste's nodes make lines of their own
// that a move of the source's paragraph leaves where they stood.
bool cut_made_a_choice_point(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                             vorn::TreeID parent, const MoveRecord& m) {
    if (m.note.end <= m.move.counter) return false;
    const auto choice_point = [&](const auto& made) {
        const auto& [id, op] = made;
        if (id.peer != m.move.peer || id.counter < m.move.counter || id.counter >= m.note.end ||
            op.kind != vorn::TreeOp::Kind::Create || op.parent != parent)
            return false;
        const auto meta = nodes.meta_map(op.target);
        return meta && kind_or_kindless(*meta) == "alt";
    };
    return std::ranges::any_of(doc.tree_ops_of_change({m.move.peer, m.note.end - 1}), choice_point);
}

// Whether the node's last move came after the undo that gave `back` back and saw it: that move's
// writer saw the tail in the node's text and put the text, tail and all, where it wanted it. The
// undo's writer's move may share one change with the undo: it sees the undo by its counter.
bool moved_aware_of_the_undo(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                             vorn::TreeID node, vorn::ID back) {
    const auto last = nodes.last_move_of(node);
    return last && *last != node.id() && change_saw(doc, *last, back);
}

// Whether the node's last move saw m and not the undo that gave `back` back, nor the undo it.
bool moved_in_aware_of_the_cut(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                               vorn::TreeID node, vorn::ID cut, vorn::ID back) {
    const auto last = nodes.last_move_of(node);
    if (!last || *last == node.id()) return false;
    const auto last_saw = doc.frontiers_to_vv(vorn::Frontiers(*last));
    const auto undo_saw = doc.frontiers_to_vv(vorn::Frontiers(back));
    return last_saw && undo_saw && last_saw->includes_id(cut) && !last_saw->includes_id(back) &&
           !undo_saw->includes_id(*last);
}

// The move of the node that saw m and neither saw the undo that gave `back` back nor was seen by
// it, when the node's last move saw that undo and not this move: the two writers moved the node
// unaware of each other, and the one who saw the cut's text and not the undo still asks for the
// tail to stand where that text stood.
std::optional<TreeOpWithId> moved_in_unseen_by_the_last(const vorn::VornDoc& doc,
                                                        const vorn::TreeHandler& nodes,
                                                        vorn::TreeID node, vorn::ID cut,
                                                        vorn::ID back) {
    const auto last = nodes.last_move_of(node);
    if (!last || *last == node.id() || !change_saw(doc, *last, back)) return std::nullopt;
    auto crossing = last_placing_move_unseen_by(doc, back, node, Unseen::crossing);
    if (!crossing || !change_saw(doc, crossing->id, cut) || change_saw(doc, *last, crossing->id))
        return std::nullopt;
    return crossing;
}

// Whether the change of `source_move`, the source's last move or one the last did not see, moved
// a text that m made in `parent` last too: that writer carried the cut's text along with the
// source, which went on past none of it. A break of the cut's that went along alone leaves the
// cut's text behind.
bool moved_along_with_the_cut(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                              const vorn::TreeParent& parent, const MoveRecord& m,
                              std::optional<vorn::ID> source_move) {
    const auto source_change = source_move ? doc.change_at(*source_move) : std::nullopt;
    if (!source_change || m.note.end <= m.move.counter) return false;
    return std::ranges::any_of(
        nodes.children_created_by(parent, m.move.peer, {m.move.counter, m.note.end}),
        [&](vorn::TreeID node) {
            const auto meta = nodes.meta_map(node);
            if (!meta || !text_container_of(*meta)) return false;
            const auto moved = nodes.last_move_of(node);
            const auto change = moved && *moved != node.id() ? doc.change_at(*moved) : std::nullopt;
            return change && change->id == source_change->id;
        });
}

// Whether the change of the source's last move moved a text that m made in `parent` last too, up
// before the source: a block move keeps its order, so that writer moved the cut's text up on its
// own, and the source after it.
bool cut_text_moved_up_with_the_source(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                                       const vorn::TreeParent& parent, const MoveRecord& m,
                                       vorn::TreeID source) {
    const auto source_move = nodes.last_move_of(source);
    const auto source_change = source_move ? doc.change_at(*source_move) : std::nullopt;
    const auto source_key = nodes.get_position(source);
    if (!source_change || !source_key || m.note.end <= m.move.counter) return false;
    return std::ranges::any_of(
        nodes.children_created_by(parent, m.move.peer, {m.move.counter, m.note.end}),
        [&](vorn::TreeID node) {
            const auto meta = nodes.meta_map(node);
            const auto moved = nodes.last_move_of(node);
            const auto change = moved && *moved != node.id() ? doc.change_at(*moved) : std::nullopt;
            const auto key = nodes.get_position(node);
            return meta && text_container_of(*meta) && change && change->id == source_change->id &&
                   key && *key < *source_key;
        });
}

// The characters of `cut_text` that the undo gave back as `back`, as the note of that move of
// the undo's out of the text names them; none without such a note.
std::optional<std::vector<vorn::ID>> taken_back_from(const vorn::TreeHandler& nodes,
                                                     vorn::TreeID cut_text, vorn::ID back) {
    const auto meta = nodes.meta_map(cut_text);
    if (!meta) return std::nullopt;
    const vorn::VornValue value = meta->get_value();
    if (value.kind() != vorn::VornValue::Kind::Map) return std::nullopt;
    for (const auto& [key, entry] : value.as_map()) {
        if (!move_of_key(key) || entry.kind() != vorn::VornValue::Kind::String) continue;
        const auto note = read_move_value(entry.as_string());
        if (!note) continue;
        for (const auto& [copy, ids] : note->copies) {
            if (std::ranges::find(ids, back) != ids.end()) return note->taken;
        }
    }
    return std::nullopt;
}

// Whether each move of a text that m made, unseen by the undo that gave `back` back, had seen the
// characters the undo took out of that text: an id names a character of one text only. An undo
// of a later step of the undo's writer, unseen by the move, may have put them into the cut's
// text from a line the move left behind: the move did not carry that tail.
bool moves_saw_the_tail_in_the_cut(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                                   const MoveRecord& m, vorn::ID back) {
    if (m.note.end <= m.move.counter) return false;
    // The undo's own change puts the cut's nodes back before deleting them.
    vorn::VersionVector past_the_undo;
    if (const auto undo = doc.change_at(back))
        past_the_undo.set(back.peer, undo->id.counter + vorn::Counter(undo->len));
    for (const auto& [id, op] : doc.tree_ops_of_change({m.move.peer, m.note.end - 1})) {
        if (op.kind != vorn::TreeOp::Kind::Create || !made_by_the_cut(m, op.target)) continue;
        const auto taken = taken_back_from(nodes, op.target, back);
        if (!taken) continue;
        const auto moved = last_crossing_move(doc, back, op.target, past_the_undo, doc.oplog_vv());
        if (!moved) continue;
        const auto moved_after = doc.frontiers_to_vv(vorn::Frontiers(moved->id));
        const auto seen = [&](vorn::ID letter) {
            return moved_after && moved_after->includes_id(letter);
        };
        if (!std::ranges::all_of(*taken, seen)) return false;
    }
    return true;
}

// Where the first of the nodes that m made in `parent` stands, when every one still standing
// went on past the blocks after the source in a move that saw m and not the undo that gave
// `back` back, and saw the tail in the cut's text: the tail follows them there.
std::optional<size_t> first_of_the_cut_moved_on(const vorn::VornDoc& doc,
                                                const vorn::TreeHandler& nodes,
                                                const vorn::TreeParent& parent,
                                                const MoveRecord& m, vorn::ID back,
                                                size_t source_at) {
    const std::vector<vorn::TreeID> made =
        nodes.children_created_by(parent, m.move.peer, {m.move.counter, m.note.end});
    if (made.empty() || !std::ranges::all_of(made, [&](vorn::TreeID node) {
            return deleted_by_the_undo(doc, node, back) ||
                   moved_in_aware_of_the_cut(doc, nodes, node, m.move, back);
        }))
        return std::nullopt;
    const auto first_at = nodes.index_among_siblings(made.front());
    if (!first_at || *first_at <= source_at + 1) return std::nullopt;
    if (!moves_saw_the_tail_in_the_cut(doc, nodes, m, back)) return std::nullopt;
    return first_at;
}

// The text that m made as `parent_node`'s child, which a fork of its whole text, unaware of the
// undo that gave `back` back, moved into the choice point it made there: the choice point stands
// for the text among the siblings. With that choice point.
std::optional<std::pair<vorn::TreeID, vorn::TreeID>> cut_text_forked_whole(
    const vorn::VornDoc& doc, const vorn::TreeHandler& nodes, const vorn::TreeParent& parent,
    vorn::TreeID parent_node, const MoveRecord& m, vorn::ID back) {
    for (const auto& [id, op] : doc.tree_ops_of_change({m.move.peer, m.note.end - 1})) {
        if (id.peer != m.move.peer || id.counter < m.move.counter || id.counter >= m.note.end ||
            op.kind != vorn::TreeOp::Kind::Create || op.parent != parent_node)
            continue;
        const auto meta = nodes.meta_map(op.target);
        const auto take = nodes.parent_of(op.target);
        const auto alt = take ? take->as_node() : std::nullopt;
        const auto alt_parent = alt ? nodes.parent_of(*alt) : std::nullopt;
        if (!meta || !text_container_of(*meta) || !alt_parent || !(*alt_parent == parent) ||
            !is_choice_point(nodes, *alt) || !deleted_by_the_undo(doc, op.target, back) ||
            !moved_in_aware_of_the_cut(doc, nodes, op.target, m.move, back))
            continue;
        return std::pair(op.target, *alt);
    }
    return std::nullopt;
}

// The last text that m made in `parent`, standing before the source although the undo that
// gave `back` back had deleted it: a move that saw m and not the undo put it there and won
// against the delete, with every other node m made that stands; or, when none stands there, the
// text a fork of it whole took into the choice point that the other writer moved up before the
// source. The tail goes back into it, where its copies had stood there; with that place.
std::optional<std::pair<vorn::TreeID, uint64_t>> cut_text_standing_above(
    const vorn::VornDoc& doc, const vorn::TreeHandler& nodes, const vorn::TreeParent& parent,
    vorn::TreeID parent_node, const MoveRecord& m, vorn::ID back, size_t count, size_t source_at) {
    if (m.note.end <= m.move.counter) return std::nullopt;
    std::optional<vorn::TreeID> last_text;
    for (const vorn::TreeID node :
         nodes.children_created_by(parent, m.move.peer, {m.move.counter, m.note.end})) {
        const auto at = nodes.index_among_siblings(node);
        if (!at || *at >= source_at || !deleted_by_the_undo(doc, node, back) ||
            !moved_in_aware_of_the_cut(doc, nodes, node, m.move, back))
            return std::nullopt;
        const auto meta = nodes.meta_map(node);
        if (meta && text_container_of(*meta)) last_text = node;
    }
    if (!last_text) {
        const auto forked = cut_text_forked_whole(doc, nodes, parent, parent_node, m, back);
        const auto alt_at = forked ? nodes.index_among_siblings(forked->second) : std::nullopt;
        if (alt_at && *alt_at < source_at) last_text = forked->first;
    }
    if (!last_text) return std::nullopt;
    const auto meta = nodes.meta_map(*last_text);
    const auto text = meta ? text_container_of(*meta) : std::nullopt;
    const auto made = doc.frontiers_to_vv(vorn::Frontiers(vorn::ID{m.move.peer, m.note.end - 1}));
    if (!text || !made) return std::nullopt;
    auto past = vorn::TextPast::of(doc, text->id());
    if (!past || !past->move_to(doc, *made)) return std::nullopt;
    // The cut's copies of the tail are the last characters it wrote into its last text.
    std::vector<vorn::ID> written;
    for (const vorn::ID id : past->ids()) {
        if (id.peer == m.move.peer && id.counter >= m.move.counter && id.counter < m.note.end)
            written.push_back(id);
    }
    if (written.size() < count) return std::nullopt;
    const auto place = place_now(doc, text->id(), written[written.size() - count]);
    if (!place) return std::nullopt;
    return std::pair(*last_text, place->index);
}

// Where the last of the texts that m made in `parent`, all gone since, stood after the last
// move of it that saw m and not the undo that gave `back` back, when that move took it up before
// the source: the siblings standing now that sort before it, and that move. The tail follows
// that text there.
struct GoneTextSpot {
    size_t spot;
    vorn::ID moved_by;
};
std::optional<GoneTextSpot> spot_of_the_gone_cut_text(const vorn::VornDoc& doc,
                                                const vorn::TreeHandler& nodes,
                                                const vorn::TreeParent& parent,
                                                vorn::TreeID parent_node, const MoveRecord& m,
                                                vorn::ID back, size_t source_at) {
    if (m.note.end <= m.move.counter) return std::nullopt;
    std::optional<vorn::TreeID> last_text;
    for (const auto& [id, op] : doc.tree_ops_of_change({m.move.peer, m.note.end - 1})) {
        if (id.peer != m.move.peer || id.counter < m.move.counter || id.counter >= m.note.end ||
            op.kind != vorn::TreeOp::Kind::Create || op.parent != parent_node)
            continue;
        // A break the undo deleted may stand again where the other writer's move put it.
        const auto meta = nodes.meta_map(op.target);
        if (!meta || !text_container_of(*meta)) continue;
        const auto deleted = nodes.is_node_deleted(op.target);
        if (!deleted || !*deleted) return std::nullopt;
        last_text = op.target;
    }
    if (!last_text) return std::nullopt;
    // The undo's own change, merged with its writer's earlier ones, may hold a move it saw, which
    // sorts after the other writer's once that change's clock ran ahead.
    vorn::VersionVector past_the_undo;
    if (const auto undo = doc.change_at(back))
        past_the_undo.set(back.peer, undo->id.counter + vorn::Counter(undo->len));
    const auto moved = last_crossing_move(doc, back, *last_text, past_the_undo, doc.oplog_vv());
    if (!moved || moved->op.parent != parent_node || !moved->op.position ||
        !change_saw(doc, moved->id, m.move) || change_saw(doc, back, moved->id))
        return std::nullopt;
    const size_t count = nodes.children_num(parent).value_or(0);
    size_t spot = 0;
    while (spot < count) {
        const auto sibling = nodes.child_at(parent, spot);
        const auto key = sibling ? nodes.get_position(*sibling) : std::nullopt;
        if (!key || !(*key < *moved->op.position)) break;
        ++spot;
    }
    // A respacing of the siblings after the source moves it too, and leaves it there.
    if (spot > source_at) return std::nullopt;
    return GoneTextSpot{spot, moved->id};
}

// The text a fork of it whole took into `node`, its choice point: the take it made no copy for.
std::optional<vorn::TreeID> text_forked_whole(const vorn::TreeHandler& nodes, vorn::TreeID node) {
    if (!is_choice_point(nodes, node)) return std::nullopt;
    const auto takes = nodes.children(vorn::TreeParent::node(node));
    if (!takes) return std::nullopt;
    const auto taken = std::ranges::find_if(*takes, [&](vorn::TreeID take) {
        const auto meta = nodes.meta_map(take);
        return (take.peer != node.peer || take.counter < node.counter) && meta &&
               text_container_of(*meta).has_value();
    });
    if (taken == takes->end()) return std::nullopt;
    return *taken;
}

// The text a tail given back to the spot before sibling `spot` joins: the one ending there, else
// the one starting there, whose start the tail then takes, past the breaks m made that stand
// there again, on either side: whether one stands again there depends on the order the other
// writer's move and its repairs arrived in.
std::optional<std::pair<vorn::TreeID, bool>> text_at_spot(const vorn::TreeHandler& nodes,
                                                         const vorn::TreeParent& parent,
                                                         size_t spot, const MoveRecord& m) {
    const auto is_text = [&](std::optional<vorn::TreeID> node) {
        if (!node) return false;
        const auto meta = nodes.meta_map(*node);
        return meta && text_container_of(*meta).has_value();
    };
    for (size_t before_at = spot; before_at > 0; --before_at) {
        const auto before = nodes.child_at(parent, before_at - 1);
        if (is_text(before)) return std::pair(*before, false);
        // A fork of the text whole, unaware of the undo, took it into its choice point, which
        // stands for it there, as on the other side.
        if (const auto forked = before ? text_forked_whole(nodes, *before) : std::nullopt)
            return std::pair(*forked, false);
        if (!before || !made_by_the_cut(m, *before)) break;
    }
    auto after = nodes.child_at(parent, spot);
    while (after && !is_text(after) && made_by_the_cut(m, *after))
        after = nodes.child_at(parent, ++spot);
    if (is_text(after)) return std::pair(*after, true);
    if (const auto forked = after ? text_forked_whole(nodes, *after) : std::nullopt)
        return std::pair(*forked, true);
    return std::nullopt;
}

// The one text and tail a cut note names, when all the tail's copies are `me`'s: what an undo
// of `me`'s gave back.
const std::pair<Ulid, std::vector<vorn::ID>>* own_one_tail(const MoveRecord& record,
                                                           vorn::PeerID me) {
    const auto& copies = record.note.copies;
    if (record.note.cut_tail != std::optional(true) || copies.size() != 1 ||
        copies.front().second.empty() ||
        std::ranges::any_of(copies.front().second, [&](vorn::ID id) { return id.peer != me; }))
        return nullptr;
    return &copies.front();
}

// The record's source node, and the tail this writer gave back to it, while that node still
// holds the text the tail was given back to.
struct TailGivenBack {
    vorn::TreeID source;
    const std::pair<Ulid, std::vector<vorn::ID>>* given_back;
};
std::optional<TailGivenBack> own_tail_in_its_source(const vorn::TreeHandler& nodes,
                                                    const MoveRecord& record, vorn::PeerID me) {
    const auto* given_back = own_one_tail(record, me);
    if (!given_back) return std::nullopt;
    const vorn::TreeID source{record.source_meta.peer(), record.source_meta.counter()};
    const auto meta = nodes.meta_map(source);
    if (!meta || read_ulid_attribute(*meta) != given_back->first) return std::nullopt;
    return TailGivenBack{source, given_back};
}

// The text node the cut made in `parent`, deleted since by the undo that gave `back` back, and
// its key there; none unless exactly one such text node.
std::optional<std::pair<vorn::TreeID, vorn::FractionalIndex>> gone_cut_text(
    const vorn::VornDoc& doc, const vorn::TreeHandler& nodes, vorn::TreeID parent,
    const MoveRecord& m, vorn::ID back) {
    if (m.note.end <= m.move.counter) return std::nullopt;
    std::optional<std::pair<vorn::TreeID, vorn::FractionalIndex>> found;
    for (const auto& [id, op] : doc.tree_ops_of_change({m.move.peer, m.note.end - 1})) {
        if (id.peer != m.move.peer || id.counter < m.move.counter || id.counter >= m.note.end ||
            op.kind != vorn::TreeOp::Kind::Create || op.parent != parent || !op.position)
            continue;
        const auto meta = nodes.meta_map(op.target);
        if (!meta || !text_container_of(*meta)) continue;
        if (found || !deleted_by_the_undo(doc, op.target, back)) return std::nullopt;
        found.emplace(op.target, *op.position);
    }
    return found;
}

// Whether each of `typed`, typed at the cut m made by a writer who saw the cut and not the undo
// that gave `back` back, saw a move of the source since the cut, undone later or moved over
// unseen, that put it after the cut's text: that writer saw the tail above the head, and its
// words at the cut after the tail.
bool typed_seeing_the_head_below(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                                 const MoveRecord& m, vorn::TreeID source,
                                 std::span<const vorn::ID> typed, vorn::ID back) {
    if (typed.empty()) return false;
    const auto parent = nodes.parent_of(source);
    const auto parent_node = parent ? parent->as_node() : std::nullopt;
    const auto cut_text =
        parent_node ? gone_cut_text(doc, nodes, *parent_node, m, back) : std::nullopt;
    const auto cut_seen = doc.frontiers_to_vv(vorn::Frontiers(m.move));
    if (!cut_text || !cut_seen) return false;
    return std::ranges::all_of(typed, [&](vorn::ID id) {
        const auto typed_seen = doc.frontiers_to_vv(vorn::Frontiers(id));
        if (id.peer == back.peer || !typed_seen || !typed_seen->includes_id(m.move)) return false;
        const auto moved = last_crossing_move(doc, m.move, source, *cut_seen, *typed_seen);
        return moved && moved->op.parent == *parent_node && moved->op.position &&
               cut_text->second < *moved->op.position &&
               last_crossing_move(doc, id, source, *cut_seen, doc.oplog_vv());
    });
}

// How many characters the fork whose change did `kind` to `node` (moved the source into its
// take, or made its choice point) cut off the head of the text of `cut`, as its note there
// tells; none when no such note.
std::optional<size_t> forked_head_length(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                                         vorn::TreeID cut, vorn::TreeOp::Kind kind,
                                         vorn::TreeID node) {
    const auto meta = nodes.meta_map(cut);
    if (!meta) return std::nullopt;
    const vorn::VornValue value = meta->get_value();
    if (value.kind() != vorn::VornValue::Kind::Map) return std::nullopt;
    for (const auto& [key, entry] : value.as_map()) {
        const auto move = move_of_key(key);
        if (!move || entry.kind() != vorn::VornValue::Kind::String) continue;
        const auto note = read_move_value(entry.as_string());
        if (!note || note->cut_tail != std::optional(false)) continue;
        const auto ops = doc.tree_ops_of_change(*move);
        const bool by_the_fork = std::ranges::any_of(ops, [&](const auto& op) {
            return op.second.kind == kind && op.second.target == node;
        });
        if (by_the_fork) return note->taken.size();
    }
    return std::nullopt;
}

// How many letters from `from` on make up the tail given back as `back`: up to its last
// character, when all of it lies there in order. What others had written into the cut's text,
// which the undo carried back in among the tail, lies between and goes with it.
std::optional<size_t> tail_span(std::span<const Letter> letters, size_t from,
                                std::span<const vorn::ID> back) {
    size_t matched = 0;
    for (size_t at = from; at < letters.size() && matched < back.size(); ++at) {
        if (letters[at].id == back[matched] && ++matched == back.size()) return at + 1 - from;
    }
    return std::nullopt;
}

// A later Enter or paste of `me`'s out of the source's text, which saw the undo that gave `back`
// back and not the other writer's move `moved_by`, may have cut the tail given back off with
// its own tail: the note it left in the source's meta map names the copies it made of the
// tail, all in one text of its own. That text and those copies, in order.
std::optional<std::pair<Ulid, std::vector<vorn::ID>>> tail_cut_on(
    const vorn::VornDoc& doc, const vorn::TreeHandler& nodes, vorn::TreeID source,
    std::span<const vorn::ID> back, vorn::ID moved_by) {
    const auto meta = nodes.meta_map(source);
    if (!meta) return std::nullopt;
    const vorn::VornValue value = meta->get_value();
    if (value.kind() != vorn::VornValue::Kind::Map) return std::nullopt;
    const auto source_ulid = read_ulid_attribute(*meta);
    for (const auto& [key, entry] : value.as_map()) {
        const auto move = move_of_key(key);
        if (!move || move->peer != back.front().peer || entry.kind() != vorn::VornValue::Kind::String ||
            !change_saw(doc, *move, back.front()) || change_saw(doc, *move, moved_by))
            continue;
        const auto note = read_move_value(entry.as_string());
        if (!note || note->cut_tail != std::optional(true)) continue;
        std::optional<Ulid> node;
        std::vector<vorn::ID> copies;
        for (const vorn::ID id : back) {
            const auto copy = copy_of(*note, id);
            if (!copy || copy->first == source_ulid || (node && *node != copy->first)) break;
            node = copy->first;
            copies.push_back(copy->second);
        }
        if (node && copies.size() == back.size()) return std::pair(*node, std::move(copies));
    }
    return std::nullopt;
}

// Another writer's cut of the source, unaware of the undo that gave `back` back, carried the
// tail given back on into its own text, as its repairs carry what is typed into the stretch it
// cut: that text and the copies its repairs made of the tail, in order, when all lie there. So
// does that writer's undo that deleted the source, unaware, carrying the tail out of it; a
// fork's head takes no tail. Characters it did not carry stand as no_copy.
std::optional<std::pair<Ulid, std::vector<vorn::ID>>> tail_carried_on(
    const vorn::VornDoc& doc, const vorn::TreeHandler& nodes, vorn::TreeID source,
    std::span<const vorn::ID> back) {
    const auto meta = nodes.meta_map(source);
    if (!meta) return std::nullopt;
    const vorn::VornValue value = meta->get_value();
    if (value.kind() != vorn::VornValue::Kind::Map) return std::nullopt;
    for (const auto& [key, entry] : value.as_map()) {
        const auto move = move_of_key(key);
        if (!move || entry.kind() != vorn::VornValue::Kind::String ||
            change_saw(doc, *move, back.front()))
            continue;
        const auto note = read_move_value(entry.as_string());
        if (!note || note->cut_tail == std::optional(false)) continue;
        const std::vector<NotedCopy> copies = repaired_copies(value, *move);
        // An undo's carry took only what still stood there: the head of the tail may have gone
        // before, with a fork of it.
        const bool by_an_undo = !note->cut_tail.has_value();
        std::optional<Ulid> node;
        std::vector<vorn::ID> carried;
        for (const vorn::ID id : back) {
            const auto copy = std::ranges::lower_bound(copies, id, {}, &NotedCopy::source);
            const bool none = copy == copies.end() || copy->source != id;
            if (none && by_an_undo && !node) {
                carried.push_back(no_copy);
                continue;
            }
            if (none || (node && *node != copy->node)) break;
            node = copy->node;
            carried.push_back(copy->copy);
        }
        if (node && carried.size() == back.size()) return std::pair(*node, std::move(carried));
    }
    return std::nullopt;
}

// Where the tail given back to `text` begins: at its first character that stands, as those a
// rival's copies won against went again.
std::optional<PlaceNow> first_standing(const vorn::VornDoc& doc, const vorn::ContainerID& text,
                                       std::span<const vorn::ID> tail) {
    for (const vorn::ID id : tail) {
        const auto at = place_now(doc, text, id);
        if (!at || at->present) return at;
    }
    return std::nullopt;
}

// Where the run of `text` ending at `end` begins whose characters' changes saw none of `tail`.
// The tail given back may hold copies of more than one give-back, where a later move carried
// some of it off and back again: a change that saw an earlier give-back of the tail knew where
// it put its text, though not the latest copies of the tail's first characters.
uint64_t unaware_run_start(const vorn::VornDoc& doc, const vorn::TextHandler& text, uint64_t end,
                           std::span<const vorn::ID> tail) {
    // Each peer's changes see a prefix of its counters: seeing any of its characters in the
    // tail is seeing the earliest.
    std::map<vorn::PeerID, vorn::ID> earliest;
    for (const vorn::ID id : tail) {
        const auto [at, added] = earliest.try_emplace(id.peer, id);
        if (!added && id.counter < at->second.counter) at->second = id;
    }
    const auto saw_any = [&](vorn::ID id) {
        return std::ranges::any_of(
            earliest, [&](const auto& each) { return change_saw(doc, id, each.second); });
    };
    const std::vector<vorn::ID> ids = text.ids_in(0, end);
    uint64_t from = ids.size();
    while (from > 0 && !saw_any(ids[from - 1]))
        --from;
    return from;
}
// Whether `text` holds character `id` now.
bool holds(const vorn::VornDoc& doc, const vorn::ContainerID& text, vorn::ID id) {
    const auto place = place_now(doc, text, id);
    return place && place->present;
}

// How many of the tail's first characters stand in `text`, when all the rest are gone: deleted,
// or taken on by a cut unaware of the undo, whose copies stand where it put them. All of them
// otherwise.
size_t standing_start(const vorn::VornDoc& doc, const vorn::ContainerID& text,
                      std::span<const vorn::ID> tail) {
    size_t standing = 0;
    while (standing < tail.size() && holds(doc, text, tail[standing]))
        ++standing;
    const bool rest_gone = std::ranges::none_of(tail.subspan(standing),
                                                [&](vorn::ID id) { return holds(doc, text, id); });
    return standing > 0 && rest_gone ? standing : tail.size();
}

// How many of the tail's first characters are gone from `text`, while some after them stand: a
// fork of the first words, unaware of the undo, took them into its choice point.
size_t gone_ahead(const vorn::VornDoc& doc, const vorn::ContainerID& text,
                  std::span<const vorn::ID> tail) {
    size_t gone = 0;
    while (gone < tail.size() && !holds(doc, text, tail[gone]))
        ++gone;
    return gone < tail.size() ? gone : 0;
}

// How many of the `length` characters m's cut took went elsewhere ahead of those it wrote into
// `cut_text`, as a fork's word into its take: the cut's own copies there, as it made them, are
// the last it took. None when that cannot be read.
size_t ahead_of_the_cut_text(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                             vorn::TreeID cut_text, const MoveRecord& m, size_t length) {
    const auto meta = nodes.meta_map(cut_text);
    const auto text = meta ? text_container_of(*meta) : std::nullopt;
    const auto made = doc.frontiers_to_vv(vorn::Frontiers(vorn::ID{m.move.peer, m.note.end - 1}));
    if (!text || !made || m.note.end <= m.move.counter) return 0;
    auto past = vorn::TextPast::of(doc, text->id());
    if (!past || !past->move_to(doc, *made)) return 0;
    const size_t written = static_cast<size_t>(std::ranges::count_if(past->ids(), [&](vorn::ID id) {
        return id.peer == m.move.peer && id.counter >= m.move.counter && id.counter < m.note.end;
    }));
    return written > 0 && written < length ? length - written : 0;
}

// A tail given back that a later cut carried on whole into one text: that text's node, the text,
// and the tail's copies there, in order.
struct CarriedTail {
    vorn::TreeID node;
    vorn::ContainerID text;
    std::vector<vorn::ID> copies;
};

}  // namespace

Result<bool> Peer::follow_tails_moved_apart() {
    const vorn::PeerID me = doc_.peer_id();
    const vorn::TreeHandler nodes = tree();
    bool moved = false;
    // The copies in `text` that an undo gave back of what the repairs of the record's move took,
    // by their notes beside its source, sorted.
    const auto repairs_given_back = [&](const MoveRecord& record, const vorn::ContainerID& text) {
        std::vector<vorn::ID> back;
        const auto meta = vorn::try_get_map(doc_, record.source_meta);
        if (!meta) return back;
        for (const NotedCopy& repaired : repaired_copies(meta->get_value(), record.move)) {
            const auto held = text_holding(repaired.node, repaired.copy);
            if (!held) continue;
            for (const auto& [held_in, copy] : copies_in_any_text(*held, repaired.copy)) {
                if (held_in == text) back.push_back(copy);
            }
        }
        std::ranges::sort(back);
        return back;
    };
    // A tail given back to the text that a cut of another writer's, unaware of the cut the undo
    // took back, had carried the source's end into: that text stands for the source.
    const auto own_tail_given_elsewhere = [&](const MoveRecord& record) -> std::optional<TailGivenBack> {
        const auto* given_back = own_one_tail(record, me);
        const auto node = given_back ? node_by_ulid(given_back->first) : std::nullopt;
        if (!node) return std::nullopt;
        return TailGivenBack{*node, given_back};
    };
    // A tail given back to a text that another writer's undo, unaware of this one, deleted since:
    // that undo's repair carried it out, and where it carried it whole into one text, that text
    // stands for the source.
    const auto tail_carried_out = [&](const MoveRecord& record) -> std::optional<CarriedTail> {
        const auto* given_back = own_one_tail(record, me);
        if (!given_back || record.pieces.size() != 1 || node_by_ulid(given_back->first))
            return std::nullopt;
        std::optional<vorn::ContainerID> held_in;
        std::vector<vorn::ID> copies;
        for (const vorn::ID id : given_back->second) {
            const auto later = copies_in_any_text(record.pieces.front().target, id);
            const auto in_one = std::ranges::find_if(later, [&](const auto& copy) {
                return (!held_in || copy.first == *held_in) && holds(doc_, copy.first, copy.second);
            });
            if (in_one == later.end()) return std::nullopt;
            held_in = in_one->first;
            copies.push_back(in_one->second);
        }
        const auto ulid = held_in ? node_of_text_container(*held_in) : std::nullopt;
        const auto node = ulid ? node_by_ulid(*ulid) : std::nullopt;
        if (!node) return std::nullopt;
        return CarriedTail{*node, *held_in, std::move(copies)};
    };
    // The text node that holds `text` now, while it lies among `parent`'s children.
    const auto node_among = [&](const vorn::TreeParent& parent,
                                const vorn::ContainerID& text) -> std::optional<vorn::TreeID> {
        const auto ulid = node_of_text_container(text);
        const auto node = ulid ? node_by_ulid(*ulid) : std::nullopt;
        const auto in = node ? nodes.parent_of(*node) : std::nullopt;
        if (!in || !(*in == parent)) return std::nullopt;
        return node;
    };
    // Where the head that m's cut left stands among `parent`'s children: in the source, or in
    // the text a later cut, aware of the undo or not, carried it on to. The head is what the
    // cut's writer saw of the source and the cut did not take; none when the cut took it whole:
    // the source and the cut's text stand for one.
    const auto head_stands_at = [&](const MoveRecord& m, vorn::TreeID source,
                                    const vorn::TreeParent& parent) -> std::optional<size_t> {
        const auto seen = doc_.frontiers_to_vv(vorn::Frontiers(m.move));
        if (!seen) return std::nullopt;
        const auto of_the_head = [&](vorn::ID id) {
            return seen->includes_id(id) &&
                   std::ranges::find(m.note.taken, id) == m.note.taken.end();
        };
        const vorn::TextHandler text = vorn::get_text(doc_, m.source);
        if (std::ranges::any_of(text.ids_in(0, text.len()), of_the_head))
            return nodes.index_among_siblings(source);
        const auto meta = nodes.meta_map(source);
        const vorn::VornValue value = meta ? meta->get_value() : vorn::VornValue{};
        if (value.kind() != vorn::VornValue::Kind::Map) return std::nullopt;
        for (const auto& [key, entry] : value.as_map()) {
            if ((!move_of_key(key) && !repair_of_key(key)) ||
                entry.kind() != vorn::VornValue::Kind::String)
                continue;
            const auto note = read_move_value(entry.as_string());
            if (!note) continue;
            const auto first = std::ranges::find_if(note->taken, of_the_head);
            if (first == note->taken.end()) continue;
            for (const auto& [held_in, copy] : with_later_copies({{m.source, *first}})) {
                const auto node =
                    holds(doc_, held_in, copy) ? node_among(parent, held_in) : std::nullopt;
                if (node) return nodes.index_among_siblings(*node);
            }
        }
        return std::nullopt;
    };
    // A later cut out of the source, aware of the undo or not, may have carried the whole tail
    // on into one text, by its move or by a repair of it, and an undo of that cut back into the
    // source; or the tail's first characters, when a cut unaware of the undo had taken the rest
    // on out of the cut's text, as a fork of its last word.
    const auto tail_carried_on = [&](const vorn::TreeParent& parent,
                                     const vorn::ContainerID& source_text,
                                     std::span<const vorn::ID> back) -> std::optional<CarriedTail> {
        std::optional<vorn::ContainerID> held_in;
        std::optional<uint64_t> last_at;
        std::vector<vorn::ID> copies;
        for (const vorn::ID id : back) {
            const size_t found = copies.size();
            for (const auto& [text, copy] : with_later_copies({{source_text, id}})) {
                if ((text == source_text && copy == id) || (held_in && text != *held_in)) continue;
                const auto place = place_now(doc_, text, copy);
                if (!place || !place->present || (last_at && place->index <= *last_at)) continue;
                held_in = text;
                last_at = place->index;
                copies.push_back(copy);
                break;
            }
            if (copies.size() == found && copies.empty()) return std::nullopt;
            if (copies.size() == found) break;
        }
        const auto node = held_in ? node_among(parent, *held_in) : std::nullopt;
        if (!node) return std::nullopt;
        return CarriedTail{*node, *held_in, std::move(copies)};
    };
    // record_move keeps its records in moves_: derived_ stays as it is meanwhile.
    for (const MoveRecord& record : derived_) {
        const std::optional<CarriedTail> carried_out = tail_carried_out(record);
        auto own = carried_out ? TailGivenBack{carried_out->node, own_one_tail(record, me)}
                               : own_tail_in_its_source(nodes, record, me);
        if (!own) own = own_tail_given_elsewhere(record);
        if (!own) continue;
        const auto [source, given_back] = *own;
        const std::vector<vorn::ID>& back = given_back->second;
        const auto parent = nodes.parent_of(source);
        const auto parent_node = parent ? parent->as_node() : std::nullopt;
        const auto source_at = nodes.index_among_siblings(source);
        if (!parent_node || !source_at) continue;
        const auto moved_in_unseen =
            moved_in_unseen_by_the_last(doc_, nodes, source, record.move, back.front());
        if (!moved_in_unseen && moved_aware_of_the_undo(doc_, nodes, source, back.front()))
            continue;
        std::optional<vorn::TreeID> before_run;
        // Or the text at the start of which the tail goes.
        std::optional<vorn::TreeID> after_run;
        // Or the text the tail goes into, and where.
        std::optional<std::pair<vorn::TreeID, uint64_t>> into;
        // Or a text of its own that the tail goes into, made first among the siblings.
        bool leads = false;
        // The other writer's move of the cut's text up before the source, when that is where the
        // tail goes.
        std::optional<vorn::ID> line_moved_by;
        // Where a later cut carried the tail on to, when it goes from there into the cut's text.
        std::optional<CarriedTail> carried;
        if (moved_in_unseen) {
            // The other writer moved the source on past the cut's nodes, and the undo's writer,
            // unaware of that, moved it on, tail and all: the tail leads the source's text, before
            // the head, as the one saw them, where the other put both.
            if (moved_along_with_the_cut(doc_, nodes, *parent, record, moved_in_unseen->id))
                continue;
            const auto run_key = gone_run_key(doc_, nodes, *parent_node, record, back.front());
            const auto& op = moved_in_unseen->op;
            if (!run_key || op.parent != *parent_node || !op.position || !(*run_key < *op.position))
                continue;
            after_run = source;
        } else if (moved_in_aware_of_the_cut(doc_, nodes, source, record.move, back.front()) &&
                   !cut_text_moved_up_with_the_source(doc_, nodes, *parent, record, source)) {
            if (moved_along_with_the_cut(doc_, nodes, *parent, record, nodes.last_move_of(source)))
                continue;
            // The source itself went on past the cut's nodes: the tail stays where they stood.
            const auto run_key = gone_run_key(doc_, nodes, *parent_node, record, back.front());
            const auto source_key = nodes.get_position(source);
            if (!run_key || !source_key || !(*run_key < *source_key)) continue;
            for (size_t i = *source_at; i > 0 && !before_run; --i) {
                const auto sibling = nodes.child_at(*parent, i - 1);
                const auto key = sibling ? nodes.get_position(*sibling) : std::nullopt;
                if (key && *key < *run_key) before_run = sibling;
            }
            // The cut's nodes led the siblings, a break of another's after them: joining the
            // text past that break would run the tail into its paragraph.
            leads = !before_run &&
                    !cut_made_a_choice_point(doc_, nodes, *parent_node, record);
        } else if (const auto moved_on = first_of_the_cut_moved_on(doc_, nodes, *parent, record,
                                                                   back.front(), *source_at)) {
            before_run = nodes.child_at(*parent, *moved_on - 1);
        } else if (const auto head_at = head_stands_at(record, source, *parent);
                   head_at &&
                   (into = cut_text_standing_above(doc_, nodes, *parent, *parent_node, record,
                                                   back.front(), back.size(), *head_at))) {
            // The other writer's move of the cut's text up, before the head, won against the
            // undo's delete of it.
            if (!holds(doc_, record.source, back.front()))
                carried = tail_carried_on(*parent, record.source, back);
        } else if (const auto spot = spot_of_the_gone_cut_text(doc_, nodes, *parent, *parent_node,
                                                               record, back.front(), *source_at)) {
            // The other writer moved the cut's text up before the source.
            const auto text = text_at_spot(nodes, *parent, spot->spot, record);
            line_moved_by = spot->moved_by;
            if (text) {
                (text->second ? after_run : before_run) = text->first;
            } else if (spot->spot == 0) {
                // At the top, a break that writer made before the undo reached it: a cut of the
                // moved text. The tail stood before it there, in a text of its own.
                const auto first_sibling = nodes.child_at(*parent, 0);
                leads = first_sibling && change_saw(doc_, first_sibling->id(), record.move) &&
                        !change_saw(doc_, first_sibling->id(), back.front());
                if (!leads) continue;
            } else {
                continue;
            }
        } else {
            const auto next = nodes.child_at(*parent, *source_at + 1);
            if (!next || !moved_in_aware_of_the_cut(doc_, nodes, *next, record.move, back.front()))
                continue;
            const auto run_key = gone_run_key(doc_, nodes, *parent_node, record, back.front());
            if (!run_key) continue;
            bool aware = true;
            for (size_t i = *source_at + 1;; ++i) {
                const auto sibling = nodes.child_at(*parent, i);
                const auto key = sibling ? nodes.get_position(*sibling) : std::nullopt;
                // A node of the cut that stands again, where a move unaware of the undo put it
                // back, ends what that writer moved in between: the tail stays before it.
                if (!key || !(*key < *run_key) || made_by_the_cut(record, *sibling)) break;
                aware = aware && moved_in_aware_of_the_cut(doc_, nodes, *sibling, record.move, back.front());
                before_run = sibling;
            }
            if (!aware) continue;
        }
        if (!before_run && !after_run && !into && !leads) continue;
        std::optional<vorn::TextHandler> target;
        std::optional<Ulid> target_node;
        if (!leads) {
            const auto target_meta =
                nodes.meta_map(into ? into->first : before_run ? *before_run : *after_run);
            target = target_meta ? text_container_of(*target_meta) : std::nullopt;
            target_node = target_meta ? read_ulid_attribute(*target_meta) : std::nullopt;
            if (!target || !target_node) continue;
        }
        // The given-back characters still in the source, where the undo left them together, or
        // where a later cut of this writer's carried them on together.
        vorn::TreeID holder = source;
        const auto source_meta = nodes.meta_map(source);
        const auto source_text = source_meta ? text_container_of(*source_meta) : std::nullopt;
        if (!source_text) continue;
        vorn::TextHandler text = *source_text;
        std::span<const vorn::ID> tail = back;
        std::optional<std::pair<Ulid, std::vector<vorn::ID>>> cut_on;
        if (into && carried) {
            holder = carried->node;
            text = vorn::get_text(doc_, carried->text);
            tail = carried->copies;
        } else if (carried_out) {
            tail = carried_out->copies;
        } else if (const auto in_source = place_now(doc_, text.id(), back.front());
                   line_moved_by && (!in_source || !in_source->present) &&
                   (cut_on = tail_cut_on(doc_, nodes, source, back, *line_moved_by))) {
            const auto node = node_by_ulid(cut_on->first);
            if (!node) continue;
            const auto meta = nodes.meta_map(*node);
            const auto held = meta ? text_container_of(*meta) : std::nullopt;
            if (!held) continue;
            holder = *node;
            text = *held;
            tail = cut_on->second;
        }
        // A cut of the other writer's, unaware of the undo, may have taken the end of the cut's
        // text on from where that writer moved it, or before, as a fork of its last word: what
        // stands here of the tail follows it.
        if (line_moved_by || into) tail = tail.first(standing_start(doc_, text.id(), tail));
        // What stands of it follows the line, the words before those left where the fork put them.
        if (line_moved_by) tail = tail.subspan(gone_ahead(doc_, text.id(), tail));
        const auto first = place_now(doc_, text.id(), tail.front());
        if (!first || !first->present) continue;
        const std::vector<Letter> letters = letters_of(text);
        auto count = tail_span(letters, first->index, tail);
        if (!count) continue;
        // What the cut's repairs had carried of others' typing after the tail, which the undo
        // gave back beside it, goes on with it.
        const std::vector<vorn::ID> repairs_back = repairs_given_back(record, text.id());
        while (first->index + *count < letters.size() &&
               std::ranges::binary_search(repairs_back, letters[first->index + *count].id))
            ++*count;
        const auto start = letters.begin() + static_cast<std::ptrdiff_t>(first->index);
        std::vector<vorn::ID> taken;
        for (auto letter = start; letter != start + static_cast<std::ptrdiff_t>(*count); ++letter)
            taken.push_back(letter->id);

        commit();
        const uint64_t source_len = text.len();
        TRY(text.delete_(first->index, *count, vorn::TextHandler::PosUnit::Unicode));
        std::optional<vorn::TreeID> made;
        if (leads) {
            made = TRY(nodes.create_at(*parent, 0));
            target_node = TRY(fill_text_node(nodes, *made, {}));
            const auto made_meta = nodes.meta_map(*made);
            target = made_meta ? text_container_of(*made_meta) : std::nullopt;
            if (!target) return std::unexpected(Error::Malformed{"text"});
        }
        const uint64_t at = into ? into->second : before_run ? target->len() : 0;
        TRY(insert_letters(*target, at, std::span(start, *count)));
        const MovedTo piece{*target_node, at, *count, made};
        TRY(record_move(holder, true, source_len, std::span(&piece, 1), std::move(taken)));
        vorn::commit_with(doc_, vorn::set_commit_origin({}, repair_origin));
        moved = true;
    }
    return moved;
}

Result<bool> Peer::put_heads_typed_at_cuts_first() {
    const vorn::PeerID me = doc_.peer_id();
    const vorn::TreeHandler nodes = tree();
    bool moved = false;
    // record_move keeps its records in moves_: derived_ stays as it is meanwhile.
    for (const MoveRecord& record : derived_) {
        const auto own = record.note.taken.empty() ? std::nullopt
                                                   : own_tail_in_its_source(nodes, record, me);
        if (!own) continue;
        const auto [source, given_back] = *own;
        const std::vector<vorn::ID>& tail = given_back->second;
        const vorn::TextHandler text = vorn::get_text(doc_, record.source);
        const auto first = first_standing(doc_, text.id(), tail);
        const auto last = place_now(doc_, text.id(), tail.back());
        // The characters the cut took, all gone, stand where the head ended.
        const auto cut = place_now(doc_, text.id(), record.note.taken.front());
        if (!first || !last || !cut || !first->present || cut->present ||
            (last->present && last->index < first->index))
            continue;
        if (last->present) {
            // Typed at the cut before the tail, by writers who saw the tail above the head.
            std::vector<vorn::ID> typed;
            for (uint64_t at = first->index; at > 0; --at) {
                const std::vector<vorn::ID> before = text.ids_in(at - 1, 1);
                if (before.size() != 1 || before.front().peer == tail.front().peer ||
                    !change_saw(doc_, before.front(), record.move) ||
                    change_saw(doc_, before.front(), tail.front()))
                    break;
                typed.insert(typed.begin(), before.front());
            }
            if (typed_seeing_the_head_below(doc_, nodes, record, source, typed, tail.front())) {
                const std::vector<Letter> letters = letters_of(text);
                if (letters.size() != text.len()) continue;
                const uint64_t count = typed.size();
                const uint64_t below = first->index - count;

                commit();
                const uint64_t source_len = text.len();
                const auto start = letters.begin() + static_cast<std::ptrdiff_t>(below);
                TRY(text.delete_(below, count, vorn::TextHandler::PosUnit::Unicode));
                const uint64_t at = last->index + 1 - count;
                TRY(insert_letters(text, at, std::span(start, count)));
                const MovedTo piece{given_back->first, at, count};
                TRY(record_move(source, true, source_len, std::span(&piece, 1), std::move(typed)));
                vorn::commit_with(doc_, vorn::set_commit_origin({}, repair_origin));
                moved = true;
                continue;
            }
        }
        uint64_t from = last->index + 1;
        if (!last->present) {
            // A later move of the undo's writer carried the tail's end on: what was typed at the
            // cut is what that writer had not seen there, after the rest of the tail.
            from = unaware_run_start(doc_, text, cut->index, tail);
            if (from <= first->index) continue;
        }
        if (cut->index <= from) continue;
        const size_t count = cut->index - from;
        const std::vector<vorn::ID> typed = text.ids_in(from, count);
        const bool unaware = std::ranges::all_of(typed, [&](vorn::ID id) {
            const auto saw = doc_.frontiers_to_vv(vorn::Frontiers(id));
            return saw && !saw->includes_id(tail.front());
        });
        if (typed.size() != count || !unaware ||
            typed_seeing_the_head_below(doc_, nodes, record, source, typed, tail.front()))
            continue;
        const std::vector<Letter> letters = letters_of(text);
        if (letters.size() != text.len()) continue;

        commit();
        const uint64_t source_len = text.len();
        const auto start = letters.begin() + static_cast<std::ptrdiff_t>(from);
        TRY(text.delete_(from, count, vorn::TextHandler::PosUnit::Unicode));
        TRY(insert_letters(text, first->index, std::span(start, count)));
        const MovedTo piece{given_back->first, first->index, count};
        TRY(record_move(source, true, source_len, std::span(&piece, 1), typed));
        vorn::commit_with(doc_, vorn::set_commit_origin({}, repair_origin));
        moved = true;
    }
    return moved;
}

Result<bool> Peer::put_tails_after_forks_across() {
    const vorn::PeerID me = doc_.peer_id();
    const vorn::TreeHandler nodes = tree();
    bool moved = false;
    // record_move keeps its records in moves_: derived_ stays as it is meanwhile.
    for (const MoveRecord& record : derived_) {
        const auto own = own_tail_in_its_source(nodes, record, me);
        if (!own) continue;
        const auto [cut_source, given_back] = *own;
        const std::vector<vorn::ID>& back = given_back->second;
        vorn::TreeID source = cut_source;
        vorn::ContainerID source_text = record.source;
        std::vector<vorn::ID> tail_there = back;
        // A fork across from before the cut took the source into its take; a fork of the cut
        // text's head left its choice point right after the source, once the undo took the
        // cut's nodes between them. A cut that left its source empty made two texts that stand
        // for one: the choice point already goes before the source.
        const bool forked_across =
            moved_in_aware_of_the_cut(doc_, nodes, source, record.move, back.front());
        std::optional<vorn::TreeID> alt;
        if (forked_across) {
            const auto take = nodes.parent_of(source);
            const auto take_node = take ? take->as_node() : std::nullopt;
            const auto alt_parent = take_node ? nodes.parent_of(*take_node) : std::nullopt;
            alt = alt_parent ? alt_parent->as_node() : std::nullopt;
        } else {
            const auto choice_point_after = [&](vorn::TreeID text_node,
                                                const vorn::ContainerID& text,
                                                size_t tail_length) -> std::optional<vorn::TreeID> {
                const auto at = nodes.index_among_siblings(text_node);
                const auto parent = nodes.parent_of(text_node);
                if (!at || !parent || vorn::get_text(doc_, text).len() <= tail_length)
                    return std::nullopt;
                const auto next = nodes.child_at(*parent, *at + 1);
                if (!next || !is_choice_point(nodes, *next)) return std::nullopt;
                return next;
            };
            alt = choice_point_after(source, source_text, back.size());
            // Carried on by another writer's cut, or out of the source by that writer's undo that
            // deleted it, the tail and its head stand in that text, which the choice point follows.
            const auto carried = alt ? std::nullopt : tail_carried_on(doc_, nodes, source, back);
            const auto holder = carried ? node_by_ulid(carried->first) : std::nullopt;
            std::optional<vorn::TextHandler> holder_text;
            if (holder) {
                if (const auto holder_meta = nodes.meta_map(*holder))
                    holder_text = text_container_of(*holder_meta);
            }
            if (holder_text) {
                const auto standing = std::ranges::count_if(
                    carried->second, [](vorn::ID id) { return id != no_copy; });
                alt = choice_point_after(*holder, holder_text->id(), size_t(standing));
                source = *holder;
                source_text = holder_text->id();
                tail_there = carried->second;
            }
        }
        if (!alt || !is_choice_point(nodes, *alt)) continue;
        const auto outer = nodes.parent_of(*alt);
        const auto outer_node = outer ? outer->as_node() : std::nullopt;
        const auto alt_at = nodes.index_among_siblings(*alt);
        if (!outer_node || !alt_at) continue;
        // The fork cut the head off the cut's text, which stood right after its choice point:
        // what that text kept, the undo gave back at the end of the source. The keys need not
        // tell so: a repair shows a cut's texts after their source wherever another writer's
        // move of the source left it among them.
        const auto cut_text = gone_cut_text(doc_, nodes, *outer_node, record, back.front());
        if (!cut_text) continue;
        const auto forked =
            forked_across
                ? forked_head_length(doc_, nodes, cut_text->first, vorn::TreeOp::Kind::Move, source)
                : forked_head_length(doc_, nodes, cut_text->first, vorn::TreeOp::Kind::Create, *alt);
        // A fork's cut gave its word to the take ahead of the text it cut off: the fork across
        // took its head from that text on.
        const size_t ahead =
            ahead_of_the_cut_text(doc_, nodes, cut_text->first, record, tail_there.size());
        if (!forked || *forked == 0 || ahead + *forked >= tail_there.size()) continue;
        const std::span<const vorn::ID> tail = std::span(tail_there).subspan(ahead + *forked);
        const vorn::TextHandler text = vorn::get_text(doc_, source_text);
        const auto first = place_now(doc_, text.id(), tail.front());
        if (!first || !first->present) continue;
        const std::vector<Letter> letters = letters_of(text);
        size_t count = 0;
        while (first->index + count < letters.size() && count < tail.size() &&
               letters[first->index + count].id == tail[count])
            ++count;
        if (count != tail.size()) continue;
        const auto start = letters.begin() + static_cast<std::ptrdiff_t>(first->index);
        // What a writer who had the undo typed after the tail goes on after it.
        const bool typed_after_the_undo =
            std::all_of(start + static_cast<std::ptrdiff_t>(count), letters.end(),
                        [&](const Letter& letter) { return change_saw(doc_, letter.id, back.front()); });
        if (!typed_after_the_undo) continue;
        count = letters.size() - first->index;
        std::vector<vorn::ID> taken;
        for (auto letter = start; letter != letters.end(); ++letter) taken.push_back(letter->id);

        commit();
        const uint64_t source_len = text.len();
        TRY(text.delete_(first->index, count, vorn::TextHandler::PosUnit::Unicode));
        const vorn::TreeID made = TRY(nodes.create_at(*outer, *alt_at + 1));
        const Ulid made_id = TRY(fill_text_node(nodes, made, {}));
        const auto made_meta = nodes.meta_map(made);
        const auto target = made_meta ? text_container_of(*made_meta) : std::nullopt;
        if (!target) return std::unexpected(Error::Malformed{"text"});
        TRY(insert_letters(*target, 0, std::span(start, count)));
        const MovedTo piece{made_id, 0, count, made};
        TRY(record_move(source, true, source_len, std::span(&piece, 1), std::move(taken)));
        vorn::commit_with(doc_, vorn::set_commit_origin({}, repair_origin));
        moved = true;
    }
    return moved;
}

}  // namespace penloft::core

