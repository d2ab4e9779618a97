// Deleting a projected range: what the writer sees between two positions goes, planned in full
// before the document is touched; and where a projected position lands after an edit.
#include <algorithm>

#include "penloft/core/model/tree_queries.h"
#include "penloft/core/session/session.h"

namespace penloft::core {

namespace {

// Both ends count as inside, so a range equal to outer is within it, and so is an empty range on
// its edge: 9–9 lies within 5–9.
bool within(const OffsetRange& inner, const OffsetRange& outer) {
    return inner.start >= outer.start && inner.end <= outer.end;
}

}  // namespace

// All that one deletion will remove, held as node ids and offsets in the nodes' own text. It keeps
// no pointers into the projection it was planned from, so that projection can be released before
// carry_out runs.
struct Session::DeletionPlan {
    struct Piece {
        Ulid node;
        // Counted in the node's own text, not in projected positions.
        uint64_t offset = 0;
        uint64_t count = 0;
    };
    // Choice points that go whole. The plan lists no marker or text piece that lies within their
    // spans.
    std::vector<Ulid> alts;
    std::vector<Ulid> markers;
    std::vector<Piece> pieces;
};

SessionResult<void> Session::delete_range(const std::optional<AltConfiguration>& configuration,
                                          uint64_t start, uint64_t end,
                                          const std::optional<std::vector<Ulid>>& alt_context) {
    if (!configuration) return delete_in_view(start, end, alt_context);
    const Projection shown = Projection::build(document_.root, *configuration);
    return delete_over(shown, start, end, alt_context);
}

SessionResult<void> Session::delete_in_view(uint64_t start, uint64_t end,
                                            const std::optional<std::vector<Ulid>>& alt_context) {
    if (start >= end) return {};
    DeletionPlan plan;
    {
        // Let go of the projection before the upkeep, so that it can patch it in place.
        const auto shown = projection();
        // Deleting everything shown clears the document without a plan. When choice points are
        // shown, this needs an alt_context from the caller; without one the deletion goes through
        // plan_deletion, which lets alts_within decide which of them go.
        if (start == 0 && end >= shown->len && (alt_context || shown->alts.empty())) {
            TRY(peer_.clear());
            refresh_projection();
            return {};
        }
        plan = TRY(plan_deletion(*shown, start, end, alt_context));
    }
    return carry_out(plan);
}

SessionResult<void> Session::delete_over(const Projection& projection, uint64_t start, uint64_t end,
                                         const std::optional<std::vector<Ulid>>& alt_context) {
    if (start >= end) return {};
    const DeletionPlan plan = TRY(plan_deletion(projection, start, end, alt_context));
    return carry_out(plan);
}

SessionResult<Session::DeletionPlan> Session::plan_deletion(
    const Projection& projection, uint64_t start, uint64_t end,
    const std::optional<std::vector<Ulid>>& alt_context) const {
    DeletionPlan plan;
    std::vector<OffsetRange> whole_spans;
    for (const AltEntry* alt : projection.alts_within(start, end, alt_context)) {
        // The root cannot be deleted, and an alt the document no longer holds needs no deletion.
        // Neither reaches whole_spans, so text and markers under them are still planned one by
        // one.
        if (alt->alt == document_.root.id() || !find_node(document_.root, alt->alt)) continue;
        plan.alts.push_back(alt->alt);
        whole_spans.push_back(alt->global);
    }
    // What lies inside a choice point that goes whole disappears with it; planning it separately
    // would delete the same content twice.
    const auto inside_whole = [&](const OffsetRange& range) {
        return std::ranges::any_of(whole_spans,
                                   [&](const OffsetRange& span) { return within(range, span); });
    };
    for (const MarkerEntry* marker : projection.markers_within(start, end)) {
        if (!inside_whole(marker->global)) plan.markers.push_back(marker->node);
    }
    for (const TextEntry& run : projection.texts) {
        // Ranges are half-open: a run that ends at start or begins at end only touches the
        // deletion and is left alone.
        if (run.global.end <= start || run.global.start >= end || inside_whole(run.global))
            continue;
        // Clips the run to the deleted range, then shifts into the node's text. A run at 10–20
        // whose local start is 3, cut by 14–30, gives from 14, count 6 and offset 7.
        const uint64_t from = std::max(run.global.start, start);
        const uint64_t count = std::min(run.global.end, end) - from;
        if (count > 0)
            plan.pieces.push_back({run.node, run.local.start + (from - run.global.start), count});
    }
    // Checked before the first edit, so a root or missing marker fails the deletion with nothing
    // removed yet.
    for (const Ulid& marker : plan.markers) {
        if (marker == document_.root.id())
            return std::unexpected(DeleteError(DeleteError::CannotDeleteRoot{}));
        if (!find_node(document_.root, marker))
            return std::unexpected(DeleteError(DeleteError::NodeNotFound{marker}));
    }
    return plan;
}

SessionResult<void> Session::carry_out(const DeletionPlan& plan) {
    const bool structural = !plan.markers.empty() || !plan.alts.empty();
    size_t done = 0;
    // A lambda, so that a failing TRY leaves only the loops and the refresh below still runs.
    auto deleted = [&]() -> SessionResult<void> {
        for (const DeletionPlan::Piece& piece : plan.pieces) {
            TRY(peer_.delete_text(piece.node, piece.offset, piece.count));
            // A text-only plan updates the caches edit by edit. Once nodes go too, one refresh at
            // the end covers the text edits as well.
            if (!structural) after_text_edit(piece.node, piece.offset, piece.count, {});
            ++done;
        }
        for (const Ulid& marker : plan.markers) {
            TRY(peer_.delete_node(marker));
            ++done;
        }
        for (const Ulid& alt : plan.alts) {
            TRY(peer_.delete_node(alt));
            ++done;
        }
        return {};
    }();
    // The deletions made before a failure stay: the caches must show them.
    if (structural && done > 0) refresh_projection();
    return deleted;
}

// Where two runs meet, a position belongs to both; preferred keeps the caret in the run it was in.
// Both ends of that run count, so a caret at its very end stays there. If that node is gone or
// does not reach the position, resolve_position chooses, with forward as the side to lean to.
std::optional<CaretPosition> Session::caret_at(uint64_t position,
                                               const std::optional<Ulid>& preferred,
                                               bool forward) const {
    const auto shown = projection();
    if (preferred) {
        for (const TextEntry& run : shown->texts) {
            if (run.node == *preferred && run.global.start <= position &&
                position <= run.global.end) {
                return CaretPosition{run.node, position - run.global.start + run.local.start};
            }
        }
    }
    return resolve_position(*shown, position, forward);
}

}  // namespace penloft::core
