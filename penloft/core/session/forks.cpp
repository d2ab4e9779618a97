// Forking the selection or the word at the caret into a new choice point, collapsing a choice
// point into its take in use, and escaping the caret out of the one it stands in.
#include <algorithm>

#include "penloft/core/model/cursor.h"
#include "penloft/core/model/words.h"
#include "penloft/core/session/projected_text.h"
#include "penloft/core/session/session.h"

namespace penloft::core {

// Finds what a fork would act on and where it lies in the nodes. A non-empty selection wins over
// the word at the caret. Nothing is changed, so a failure here leaves the session as it was.
SessionResult<ForkTarget> Session::word_at_caret() const {
    ForkTarget target;
    if (selection_ && selection_->anchor != selection_->head) {
        target.start = std::min(selection_->anchor, selection_->head);
        target.end = std::max(selection_->anchor, selection_->head);
        // The selection's positions count in this configuration, so the range must be resolved in
        // it too; the word branch leaves it empty and uses the session's own projection.
        target.configuration = configuration_snapshot_;
    } else {
        const auto shown = projection();
        const uint64_t at = std::min(caret_offset(*shown), shown->len);
        const uint64_t lo = words_window_start(*shown, at);
        const auto spans = words::word_spans(
            projected_chars(document_.root, *shown, lo, words_window_end(*shown, at)));
        // On a word, or just after one.
        const auto holds = [](uint64_t k) {
            return [k](const words::CharRange& word) { return word.start <= k && k < word.end; };
        };
        auto word = std::ranges::find_if(spans, holds(at - lo));
        // With a word at 4–7 in a window from 0 and the caret at 7, no word holds 7, but the
        // second try at 6 finds it. at > lo keeps the subtraction from wrapping.
        if (word == spans.end() && at > lo) word = std::ranges::find_if(spans, holds(at - lo - 1));
        if (word == spans.end()) return std::unexpected(SessionError::NothingToFork{});
        target.start = lo + word->start;
        target.end = lo + word->end;
    }
    if (target.start >= target.end) return std::unexpected(SessionError::NothingToFork{});
    const std::shared_ptr<const Projection> shown =
        target.configuration ? std::make_shared<const Projection>(
                                   Projection::build(document_.root, *target.configuration))
                             : projection();
    target.form = TRY(fork_range(document_, shown->texts, target.start, target.end));
    return target;
}

// The target is settled before commit, so having nothing to fork starts no step. If the fork
// itself fails, the selection is kept, because it is cleared only afterwards.
SessionResult<void> Session::fork() {
    const ForkTarget target = TRY(word_at_caret());
    commit(StepKind::Fork);
    const ForkRange& form = target.form;
    uint64_t position = target.end;
    if (form.single || form.first == form.last) {
        TRY(peer_.fork_text(form.first, form.start_offset, form.end_offset));
        // The end of what was really forked, measured by the node offsets: a start of 10 with
        // offsets 3–8 gives 15.
        position = target.start + (form.end_offset - form.start_offset);
    } else {
        TRY(peer_.fork_across(form.first, form.start_offset, form.last, form.end_offset));
    }
    refresh_projection();
    selection_.reset();
    configuration_snapshot_.reset();
    const std::shared_ptr<const Projection> shown =
        target.configuration ? std::make_shared<const Projection>(
                                   Projection::build(document_.root, *target.configuration))
                             : projection();
    // The preceding side keeps the caret at the end of the forked text, inside the choice point.
    caret_ = cursor::position_of(*shown, position, false);
    return {};
}

// Two routes: a caret standing in a choice point that the projection does not show, and the
// ordinary one at the caret's position. Both note where the caret is before the tree changes.
// False means there was nothing to collapse.
SessionResult<bool> Session::collapse() {
    if (const auto hidden = hidden_caret_alt()) {
        // Must be taken before the collapse; settle_unshown_caret uses these together with the
        // former caret to find a new place afterwards.
        const auto anchors = anchor_unshown_caret(*projection());
        const std::optional<CaretPosition> former = caret_;
        commit(StepKind::Collapse);
        TRY(peer_.collapse_alt(*hidden));
        refresh_projection();
        selection_.reset();
        settle_unshown_caret(anchors, former);
        return true;
    }
    const uint64_t position = caret_offset(*projection());
    const auto at = alt_at_caret();
    if (!at) return false;
    commit(StepKind::Collapse);
    const std::optional<Ulid> former = caret_ ? std::optional(caret_->node) : std::nullopt;
    TRY(peer_.collapse_alt(at->alt));
    refresh_projection();
    selection_.reset();
    // Prefers the node the caret was in; if the collapse removed it, the position alone decides.
    caret_ = caret_at(position, former, true);
    return true;
}

// Puts the caret just after the choice point, creating an empty place to type only when no text
// there can take it. Moving the caret alone commits no step.
bool Session::escape() {
    const auto at = alt_at_caret();
    if (!at) return false;
    // Only from inside: a choice point that merely touches the caret stays.
    const std::vector<Ulid> around = caret_alts();
    if (std::ranges::find(around, at->alt) == around.end()) return false;
    const auto shown = projection();
    const auto span = node_span(shown->texts, at->alt);
    if (!span) return false;
    if (const auto after = cursor::position_of(*shown, span->end, true)) {
        const TextEntry* entry = shown->text_entry_at(*after);
        // An entry still inside the choice point would mean the caret had not left it.
        if (entry && !entry->lies_in(at->alt)) {
            set_cursor(after->node, after->offset);
            return true;
        }
    }
    commit(StepKind::Escape);
    const auto made = peer_.escape_after(at->alt);
    if (!made) return false;
    refresh_projection();
    set_cursor(*made, 0);
    return true;
}

}  // namespace penloft::core
