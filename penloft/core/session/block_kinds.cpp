// The kind of the caret's block, read from the markers that open it, and set by giving the
// block exactly one marker of the new kind.
#include <algorithm>

#include "penloft/core/model/tree_queries.h"
#include "penloft/core/session/marker_runs.h"
#include "penloft/core/session/session.h"

namespace penloft::core {

// Pairs a projection with the caret's offset in it. When the current projection does not show the
// caret's node, this walks the tree from the root to that node, picks the child on the path at
// every AltNode it passes, and builds a separate projection from those picks. The session's own
// configuration stays as it is. With no caret, or a path that no longer fits the tree, the offset
// is 0 in the current projection.
Session::CaretProjection Session::caret_projection() const {
    auto shown = projection();
    if (!caret_) return {shown, 0};
    if (const std::optional<uint64_t> at = shown_caret(*shown)) return {shown, *at};
    // A caret in a take not in use: show the takes on its path.
    const auto path = node_path(caret_->node);
    if (!path) return {shown, 0};
    AltConfiguration configuration = document_.configuration;
    const DocNode* current = &document_.root;
    for (const size_t index : *path) {
        const auto* children = current->children();
        if (!children || index >= children->size()) return {shown, 0};
        const DocNode& child = (*children)[index];
        // Only choice points on the caret's path are overridden; the rest keep the document's
        // choice. The id must be taken before `current` moves down to the child.
        if (current->get<AltNode>()) configuration[current->id()] = child.id();
        current = &child;
    }
    auto built =
        std::make_shared<const Projection>(Projection::build(document_.root, configuration));
    const uint64_t at = projected_offset(*built, *caret_);
    return {std::move(built), at};
}

std::vector<MarkerEntry> Session::markers_at_caret() const {
    const CaretProjection at = caret_projection();
    return marker_run_at(*at.projection, at.position);
}

// The offset just past the last marker before the caret's text. A block without markers yields 0,
// as text with no marker ahead of it starts the document.
uint64_t Session::block_text_start() const {
    const std::vector<MarkerEntry> run = markers_at_caret();
    return run.empty() ? 0 : run.back().global.end;
}

std::optional<uint8_t> Session::heading_level_at_caret() const {
    for (const MarkerEntry& marker : markers_at_caret()) {
        if (marker.marker.type == MarkerKind::Type::Section) return marker.marker.level;
    }
    return std::nullopt;
}

// A Section marker anywhere in the run outranks an Item, so a block carrying both counts as a
// heading and Enter does not continue a list there.
std::optional<MarkerKind> Session::list_at_caret() const {
    const std::vector<MarkerEntry> run = markers_at_caret();
    const auto find_type = [&](MarkerKind::Type type) {
        return std::ranges::find(run, type, [](const MarkerEntry& m) { return m.marker.type; });
    };
    if (find_type(MarkerKind::Type::Section) != run.end()) return std::nullopt;
    const auto item = find_type(MarkerKind::Type::Item);
    if (item == run.end()) return std::nullopt;
    return item->marker;
}

// Ranges are half-open: a run at 5..9 is touched by 8..12 but not by 9..12.
bool Session::range_touches_alt(uint64_t start, uint64_t end) const {
    const auto shown = projection();
    return std::ranges::any_of(shown->texts, [&](const TextEntry& run) {
        return run.global.end > start && run.global.start < end &&
               !shown->alts_on_path(run.parents).empty();
    });
}

bool Session::run_inside_alt(std::span<const MarkerEntry> run) const {
    return std::ranges::any_of(
        run, [&](const MarkerEntry& marker) { return !enclosing_alts(marker.node).empty(); });
}

// Turns the first marker of the run into `kind` and deletes the others, leaving one. Every refusal
// comes before `commit`, so a refused call opens no step.
SessionResult<void> Session::set_block_kind(MarkerKind kind, StepKind step) {
    if (!caret_) return std::unexpected(SessionError::NoCursor{});
    TRY(give_peer_its_document());
    const std::vector<MarkerEntry> run = markers_at_caret();
    // No marker opens this block, so there is nothing to change and one is put in front instead.
    if (run.empty()) {
        commit(step);
        TRY(peer_.prepend_marker(kind));
        refresh_projection();
        selection_.reset();
        return {};
    }
    if (run_inside_alt(run)) return std::unexpected(SessionError::ParagraphBreakInAlt{});
    // Starts at 1 because the front marker is kept. Checking all the others up front avoids
    // finding out halfway through the deletions that one cannot go.
    for (size_t i = 1; i < run.size(); ++i) {
        if (run[i].node == document_.root.id())
            return std::unexpected(DeleteError(DeleteError::CannotDeleteRoot{}));
        if (!find_node(document_.root, run[i].node))
            return std::unexpected(DeleteError(DeleteError::NodeNotFound{run[i].node}));
    }
    commit(step);
    TRY(peer_.set_marker(run.front().node, kind));
    for (size_t i = 1; i < run.size(); ++i) {
        if (auto deleted = peer_.delete_node(run[i].node); !deleted) {
            // What changed before the failure stays: the caches must show it.
            refresh_projection();
            return std::unexpected(deleted.error());
        }
    }
    refresh_projection();
    selection_.reset();
    return {};
}

// Deletes start..end, puts the caret at `start` and sets the kind of the block there, all as one
// compound.
SessionResult<bool> Session::apply_block_kind(uint64_t start, uint64_t end, MarkerKind kind,
                                              StepKind step) {
    commit(step);
    const bool outermost = !in_compound_;
    in_compound_ = true;
    // The body is a lambda so that an early return from TRY still reaches the lines below that
    // restore `in_compound_`.
    auto applied = [&]() -> SessionResult<bool> {
        // The stored alt context belongs to a ranged selection; without one, the deletion gets no
        // context.
        const bool from_context = selection_ && selection_->anchor != selection_->head;
        TRY(delete_in_view(start, end, from_context ? alt_context_ : std::nullopt));
        caret_ = caret_at(start, std::nullopt, true);
        TRY(set_block_kind(kind, step));
        return true;
    }();
    // Gives the flag back its value from before the call, so a nested call does not close the
    // compound of its caller.
    in_compound_ = !outermost;
    // The typing that follows starts a step of its own.
    if (outermost) end_merging();
    return applied;
}

}  // namespace penloft::core
