// Paragraph and line breaks: a marker put into the text at the caret. Enter goes on with a
// list, leaves an empty item by one level, and makes a paragraph anywhere else.
#include <algorithm>
#include <utility>

#include "penloft/core/session/marker_runs.h"
#include "penloft/core/session/session.h"

namespace penloft::core {

// In a list, a filled item is followed by another of the same kind and depth, while an empty one
// moves out a level: depth 3 becomes 2, and depth 1 becomes a paragraph. Outside lists it is a
// plain paragraph break.
SessionResult<void> Session::paragraph_break() {
    const std::optional<MarkerKind> item = list_at_caret();
    if (!item) return insert_break(MarkerKind::para());
    bool empty = false;
    {
        const CaretProjection at = caret_projection();
        const Projection& shown = *at.projection;
        const std::vector<MarkerEntry> run = marker_run_at(shown, at.position);
        // The item is empty when nothing is selected, the caret stands right after the markers,
        // and what follows is either the end of the document or the next marker.
        const uint64_t text_start = run.empty() ? 0 : run.back().global.end;
        empty = (!selection_ || selection_->anchor == selection_->head) &&
                text_start == at.position &&
                (at.position == shown.len || marker_starts_at(shown, at.position));
    }
    if (!empty) return insert_break(MarkerKind::item(item->ordered, item->depth));
    const std::optional<MarkerKind> leaving = list_at_caret();
    if (!leaving) return {};
    const MarkerKind outer =
        leaving->depth >= 2
            ? MarkerKind::item(leaving->ordered, static_cast<uint8_t>(leaving->depth - 1))
            : MarkerKind::para();
    auto set = set_block_kind(outer, StepKind::Item);
    // `set_block_kind` refuses when a marker of the run lies inside a choice point. The break is
    // then tried as a paragraph, where `insert_break` applies its own test to the caret.
    if (!set && set.error().get<SessionError::ParagraphBreakInAlt>())
        return insert_break(MarkerKind::para());
    return set;
}

SessionResult<void> Session::insert_break(MarkerKind kind) {
    if (caret_ && !enclosing_alts(caret_->node).empty()) {
        const auto shown = projection();
        // Only a break at the very end of the document stands outside the choice point.
        if (shown_caret(*shown) != shown->len)
            return std::unexpected(SessionError::ParagraphBreakInAlt{});
    }
    return break_at_caret(kind);
}

// Replaces a ranged selection, if there is one, then breaks at the caret and moves the caret past
// the new marker. Called directly, it skips the choice point test that `insert_break` makes.
SessionResult<void> Session::break_at_caret(MarkerKind kind) {
    if (!caret_) return std::unexpected(SessionError::NoCursor{});
    TRY(give_peer_its_document());
    commit(kind.type == MarkerKind::Type::Break ? StepKind::LineBreak : StepKind::Paragraph);
    const bool ranged = selection_ && selection_->anchor != selection_->head;
    // The context and the snapshot are copied before the selection is cleared and the deletion
    // runs, since both describe the selection being replaced.
    const std::optional<std::vector<Ulid>> deletion_alts =
        ranged ? alt_context_ : std::optional<std::vector<Ulid>>();
    const std::optional<AltConfiguration> snapshot =
        selection_ ? configuration_snapshot_ : std::optional<AltConfiguration>();
    const std::optional<Selection> selected = std::exchange(selection_, std::nullopt);
    if (ranged) {
        const uint64_t start = std::min(selected->anchor, selected->head);
        TRY(delete_range(snapshot, start, std::max(selected->anchor, selected->head),
                         deletion_alts));
        // `start` counts chars under the configuration the selection was made in, so the caret
        // must be resolved under that same one. The projection is built anew here because the
        // deletion has changed the tree.
        const std::shared_ptr<const Projection> shown =
            snapshot
                ? std::make_shared<const Projection>(Projection::build(document_.root, *snapshot))
                : projection();
        caret_ = resolve_position(*shown, start, true);
    }
    // Checked a second time because resolving the position after the deletion may have found no
    // place for a caret.
    if (!caret_) return std::unexpected(SessionError::NoCursor{});

    uint64_t at = 0;
    {
        const auto shown = projection();
        at = shown_caret(*shown).value_or(0);
        // At the end the break is appended to the document and needs no text node. An empty
        // document also comes here: a caret that is not shown counts as 0, which equals its
        // length.
        if (at == shown->len) {
            TRY(peer_.break_at_end(kind));
        } else {
            TRY(peer_.break_text(caret_->node, caret_->offset, kind));
        }
    }
    refresh_projection();
    const auto shown = projection();
    // `at` is still the offset from before the break, which is where the new marker now starts. If
    // the run covers 12..13, the caret goes to 13, the start of the new block's text.
    const std::vector<MarkerEntry> run = marker_run_from(*shown, at);
    if (!run.empty()) at = run.back().global.end;
    caret_ = resolve_position(*shown, at, true);
    return {};
}

}  // namespace penloft::core
