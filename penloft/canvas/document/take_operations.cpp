// The view's operations on choice points and takes: fork, add, delete, cycle, collapse, the
// moves between choice points, Escape, the end of heading edits and the outline's block moves.
// Each goes through the session, refreshes and tells the subscribers what happened.
#include <algorithm>

#include "penloft/canvas/document/document_view.h"
#include "penloft/core/model/tree_queries.h"

namespace penloft::canvas::document {

namespace {

// A peer missing on one side counts as having written nothing.
bool same_version(const vorn::VersionVector& a, const vorn::VersionVector& b) {
    return a.partial_cmp(b) == std::partial_ordering::equivalent;
}

// The ids of what the second column compares, without the rest of its record, so that two of them
// differ just when another choice point or take is compared.
struct ComparedTake {
    core::Ulid alt;
    core::Ulid take;
    bool operator==(const ComparedTake&) const = default;
};

std::optional<ComparedTake> compared(const std::optional<SecondColumn>& second) {
    if (!second) return std::nullopt;
    return ComparedTake{second->alt, second->take};
}

// The inner remainder can be negative in C++, so n is added before the second one: index 0, step
// -1, count 3 gives -1, then 2. Index 2, step 1 gives 0. The count must not be zero, which callers
// check first.
size_t wrapped(size_t index, int step, size_t count) {
    const auto n = static_cast<int64_t>(count);
    return static_cast<size_t>(((static_cast<int64_t>(index) + step) % n + n) % n);
}

}  // namespace

void DocumentView::fork(ui::Window&, ui::Context<DocumentView>& cx) {
    marked_range_.reset();
    // Compared with the version at the end, so that Forked is sent only when the document really
    // changed; a fork or an added take that failed sends nothing.
    const vorn::VersionVector before = session_.peer().version_vector();
    const auto selection = session_.selection();
    if (selection && selection->anchor != selection->head) {
        // The head may lie before the anchor: anchor 9 and head 4 give start 4 and end 9. The
        // selection made again below runs forward, whichever way the first one ran.
        const uint64_t start = std::min(selection->anchor, selection->head);
        const uint64_t end = std::max(selection->anchor, selection->head);
        // The new choice point is found by difference: the ids are collected before and after the
        // fork, and the one that was not there before becomes active.
        core::UlidSet old_alts;
        core::collect_alts(session_.document().root, old_alts);
        if (auto forked = session_.fork(); !forked) {
            report_session_failure("fork", forked.error());
        } else {
            core::UlidSet new_alts;
            core::collect_alts(session_.document().root, new_alts);
            active_alt_.reset();
            for (const core::Ulid& alt : new_alts)
                if (!old_alts.contains(alt)) active_alt_ = alt;
            refresh(cx);
            // The same characters selected again, now inside the new choice point.
            if (set_caret(start, true)) {
                anchor_path_ = caret_cursor();
                move_caret_to(end, false, true, false, cx);
            }
        }
    } else if (const auto at = session_.alt_at_caret()) {
        // With nothing selected there is nothing to wrap, so forking inside a choice point adds a
        // take to it instead. Outside one it does nothing.
        add_take(at->alt, cx);
    }
    if (!same_version(before, session_.peer().version_vector())) cx.emit(ViewEvent::Forked);
}

// A failure is reported and leaves the view as it was. On success the anchor path is taken again
// from the caret as the session now has it, before the refresh. No event is sent here; fork sends
// its own after comparing versions.
void DocumentView::add_take(const core::Ulid& alternative, ui::Context<DocumentView>& cx) {
    if (auto added = session_.add_take(alternative); !added) {
        report_session_failure("add", added.error());
        return;
    }
    active_alt_ = alternative;
    affinity_ = false;
    anchor_path_ = caret_cursor();
    refresh(cx);
}

void DocumentView::delete_alternative(ui::Window&, ui::Context<DocumentView>& cx) {
    marked_range_.reset();
    const auto at = session_.alt_at_caret();
    if (!at) return;
    // What is deleted is the take in use at the caret, not the whole choice point. Each failure is
    // reported and returns before the refresh and the event.
    const auto take = session_.take_in_use(at->alt);
    if (!take) {
        report_session_failure("delete alternative", take.error());
        return;
    }
    if (auto deleted = session_.delete_take(at->alt, *take); !deleted) {
        report_session_failure("delete alternative", deleted.error());
        return;
    }
    refresh(cx);
    // Read after the refresh, so the regions are those of the text without the deleted take. The
    // choice point stays active only if it still has a region there; otherwise active_alt_ would
    // name something no longer shown.
    const bool still_shown = std::ranges::any_of(
        shown()->regions, [&](const shared::AlternativeRegion& region) { return region.alt == at->alt; });
    active_alt_ = still_shown ? std::optional(at->alt) : std::nullopt;
    cx.emit(ViewEvent::AlternativeDeleted);
}

// What a step means depends on what is open. With the stack open it puts the neighbouring panel's
// take in use, with a second column it changes the compared take, and with neither it lets the
// session cycle the choice point at the caret. That last case sends its event itself and returns;
// the other two go on to the comparison at the end.
void DocumentView::cycle_take(int step, ui::Context<DocumentView>& cx) {
    marked_range_.reset();
    const vorn::VersionVector before = session_.peer().version_vector();
    const std::optional<ComparedTake> compared_before = compared(second_);
    if (stack_) {
        const auto& panels = stack_->panels;
        if (!panels.empty()) {
            const auto in_use = std::ranges::find_if(panels, &StackPanel::in_use);
            // When no panel is marked in use, counting starts from the first. With three panels
            // and the last in use, a step of 1 wraps to the first.
            const size_t i = in_use == panels.end() ? 0 : size_t(in_use - panels.begin());
            // Both ids are copied, since put_take_in_use rebuilds the stack that holds them.
            const core::Ulid alternative = stack_->alternative;
            const core::Ulid take = panels[wrapped(i, step, panels.size())].take;
            put_take_in_use(alternative, take, cx);
        }
    } else if (!second_) {
        const auto at = session_.alt_at_caret();
        if (!at) return;
        // Only the direction of the step counts here: 3 moves by one, like 1.
        if (auto cycled = session_.cycle_take(step >= 0 ? 1 : -1); !cycled) {
            report_session_failure("cycle", cycled.error());
            return;
        }
        active_alt_ = at->alt;
        refresh(cx);
        cx.emit(ViewEvent::TakeCycled);
        return;
    } else {
        const core::Ulid alternative = second_->alt;
        const std::vector<core::Ulid> others = other_takes(alternative);
        const auto k = std::ranges::find(others, second_->take);
        std::optional<core::Ulid> next;
        // A compared take that is no longer among the others is replaced by the first of them,
        // whatever the step. If it is the only one left, there is nothing to move to and the
        // column stays.
        if (k == others.end()) {
            if (!others.empty()) next = others.front();
        } else if (others.size() > 1) {
            next = others[wrapped(size_t(k - others.begin()), step, others.size())];
        }
        if (next) set_second(std::pair{alternative, *next}, cx);
    }
    // Changing the compared take need not touch the document, so the version alone would miss it;
    // either change is enough for the event.
    if (!same_version(before, session_.peer().version_vector()) ||
        compared_before != compared(second_))
        cx.emit(ViewEvent::TakeCycled);
}

void DocumentView::collapse(ui::Window&, ui::Context<DocumentView>& cx) {
    marked_range_.reset();
    const auto collapsed = session_.collapse();
    if (!collapsed) {
        report_session_failure("collapse", collapsed.error());
        return;
    }
    // Success with false means that nothing was collapsed, so neither a refresh nor an event is
    // due.
    if (!*collapsed) return;
    active_alt_.reset();
    refresh(cx);
    cx.emit(ViewEvent::Collapsed);
}

void DocumentView::move_to_fork(bool forward, ui::Window& window, ui::Context<DocumentView>& cx) {
    marked_range_.reset();
    const auto projection = session_.projection();
    const uint64_t caret = session_.caret_offset(*projection);
    const auto at = session_.alt_at_caret();
    // The choice point the caret is in is left out, or a backward move from inside it would stop
    // at its own start.
    const auto candidate = [&](const core::AltEntry& entry) {
        return !at || entry.alt != at->alt;
    };
    std::optional<uint64_t> target;
    // Forward accepts a start equal to the caret, backward does not. With choice points starting
    // at 10, 30 and 50 and the caret at 30 outside any of them, forward goes to 30 and backward to
    // 10.
    if (forward) {
        for (const core::AltEntry& entry : projection->alts)
            if (candidate(entry) && entry.global.start >= caret) {
                target = entry.global.start;
                break;
            }
    } else {
        for (auto entry = projection->alts.rbegin(); entry != projection->alts.rend(); ++entry)
            if (candidate(*entry) && entry->global.start < caret) {
                target = entry->global.start;
                break;
            }
    }
    if (!target) return;
    goal_x_.reset();
    column_ = Column{};
    move_caret_to(*target, true, false, false, cx);
    focus_handle_.focus(window.focus());
}

// Each press undoes one layer and returns: first the open popup, then the selection, which shrinks
// to the caret, and only then the session's own escape. When the session has nothing to leave,
// nothing is redrawn.
void DocumentView::escape(ui::Window&, ui::Context<DocumentView>& cx) {
    marked_range_.reset();
    if (popup_) {
        // Its preview goes with it: the main column shows the view's own text again.
        popup_.reset();
        active_alt_.reset();
        refocus_ = true;
        cx.notify();
        return;
    }
    const auto& selection = session_.selection();
    if (selection && selection->anchor != selection->head) {
        if (const auto caret = session_.caret()) session_.set_cursor(caret->node, caret->offset);
        anchor_path_ = caret_cursor();
        restart_blink(cx);
        cx.notify();
        return;
    }
    if (!session_.escape()) return;
    affinity_ = false;
    active_alt_.reset();
    anchor_path_ = caret_cursor();
    goal_x_.reset();
    restart_blink(cx);
    cx.notify();
}

void DocumentView::finish_heading_edit(core::SessionResult<void> result, std::string_view label,
                                       ui::Context<DocumentView>& cx) {
    if (!result) {
        // A refusal because of a paragraph break inside a choice point is dropped without a
        // report; other errors are reported under the caller's label. Either way there is no
        // refresh and no event.
        if (!result.error().get<core::SessionError::ParagraphBreakInAlt>())
            report_session_failure(label, result.error());
        return;
    }
    active_alt_.reset();
    anchor_path_ = caret_cursor();
    refresh(cx);
    cx.emit(ViewEvent::HeadingChanged);
}

std::expected<bool, core::MoveError> DocumentView::move_blocks(
    const core::Ulid& block, core::ExtentKind extent, const std::optional<core::Ulid>& place,
    std::optional<uint8_t> target_depth, ui::Context<DocumentView>& cx) {
    marked_range_.reset();
    const vorn::VersionVector before = session_.peer().version_vector();
    // Unlike the other operations, a failure is handed to the caller and not reported here. False
    // means that the move was accepted but left the document as it was, so the view is not
    // refreshed.
    if (auto moved = session_.move_blocks(block, extent, place, target_depth); !moved)
        return std::unexpected(moved.error());
    if (same_version(before, session_.peer().version_vector())) return false;
    refresh(cx);
    return true;
}

}  // namespace penloft::canvas::document
