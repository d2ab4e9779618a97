// Backspace and Delete by chars and by words: a non-empty selection goes first; at a block
// boundary the blocks join instead, and Backspace at a list item's start first makes it a
// paragraph.
#include <algorithm>
#include <utility>

#include "penloft/core/model/cursor.h"
#include "penloft/core/model/words.h"
#include "penloft/core/session/marker_runs.h"
#include "penloft/core/session/projected_text.h"
#include "penloft/core/session/session.h"

namespace penloft::core {

// The shared end of both delete keys for a non-empty selection. anchor and head may come in either
// order. The callers have already cleared selection_ and committed the step, so this only deletes
// and places the caret. Success is always true.
SessionResult<bool> Session::delete_selection(uint64_t anchor, uint64_t head,
                                              const std::optional<AltConfiguration>& snapshot,
                                              const std::optional<std::vector<Ulid>>& alt_context) {
    // Read before the deletion, which may remove the nodes around the caret.
    const std::vector<Ulid> insertion_alts = alt_context ? *alt_context : caret_alts();
    const uint64_t start = std::min(anchor, head);
    TRY(delete_range(snapshot, start, std::max(anchor, head), alt_context));
    // start counts in the projection the selection was made in, so the caret is looked up in that
    // same configuration, rebuilt from the edited document.
    const std::shared_ptr<const Projection> shown =
        snapshot ? std::make_shared<const Projection>(Projection::build(document_.root, *snapshot))
                 : projection();
    // Text before start has not moved, so start is still a valid place after the deletion.
    caret_ = cursor::insertion_position(*shown, start, insertion_alts);
    if (!caret_) caret_ = caret_at(start, std::nullopt, true);
    return true;
}

// False means nothing was deleted: no caret shown, a zero count, or the start of the document. The
// selection is dropped even then.
SessionResult<bool> Session::delete_backward(uint64_t count) {
    const std::optional<Selection> selected = std::exchange(selection_, std::nullopt);
    if (selected && selected->anchor != selected->head) {
        commit(StepKind::Backspacing);
        return delete_selection(selected->anchor, selected->head, configuration_snapshot_,
                                alt_context_);
    }
    uint64_t at = 0;
    bool block_start = false;
    {
        const auto shown = projection();
        const std::optional<uint64_t> caret = shown_caret(*shown);
        if (!caret || count == 0 || *caret == 0) return false;
        at = *caret;
        block_start = marker_ends_at(*shown, at);
    }
    if (block_start) {
        // A list item loses its list kind first, and that alone uses up the keystroke; joining
        // with the block before takes another one.
        if (list_at_caret()) {
            auto unlisted = set_block_kind(MarkerKind::para(), StepKind::Item);
            if (unlisted) return true;
            // A list item inside a choice point keeps its kind; the blocks join instead.
            if (!unlisted.error().get<SessionError::ParagraphBreakInAlt>())
                return std::unexpected(unlisted.error());
        }
        return join_paragraphs(false);
    }
    // Stops at 0 instead of wrapping round: at 3 with count 5 gives from 0.
    const uint64_t from = count > at ? 0 : at - count;
    // Kept from before the edit, so that the caret stays in its own run if that run still reaches
    // from.
    const Ulid node = caret_->node;
    commit(StepKind::Backspacing);
    TRY(delete_in_view(from, at, std::nullopt));
    caret_ = caret_at(from, node, false);
    return true;
}

// Mirrors delete_backward, but the caret stays at its position while the text after it goes. A
// marker starting right at the caret means the next block is joined, whatever the count.
SessionResult<bool> Session::delete_forward(uint64_t count) {
    const std::optional<Selection> selected = std::exchange(selection_, std::nullopt);
    if (selected && selected->anchor != selected->head) {
        commit(StepKind::Deleting);
        return delete_selection(selected->anchor, selected->head, configuration_snapshot_,
                                alt_context_);
    }
    uint64_t at = 0;
    uint64_t to = 0;
    {
        const auto shown = projection();
        const std::optional<uint64_t> caret = shown_caret(*shown);
        if (!caret || count == 0 || *caret >= shown->len) return false;
        if (marker_starts_at(*shown, *caret)) return join_paragraphs(true);
        at = *caret;
        // Compares with what is left rather than adding first, since at + count could overflow.
        // With len 10, at 8 and count 5, to is 10.
        to = count > shown->len - at ? shown->len : at + count;
    }
    const Ulid node = caret_->node;
    commit(StepKind::Deleting);
    TRY(delete_in_view(at, to, std::nullopt));
    caret_ = caret_at(at, node, true);
    return true;
}

// Measures the distance to the word's start and hands it to delete_backward as a count. A
// non-empty selection goes instead, whatever the words.
SessionResult<bool> Session::backspace_word() {
    if (selection_ && selection_->anchor != selection_->head) return delete_backward(1);
    uint64_t at = 0;
    uint64_t block_start = 0;
    {
        const auto shown = projection();
        at = caret_offset(*shown);
        const std::vector<MarkerEntry> run = marker_run_at(*shown, at);
        // The end of the last marker before the caret is where the block's text begins; a word
        // deletion does not reach past it.
        if (!run.empty()) block_start = run.back().global.end;
    }
    // With a word boundary at 4, a block start at 6 and the caret at 9, three chars go. When start
    // equals at, a count of 1 lets delete_backward join the blocks.
    const uint64_t start = std::max(word_boundary(at, false), block_start);
    const bool changed = TRY(delete_backward(start < at ? at - start : 1));
    last_kind_.reset();
    return changed;
}

SessionResult<bool> Session::delete_word() {
    if (selection_ && selection_->anchor != selection_->head) return delete_forward(1);
    uint64_t at = 0;
    uint64_t block_end = 0;
    {
        const auto shown = projection();
        at = caret_offset(*shown);
        // The first marker at or after the caret ends the reach of the deletion. At a block's end
        // that leaves no distance, and the count of 1 makes delete_forward join.
        const auto next = std::ranges::find_if(
            shown->markers, [&](const MarkerEntry& marker) { return marker.global.start >= at; });
        block_end = next == shown->markers.end() ? shown->len : next->global.start;
    }
    const uint64_t end = std::min(word_boundary(at, true), block_end);
    const bool changed = TRY(delete_forward(end > at ? end - at : 1));
    last_kind_.reset();
    return changed;
}

// Forward gives the end of the first word that ends after position, backward the start of the last
// word that starts before it. With words at 0–3 and 4–7, 3 goes forward to 7 and 4 goes back to 0.
// With no such word, the result is the end or the start of the document.
uint64_t Session::word_boundary(uint64_t position, bool forward) const {
    // Window by window from the caret's, so the cost follows the text passed.
    const auto shown = projection();
    position = std::min(position, shown->len);
    if (forward) {
        for (uint64_t lo = words_window_start(*shown, position); lo < shown->len;) {
            // At least one char per window, or an empty window would loop for good.
            const uint64_t hi = std::max(words_window_end(*shown, lo), lo + 1);
            // In later windows this is 0, so their first word counts whole.
            const uint64_t from = std::max(position, lo) - lo;
            const auto spans = words::word_spans(projected_chars(document_.root, *shown, lo, hi));
            const auto word = std::ranges::upper_bound(spans, from, {}, &words::CharRange::end);
            if (word != spans.end()) return lo + word->end;
            lo = hi;
        }
        return shown->len;
    }
    for (uint64_t hi = words_window_end(*shown, position); hi > 0;) {
        // hi - 1 makes each turn move back; position keeps the subtraction below from wrapping
        // when the window would start after it.
        const uint64_t lo = std::min({words_window_start(*shown, hi), hi - 1, position});
        const uint64_t to = std::min(position, hi) - lo;
        const auto spans = words::word_spans(projected_chars(document_.root, *shown, lo, hi));
        const auto after = std::ranges::lower_bound(spans, to, {}, &words::CharRange::start);
        if (after != spans.begin()) return lo + std::prev(after)->start;
        hi = lo;
    }
    return 0;
}

}  // namespace penloft::core
