// A fork of a whole text moves the text into the choice point it makes, and its undo drops the
// choice point and puts the text back where the fork found it. A writer who saw the fork and
// not the undo may have moved the choice point elsewhere, as a block move does: whichever of the
// drop and that move the tree keeps, the text stands where the mover no longer has it, running
// into whatever came after. The text goes where that move put the choice point, at the key its
// op names, so every peer writes the same place, whichever of the two it saw first; a choice
// point the move kept over the drop, emptied, goes. A redo of the fork, as unaware of the move,
// remade the choice point where the fork was: the remade one goes there instead.
#include <algorithm>
#include <optional>
#include <vector>

#include "penloft/core/model/attributes.h"
#include "penloft/core/model/crossing_moves.h"
#include "penloft/core/model/moves.h"
#include "penloft/core/model/peer.h"

namespace penloft::core {

namespace {

// The text the change that made `alt` moved straight into it: a fork of that whole text.
std::optional<vorn::TreeID> text_forked_whole_into(const vorn::VornDoc& doc, vorn::TreeID alt) {
    const vorn::ID made{alt.peer, alt.counter};
    for (const auto& [id, op] : doc.tree_ops_of_change(made)) {
        if (id.counter > made.counter && op.kind == vorn::TreeOp::Kind::Move && op.parent == alt)
            return op.target;
    }
    return std::nullopt;
}

// The delete of `alt` right after `put_back` in its change, as an undo of the fork drops its
// choice point once it has put the text back; a redo in the same change puts the text after it.
std::optional<vorn::ID> drop_beside(const vorn::VornDoc& doc, vorn::TreeID alt, vorn::ID put_back) {
    for (const auto& [id, op] : doc.tree_ops_of_change(put_back)) {
        if (id.counter > put_back.counter && op.kind == vorn::TreeOp::Kind::Delete &&
            op.target == alt)
            return id;
    }
    return std::nullopt;
}

// A choice point still standing with no take left goes, as the drop that emptied it meant.
Result<bool> delete_if_emptied(const vorn::TreeHandler& nodes, vorn::TreeID alt) {
    const auto dropped = nodes.is_node_deleted(alt);
    const auto held = nodes.children(vorn::TreeParent::node(alt));
    if (!dropped || *dropped || !held || !held->empty()) return false;
    TRY(nodes.delete_node(alt));
    return true;
}

// A redo of the fork since remade the choice point, as a new node under the old one's ULID,
// and took the text into it: the one it made, unmoved since, goes where the move it had not
// seen put the old one, and the old one, kept by that move and emptied, goes.
Result<bool> follow_with_the_remade_choice_point(const vorn::VornDoc& doc,
                                                 const vorn::TreeHandler& nodes, vorn::TreeID alt,
                                                 vorn::TreeID text) {
    const auto holder = nodes.parent_of(text);
    const auto remade = holder ? holder->as_node() : std::nullopt;
    if (!remade || *remade == alt) return false;
    const auto meta = nodes.meta_map(*remade);
    const auto old_meta = nodes.meta_map(alt);
    if (!meta || !old_meta || kind_or_kindless(*meta) != "alt") return false;
    const auto ulid = read_ulid_attribute(*meta);
    if (!ulid || ulid != read_ulid_attribute(*old_meta)) return false;
    const vorn::ID made{remade->peer, remade->counter};
    if (nodes.last_move_of(*remade) != made) return false;
    const auto crossing = last_placing_move_unseen_by(doc, made, alt, Unseen::crossing);
    if (!crossing || !crossing->op.parent || !crossing->op.position ||
        nodes.parent_of(*remade) != vorn::TreeParent::node(*crossing->op.parent))
        return false;
    const bool moved = TRY(nodes.move_at_position(
        *remade, vorn::TreeParent::node(*crossing->op.parent), *crossing->op.position));
    return TRY(delete_if_emptied(nodes, alt)) || moved;
}

}  // namespace

Result<bool> Peer::follow_choice_points_moved_past_their_drop(std::vector<vorn::TreeID> touched) {
    const vorn::TreeHandler nodes = tree();
    std::ranges::sort(touched);
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    bool moved = false;
    for (const vorn::TreeID alt : touched) {
        const auto meta = nodes.meta_map(alt);
        if (!meta || kind_or_kindless(*meta) != "alt") continue;
        const auto text = text_forked_whole_into(doc_, alt);
        if (!text) continue;
        const auto deleted = nodes.is_node_deleted(*text);
        if (!deleted || *deleted) continue;
        if (TRY(follow_with_the_remade_choice_point(doc_, nodes, alt, *text))) {
            moved = true;
            continue;
        }
        // Only the text the drop's change put back, unmoved since.
        const auto put_back = nodes.last_move_of(*text);
        const auto drop = put_back ? drop_beside(doc_, alt, *put_back) : std::nullopt;
        if (!drop) continue;
        const auto crossing = last_placing_move_unseen_by(doc_, *drop, alt, Unseen::crossing);
        if (!crossing) continue;
        // A fork across that took the choice point into its take holds the text there too.
        const auto parent_gone = nodes.is_node_deleted(*crossing->op.parent);
        if (!parent_gone || *parent_gone) continue;
        const vorn::TreeParent parent = vorn::TreeParent::node(*crossing->op.parent);
        if (TRY(nodes.move_at_position(*text, parent, *crossing->op.position))) moved = true;
        // A move that sorts after the drop kept the choice point, emptied: it goes as the drop
        // meant.
        if (TRY(delete_if_emptied(nodes, alt))) moved = true;
    }
    return moved;
}

}  // namespace penloft::core
