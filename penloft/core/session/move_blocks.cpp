// Moving blocks: the planner's runs, markers and re-indenting carried out as one step, the
// caret at the moved text.
#include <algorithm>

#include "penloft/core/ops/move_run.h"
#include "penloft/core/session/session.h"

namespace penloft::core {

namespace {

bool takes_items_along(ExtentKind extent) {
    return extent == ExtentKind::Item || extent == ExtentKind::List;
}

}  // namespace

SessionResult<void> Session::move_run(const Ulid& first, const Ulid& last,
                                      const std::optional<Ulid>& destination) {
    // The move is tried on the document model first, so a refused move returns its error before a
    // step is begun or the peer is touched, and one that changes nothing makes no step.
    const Document moved = TRY(ops::move_run(document_, first, last, destination));
    if (moved == document_) return {};
    commit(StepKind::Moved);
    TRY(peer_.move_siblings(first, last, destination));
    refresh_projection();
    selection_.reset();
    configuration_snapshot_.reset();
    alt_context_.reset();
    return {};
}

std::expected<void, MoveError> Session::move_blocks(const Ulid& block, ExtentKind extent,
                                                    const std::optional<Ulid>& place,
                                                    std::optional<uint8_t> target_depth) {
    // Both plans are made from the tree as it stands before the move, and an error in either
    // leaves everything as it was. A change of depth alone may give item changes without a block
    // plan.
    std::vector<ItemChange> changes;
    if (takes_items_along(extent)) {
        changes = TRY(plan_item_move(document_.root, block, extent, place, target_depth));
    }
    const std::optional<BlockMovePlan> plan =
        TRY(plan_block_move(document_.root, block, extent, place));
    if (!plan && changes.empty()) return {};

    commit(StepKind::Moved);
    const bool outer = in_compound_;
    // Each move_run below calls commit itself; the flag stays up across them so that the whole
    // move is one step.
    in_compound_ = true;
    // The edits run inside a lambda so that a failing TRY leaves only the lambda, and the flag is
    // still put back below.
    const SessionResult<void> applied = [&]() -> SessionResult<void> {
        if (plan) {
            if (plan->lead_run)
                TRY(move_run(plan->lead_run->first, plan->lead_run->last, plan->first_content));
            TRY(move_run(plan->first, plan->last, plan->destination));
            // This run goes to the same destination as the one just moved, so the order of the two
            // calls decides the order in which they land.
            if (plan->own_run_behind) {
                TRY(move_run(plan->own_run_behind->first, plan->own_run_behind->last,
                             plan->destination));
            }
            if (plan->paragraph_before) {
                TRY(peer_.insert_marker_before(*plan->paragraph_before, MarkerKind::para()));
                refresh_projection();
            }
            // Refreshing after each deletion keeps the projection in line with the markers already
            // gone should a later deletion fail.
            for (const Ulid& marker : plan->remove) {
                TRY(peer_.delete_node(marker));
                refresh_projection();
            }
        }
        for (const ItemChange& change : changes) {
            TRY(peer_.set_marker(change.marker, MarkerKind::item(change.ordered, change.depth)));
        }
        if (!changes.empty()) refresh_projection();
        return {};
    }();
    // The former value is put back, not false: inside a larger compound edit the flag must stay
    // up, and only the outermost call ends merging.
    in_compound_ = outer;
    if (!outer) end_merging();
    if (!applied) return std::unexpected(applied.error());

    selection_.reset();
    configuration_snapshot_.reset();
    alt_context_.reset();
    // Without a block plan nothing was moved, so the caret goes to the start of the block itself.
    const std::optional<Ulid> landing =
        plan ? std::optional(plan->first_content) : block_start_node(document_.root, block);
    if (!landing) return {};
    // The first text in projection order that lies in the landing node takes the caret; if none
    // does, the caret stays where it was.
    for (const TextEntry& entry : projection()->texts) {
        if (entry.lies_in(*landing)) {
            caret_ = CaretPosition{entry.node, entry.local.start};
            break;
        }
    }
    return {};
}

}  // namespace penloft::core
