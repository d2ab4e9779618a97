// Moves of a tree node that a change did not see: what the repairs that let such a move stand
// against a fork or an undo look for. Pure reads of the op log; any thread that may read the
// document.
#pragma once

#include <optional>

#include "vorn/common/ids.h"
#include "vorn/common/tree_op.h"
#include "vorn/common/version.h"
#include "vorn/doc/vorn_doc.h"
#include "vorn/handler/tree_handler.h"

namespace penloft::core {

// A tree op with its id, and its lamport where the reader found it.
struct TreeOpWithId {
    vorn::ID id;
    vorn::TreeOp op;
    vorn::Lamport lamport = 0;
};

// Of the changes from `from` up to `until` that `change` did not see, the move of `target`
// that sorts last, as the tree would have kept it without `change`. A change `change` saw only
// the start of counts whole, its moves before what `change` saw standing for where the node
// lay, unless `change`'s own change had moved the node on since.
std::optional<TreeOpWithId> last_crossing_move(const vorn::VornDoc& doc, vorn::ID change,
                                               vorn::TreeID target, const vorn::VersionVector& from,
                                               const vorn::VersionVector& until);
// The same, counting the node's creation as a placement too.
std::optional<TreeOpWithId> last_crossing_placement(const vorn::VornDoc& doc, vorn::ID change,
                                                    vorn::TreeID target,
                                                    const vorn::VersionVector& from,
                                                    const vorn::VersionVector& until);

// Which moves of a node a change did not see count as crossing it.
enum class Unseen { any, crossing };
// Of the moves of `target` to a place (not its deletion) that `change` did not see, the one
// that sorts last; with `Unseen::crossing` only those whose changes did not see `change` either.
std::optional<TreeOpWithId> last_placing_move_unseen_by(const vorn::VornDoc& doc, vorn::ID change,
                                                        vorn::TreeID target, Unseen which);

// The last move of `node`, or, where that move only followed a move that an undo of a step which
// moved the node had crossed (putting the node back at the key that move's op names), that move:
// it is the one a writer made. None for a node never moved.
std::optional<vorn::ID> move_standing_for(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                                          vorn::TreeID node);

// The changes from `from` up to `until`, each as its meta, in no particular order.
template <class Visit>
void for_each_change(const vorn::VornDoc& doc, const vorn::VersionVector& from,
                     const vorn::VersionVector& until, Visit&& visit) {
    for (const auto& [peer, end] : until) {
        vorn::Counter at = from.get_or_zero(peer);
        while (at < end) {
            const auto change = doc.change_at(vorn::ID{peer, at});
            if (!change || change->len == 0) break;
            visit(*change);
            at = change->id.counter + vorn::Counter(change->len);
        }
    }
}

}  // namespace penloft::core
