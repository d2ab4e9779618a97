// A block move carries the break before a paragraph along, to open the paragraph where it goes.
// A fork across that had not seen the move may take that break into its take, where it parts
// the take's lines, and win it: the moved paragraph then runs into what stands before it there. The
// break stays in the take, and the mover's writer alone, on taking in the fork, opens the
// paragraph with a new break, so that no two peers make one. A fork of the paragraph's first word
// that the move had not seen left its choice point where the paragraph stood: it goes along.
#include <algorithm>

#include "penloft/core/model/attributes.h"
#include "penloft/core/model/block_nodes.h"
#include "penloft/core/model/change_tree_ops.h"
#include "penloft/core/model/crossing_moves.h"
#include "penloft/core/model/node_writer.h"
#include "penloft/core/model/peer.h"

namespace penloft::core {

Result<bool> Peer::open_paragraphs_whose_break_a_fork_took(std::vector<vorn::TreeID> moved) {
    const vorn::TreeHandler nodes = tree();
    const vorn::PeerID me = doc_.peer_id();
    std::ranges::sort(moved);
    moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
    bool opened = false;
    for (const vorn::TreeID brk : moved) {
        if (!is_paragraph_break(nodes, brk) || !hangs_in_take(nodes, brk)) continue;
        const auto standing = nodes.last_move_of(brk);
        if (!standing || standing->peer == me) continue;
        const auto mine = last_placing_move_unseen_by(doc_, *standing, brk, Unseen::crossing);
        if (!mine || mine->id.peer != me) continue;
        const vorn::TreeID parent = *mine->op.parent;
        // A fork of this peer's carried the break into a take of its own making: no paragraph.
        const auto parent_made = doc_.change_at(vorn::ID{parent.peer, parent.counter});
        const auto moved_in = doc_.change_at(mine->id);
        if (!parent_made || !moved_in || parent_made->id == moved_in->id) continue;
        const auto parent_deleted = nodes.is_node_deleted(parent);
        if (!parent_deleted || *parent_deleted ||
            nodes.parent_of(brk) == vorn::TreeParent::node(parent))
            continue;
        const vorn::TreeParent siblings = vorn::TreeParent::node(parent);
        const auto children = nodes.children(siblings);
        if (!children) continue;
        // The paragraph the break opened is the first node past its key that the move had seen:
        // what it had not, as a later paste's lines, belongs to the text before.
        const vorn::VersionVector moved_after =
            doc_.frontiers_to_vv(vorn::Frontiers(mine->id)).value_or(vorn::VersionVector{});
        const std::pair key{*mine->op.position, brk};
        size_t at = 0;
        while (at < children->size()) {
            const vorn::TreeID child = (*children)[at];
            const auto position = nodes.get_position(child);
            if (position && key < std::pair{*position, child} &&
                moved_after.includes_id(vorn::ID{child.peer, child.counter}))
                break;
            ++at;
        }
        if (at == children->size() || !is_text(nodes, (*children)[at])) continue;
        // A fork of the paragraph's first word, which the move had not seen, leads the paragraph
        // wherever the fork left its choice point.
        const vorn::TreeID paragraph = (*children)[at];
        const auto head = std::ranges::find_if(*children, [&](vorn::TreeID child) {
            return child != paragraph && forks_a_word(nodes, child) &&
                   cut_from(nodes, paragraph, child, CutEnd::head);
        });
        const bool head_elsewhere =
            head != children->end() && (at == 0 || *head != (*children)[at - 1]);
        if (head != children->end() && !head_elsewhere) --at;
        // A choice point that took the paragraph's head leads it as it is.
        if (at == 0 || is_marker(nodes, (*children)[at - 1]) ||
            (!is_text(nodes, (*children)[at - 1]) &&
             cut_from(nodes, paragraph, (*children)[at - 1], CutEnd::either)))
            continue;
        TRY(create_marker_node(nodes, siblings, at, MarkerKind::para()));
        index_.invalidate();
        opened = true;
        if (!head_elsewhere) continue;
        const auto made = nodes.children(siblings);
        if (!made) continue;
        const auto led = vorn::FractionalIndex::make(nodes.get_position((*made)[at]),
                                                     nodes.get_position(paragraph));
        if (led) TRY(nodes.move_at_position(*head, siblings, *led));
    }
    return opened;
}

}  // namespace penloft::core
