// A fork across siblings moves whole nodes into its take. A writer who had not seen the fork
// may move one of them elsewhere at once, and the tree keeps whichever move sorts last: the
// take would then lose a text or the marker between two of its texts, by the order of the two
// moves' clocks alone. The fork keeps them: each goes back where the fork's own op put it, the
// key read off the op log, so every peer writes the same place. What such a writer moved in
// among those nodes, as an undo of a block move that had carried a paragraph away from between
// them, goes into the take between them too; so does a line cut off one of them that such a
// writer moved in among them since, as a block move of a pasted line.
#include <algorithm>
#include <vector>

#include "penloft/core/model/block_nodes.h"
#include "penloft/core/model/earlier_keys.h"
#include "penloft/core/model/moves.h"
#include "penloft/core/model/peer.h"
#include "penloft/core/model/respace.h"

namespace penloft::core {

namespace {

// The key under `parent` that the move `last` gave a node, when a change unaware of the fork
// made that move there.
std::optional<vorn::FractionalIndex> key_moved_unaware(const vorn::VornDoc& doc, vorn::ID last,
                                                       vorn::ID fork,
                                                       const vorn::TreeParent& parent) {
    if (change_saw(doc, last, fork) || change_saw(doc, fork, last)) return std::nullopt;
    for (const auto& [id, op] : doc.tree_ops_of_change(last)) {
        if (id != last) continue;
        if (op.kind != vorn::TreeOp::Kind::Move || !op.position ||
            vorn::TreeParent::from_op_parent(op.parent) != parent)
            return std::nullopt;
        return op.position;
    }
    return std::nullopt;
}

// Whether a tail cut out of one of `texts` made `node` and `last`, an edit after that cut, moved
// it since: the line was put there on purpose, where no repair of the cut reads it.
bool moved_on_since_cut(std::span<const vorn::TreeID> texts, const vorn::TreeHandler& nodes,
                        vorn::TreeID node, vorn::ID last) {
    return std::ranges::any_of(texts, [&](vorn::TreeID text) {
        const auto meta = nodes.meta_map(text);
        const vorn::VornValue value = meta ? meta->get_value() : vorn::VornValue();
        if (value.kind() != vorn::VornValue::Kind::Map) return false;
        return std::ranges::any_of(value.as_map(), [&](const auto& entry) {
            const auto move = move_of_key(entry.first);
            if (!move || entry.second.kind() != vorn::VornValue::Kind::String) return false;
            const auto note = read_move_value(entry.second.as_string());
            if (!note || note->cut_tail != true) return false;
            const auto made = [&](vorn::ID id) {
                return id.peer == move->peer && id.counter >= move->counter &&
                       id.counter < note->end;
            };
            return made(node.id()) && !made(last);
        });
    });
}

// The fork took its first and last nodes whole, as `whole` lists them, out of `parent`, or cut
// its first text at `cut_at`, the key it gave its choice point right after that text: a node
// that a change unaware of the fork moved between their keys there, lying beside the choice
// point, goes into the take after the nodes whose keys came before its own, so it stands between
// the paragraphs its writer put it between. Keys of the fork's peer, so every peer writes the
// same places. Whether any moved.
Result<bool> take_nodes_moved_in_among(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                                       vorn::TreeID alt, vorn::TreeID take, vorn::ID fork,
                                       const vorn::TreeParent& parent,
                                       std::span<const vorn::TreeID> whole,
                                       const std::optional<vorn::FractionalIndex>& cut_at) {
    const auto alt_at = nodes.index_among_siblings(alt);
    if (!alt_at || nodes.parent_of(alt) != parent) return false;
    const auto moved_key = [&](vorn::TreeID node) -> std::optional<vorn::FractionalIndex> {
        const auto last = nodes.last_move_of(node);
        if (!last || *last == node.id()) return std::nullopt;
        return key_moved_unaware(doc, *last, fork, parent);
    };
    const auto next_to_alt = [&](size_t at) {
        const auto node = nodes.child_at(parent, at);
        return node && moved_key(*node) ? node : std::nullopt;
    };
    if (!(*alt_at > 0 && next_to_alt(*alt_at - 1)) && !next_to_alt(*alt_at + 1)) return false;
    // Where the take's nodes lay before the fork, and last its two ends.
    std::vector<vorn::TreeID> held =
        nodes.children(vorn::TreeParent::node(take)).value_or(std::vector<vorn::TreeID>{});
    const size_t held_count = held.size();
    held.push_back(whole.front());
    held.push_back(whole.back());
    const auto keys = keys_before(doc, fork, parent, held);
    const auto& lowest = cut_at ? cut_at : keys[held_count];
    const auto& highest = keys[held_count + 1];
    if (!lowest || !highest) return false;
    const auto between = [&](vorn::TreeID node) {
        const auto key = moved_key(node);
        return key && *lowest < *key && *key < *highest;
    };
    size_t first = *alt_at;
    while (first > 0) {
        const auto node = nodes.child_at(parent, first - 1);
        if (!node || !between(*node)) break;
        --first;
    }
    std::vector<vorn::TreeID> beside;
    for (size_t at = first;; ++at) {
        if (at == *alt_at) continue;
        const auto node = nodes.child_at(parent, at);
        if (!node || !between(*node)) break;
        beside.push_back(*node);
    }
    // Of those, the nodes the fork saw, and what the same changes moved along with them, as a
    // block move takes a paragraph's choice points: a run cut unaware of the fork, placed where
    // its cut put it, goes where its own repair puts it.
    std::vector<std::optional<vorn::ID>> changes;
    std::vector<vorn::ID> movers;
    for (const vorn::TreeID node : beside) {
        const auto change = doc.change_at(*nodes.last_move_of(node));
        changes.push_back(change ? std::optional(change->id) : std::nullopt);
        if (change && change_saw(doc, fork, node.id())) movers.push_back(change->id);
    }
    // So does a line cut unaware of the fork that an edit unaware of it moved on since its cut:
    // no repair of the cut places it there. Beside a fork that cut its first text, only such a
    // line: a paragraph moved in after that text is left to the repairs of that cut, which an
    // undo of the fork reads.
    std::vector<vorn::TreeID> taken(held.begin(), held.begin() + long(held_count));
    if (const auto cut = *alt_at > 0 ? nodes.child_at(parent, *alt_at - 1) : std::nullopt;
        cut_at && cut)
        taken.push_back(*cut);
    // A line, its text or its break: a choice point goes with its paragraph.
    const auto moved_on_line = [&](vorn::TreeID node) {
        return !change_saw(doc, fork, node.id()) &&
               (is_text(nodes, node) || is_paragraph_break(nodes, node)) &&
               moved_on_since_cut(taken, nodes, node, *nodes.last_move_of(node));
    };
    std::vector<vorn::TreeID> moved_in;
    for (size_t i = 0; i < beside.size(); ++i) {
        if ((!cut_at && changes[i] && std::ranges::find(movers, *changes[i]) != movers.end()) ||
            moved_on_line(beside[i]))
            moved_in.push_back(beside[i]);
    }
    if (moved_in.empty()) return false;
    const vorn::TreeParent in_take = vorn::TreeParent::node(take);
    const std::span<const vorn::TreeID> in_take_before(held.data(), held_count);
    for (size_t n = 0; n < moved_in.size(); ++n) {
        const auto key = moved_key(moved_in[n]);
        size_t slot = 0;
        for (size_t i = 0; i < held_count; ++i) {
            if (keys[i] && *keys[i] < *key) slot = i + 1;
        }
        // A line goes right before the paragraph its writer put it before, as that writer saw
        // the take's nodes, which it may have reordered too.
        if (moved_on_line(moved_in[n])) {
            const auto seen =
                keys_before(doc, *nodes.last_move_of(moved_in[n]), parent, in_take_before);
            std::optional<size_t> next;
            for (size_t i = 0; i < held_count; ++i) {
                if (seen[i] && *key < *seen[i] && (!next || *seen[i] < *seen[*next])) next = i;
            }
            if (next) slot = *next;
        }
        // Those before it, in key order, went in at this slot or before.
        TRY(nodes.move_to(moved_in[n], in_take, slot + n));
        TRY(respace_siblings(nodes, fork.peer, in_take, slot + n, 1));
    }
    return true;
}

}  // namespace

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
            std::optional<vorn::TreeParent> parent;
            // The ops into the take, in order, and the nodes they moved in whole; the key of the
            // choice point when the fork cut its first text.
            size_t into_take = 0;
            std::vector<vorn::TreeID> whole;
            bool ends_whole = false;
            std::optional<vorn::FractionalIndex> made_at, cut_at;
            for (const auto& [id, op] : ops) {
                if (id.counter < fork.counter) continue;
                if (op.kind == vorn::TreeOp::Kind::Create && op.target == alt)
                    parent = vorn::TreeParent::from_op_parent(op.parent);
                // The fork may space its choice point again for the cut.
                if (op.target == alt && op.position) made_at = op.position;
                if (!take) {
                    if (op.kind != vorn::TreeOp::Kind::Create || op.parent != alt) continue;
                    const auto gone = nodes.is_node_deleted(op.target);
                    if (!gone || *gone) break;
                    take = op.target;
                    continue;
                }
                if (op.parent == *take) {
                    ends_whole = op.kind == vorn::TreeOp::Kind::Move;
                    if (into_take == 0 && !ends_whole) cut_at = made_at;
                    if (ends_whole && (into_take == 0 || !whole.empty() || cut_at))
                        whole.push_back(op.target);
                    ++into_take;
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
            if (take && parent && ends_whole && whole.size() > (cut_at ? 0 : 1) &&
                TRY(take_nodes_moved_in_among(doc_, nodes, alt, *take, fork, *parent, whole,
                                              cut_at)))
                kept = true;
            return {};
        });
    if (!visited) return std::unexpected(visited.error());
    return kept;
}

}  // namespace penloft::core
