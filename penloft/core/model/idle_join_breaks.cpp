// A block move carries a paragraph with the break in front of it. Another writer, unaware of
// the move, may take that break along with a block of theirs, and the paragraph then runs into
// whatever now lies before it, text neither writer put beside it. A writer unaware of the move
// may also have joined the next paragraph to it, deleting the break between them: once the move
// has taken the paragraph away from there, that join runs nothing on after it. The join's break
// parts the paragraph from the text it ran into: every peer that finds this writes that same
// node at the key the two texts give it.
#include <algorithm>

#include "penloft/core/model/attributes.h"
#include "penloft/core/model/block_nodes.h"
#include "penloft/core/model/change_tree_ops.h"
#include "penloft/core/model/peer.h"

namespace penloft::core {

namespace {

// The siblings right before and after `node` as a writer who had seen all ops up to, not
// including, `op` saw them.
struct Neighbours {
    std::optional<vorn::TreeID> before;
    std::optional<vorn::TreeID> after;
};
Neighbours neighbours_before(const vorn::VornDoc& doc, vorn::ID op, vorn::TreeID node) {
    vorn::VersionVector before = seen_by(doc, op);
    before.set(op.peer, op.counter);
    const auto last = last_tree_ops_within(doc, before);
    const auto own = last.find(node);
    if (own == last.end() || own->second.kind == vorn::TreeOp::Kind::Delete || !own->second.position)
        return {};
    const auto parent = own->second.parent;
    const std::pair key{*own->second.position, node};
    std::optional<std::pair<vorn::FractionalIndex, vorn::TreeID>> lower;
    std::optional<std::pair<vorn::FractionalIndex, vorn::TreeID>> upper;
    for (const auto& [other, other_op] : last) {
        if (other == node || other_op.kind == vorn::TreeOp::Kind::Delete || other_op.parent != parent ||
            !other_op.position)
            continue;
        const std::pair other_key{*other_op.position, other};
        if (other_key < key && (!lower || *lower < other_key)) lower = other_key;
        if (key < other_key && (!upper || other_key < *upper)) upper = other_key;
    }
    Neighbours found;
    if (lower) found.before = lower->second;
    if (upper) found.after = upper->second;
    return found;
}

// Whether `first` stands right before `second` under `parent`.
bool right_before(const vorn::TreeHandler& nodes, const vorn::TreeParent& parent, vorn::TreeID first,
                  vorn::TreeID second) {
    if (nodes.parent_of(first) != parent || nodes.parent_of(second) != parent) return false;
    const auto a = nodes.index_among_siblings(first);
    const auto b = nodes.index_among_siblings(second);
    return a && b && *a + 1 == *b;
}

// The break the block move that stands for `paragraph` carried right in front of it, with that
// move's id; none when the paragraph stands by no such move.
std::optional<std::pair<vorn::ID, vorn::TreeID>> break_carried_in_front(const vorn::TreeHandler& nodes,
                                                                       ChangeTreeOps& ops,
                                                                       vorn::TreeID paragraph) {
    const auto standing = nodes.last_move_of(paragraph);
    if (!standing || standing->counter == 0) return std::nullopt;
    const auto own = ops.at(*standing);
    const auto brk = ops.at(vorn::ID{standing->peer, standing->counter - 1});
    if (!own || !brk || own->change.id != brk->change.id || own->op.kind != vorn::TreeOp::Kind::Move ||
        brk->op.kind != vorn::TreeOp::Kind::Move || own->op.target != paragraph ||
        own->op.parent != brk->op.parent || !own->op.position || !brk->op.position ||
        !(*brk->op.position < *own->op.position) || !is_paragraph_break(nodes, brk->op.target))
        return std::nullopt;
    return std::pair(*standing, brk->op.target);
}

// Whether a writer aware of `move` deleted `brk` while `first` stood right before it: that
// writer meant the paragraph to run on after `first`.
bool joined_on_purpose(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes, vorn::TreeID brk,
                       vorn::ID move, vorn::TreeID first) {
    const auto deleted = nodes.deletion_of(brk);
    if (!deleted || !seen_by(doc, *deleted).includes_id(move)) return false;
    return neighbours_before(doc, *deleted, brk).before == first;
}

}  // namespace

Result<bool> Peer::part_paragraphs_with_breaks_of_idle_joins(std::span<const vorn::TreeID> moved) {
    const vorn::TreeHandler nodes = tree();
    // Read once, and only when a text ran into another: a long history holds many.
    std::optional<std::vector<std::pair<vorn::TreeID, vorn::ID>>> joined;
    const auto joined_breaks = [&]() -> const std::vector<std::pair<vorn::TreeID, vorn::ID>>& {
        if (joined) return *joined;
        joined.emplace();
        for (const vorn::TreeID brk : nodes.children(vorn::TreeParent::deleted()).value_or(std::vector<vorn::TreeID>{})) {
            const auto join = nodes.deletion_of(brk);
            if (join && is_paragraph_break(nodes, brk)) joined->emplace_back(brk, *join);
        }
        std::ranges::sort(*joined);
        return *joined;
    };
    const std::vector<vorn::TreeID> seqs = seqs_holding(nodes, moved);
    ChangeTreeOps ops(doc_);
    bool placed = false;
    for (const vorn::TreeID seq : seqs) {
        const vorn::TreeParent parent = vorn::TreeParent::node(seq);
        const auto children = nodes.children(parent);
        if (!children) continue;
        for (size_t at = 0; at + 1 < children->size(); ++at) {
            const vorn::TreeID first = (*children)[at];
            const vorn::TreeID second = (*children)[at + 1];
            if (!is_text(nodes, first) || !is_text(nodes, second) ||
                cut_from(nodes, first, second, CutEnd::either) ||
                cut_from(nodes, second, first, CutEnd::either))
                continue;
            const auto carried = break_carried_in_front(nodes, ops, second);
            if (!carried) continue;
            const auto [move, carried_break] = *carried;
            if (joined_on_purpose(doc_, nodes, carried_break, move, first)) continue;
            for (const auto& [brk, join] : joined_breaks()) {
                if (seen_by(doc_, join).includes_id(move) || seen_by(doc_, move).includes_id(join)) continue;
                const Neighbours ran = neighbours_before(doc_, join, brk);
                // Only the join of the next paragraph to this one, which it no longer runs on after.
                if (ran.before != second || !ran.after || right_before(nodes, parent, second, *ran.after)) continue;
                const auto meta = nodes.meta_map(brk);
                const auto ulid = meta ? read_ulid_attribute(*meta) : std::nullopt;
                if (!ulid || node_by_ulid(*ulid)) continue;
                const auto key = vorn::FractionalIndex::make(nodes.get_position(first), nodes.get_position(second));
                if (!key) break;
                if (TRY(nodes.create_at_position(brk, parent, *key))) {
                    placed = true;
                    index_.invalidate();
                }
                break;
            }
            if (placed) break;
        }
    }
    return placed;
}

}  // namespace penloft::core
