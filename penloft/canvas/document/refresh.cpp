// Bringing what the view shows back in line with the session after a change, and the compare
// column that shows the document with another take in use at one choice point.
#include <algorithm>
#include <memory>

#include "penloft/canvas/document/document_view.h"
#include "penloft/core/model/tree_queries.h"
#include "penloft/shared/alternatives/text_of.h"
#include "ui/window/window.h"

namespace penloft::canvas::document {

namespace {

// Whether the caret stands in text the projection shows.
bool caret_shown(const core::Session& session, const core::Projection& projection) {
    const auto& caret = session.caret();
    return caret && projection.text_entry_at(*caret) != nullptr;
}

}  // namespace

// Run after the session has changed. The order matters: the edits are read against the old
// revision, then the kept text, the second column and the stack are rebuilt, and the caret is
// followed after that, since following it can move the stack or the comparison to another choice
// point.
void DocumentView::refresh(ui::Context<DocumentView>& cx) {
    if (popup_) {
        popup_.reset();
        active_alt_.reset();
        refocus_ = true;
    }
    typing_word_.reset();

    // Has to be read before `kept_.refresh` below, which brings the kept text up to the session.
    const uint64_t seen = kept_.revision();
    const uint64_t current = session_.revision();
    const uint64_t base = session_.edit_log_base();
    DocumentChanged changed;
    // A batch is sent when the log still reaches back to what the view last saw. With base 100,
    // seen 103 and current 107, the first 3 records are skipped and the rest copied; with seen 98
    // the change goes out without a batch.
    if (seen >= base && seen <= current) {
        const auto& log = session_.edit_log();
        const size_t skip = std::min<size_t>(seen - base, log.size());
        auto edits = std::make_shared<const std::vector<core::EditRecord>>(log.begin() + skip, log.end());
        changed.batch = EditBatch{edits, edits->size(), seen, current};
    }
    kept_.refresh(session_);

    if (second_) {
        // The choice point and take stay the same, but the column is built again from the
        // session's present configuration, so changes elsewhere in the document show in it too.
        auto rebuilt = build_second(second_->alt, second_->take);
        second_ = std::move(rebuilt);
    }
    rebuild_stack();
    follow_caret(cx);
    track_comment_at_caret(cx);
    recompute_matches();
    goal_x_.reset();
    reveal_->caret = true;
    restart_blink(cx);
    cx.emit(ViewChange(std::move(changed)));
    cx.notify();
}

SecondColumn DocumentView::build_second(const core::Ulid& alternative, const core::Ulid& take) const {
    SecondColumn column;
    column.configuration = session_.document().configuration;
    // Changes a copy, so the session's own choice is untouched. If A uses a1 and B uses b2,
    // comparing A with a2 gives a2 and b2. Text and projection are built from this same copy, so
    // they describe the same document.
    column.configuration[alternative] = take;
    column.alt = alternative;
    column.take = take;
    column.shown = std::make_shared<const ShownText>(shared::alternatives::text_of(
        session_.document().root, column.configuration, session_.document().marks));
    column.projection = std::make_shared<const core::Projection>(
        core::Projection::build(session_.document().root, column.configuration));
    return column;
}

void DocumentView::set_second(std::optional<std::pair<core::Ulid, core::Ulid>> choice,
                              ui::Context<DocumentView>& cx) {
    if (choice) {
        second_ = build_second(choice->first, choice->second);
    } else {
        second_.reset();
    }
    // The comparison and the take stack are never open together. A caret in a stack panel loses
    // its column when the stack goes, so it falls back to the default column.
    if (second_) {
        stack_.reset();
        hover_node_.reset();
        if (column_.kind == ColumnKind::Stack) column_ = Column{};
    } else {
        column_ = Column{};
    }
    last_width_->reset();
    reveal_->caret = true;
    cx.notify();
}

std::vector<core::Ulid> DocumentView::other_takes(const core::Ulid& alternative) const {
    const auto* node = core::find_node(session_.document().root, alternative);
    const auto* alt = node ? node->get<core::AltNode>() : nullptr;
    if (alt == nullptr || alt->children.empty()) return {};
    const auto& configuration = session_.document().configuration;
    const auto configured = configuration.find(alternative);
    // A choice point with no configured take uses its first child. For takes t1, t2 and t3 with
    // nothing configured, the others are t2 and t3, in document order, and `compare` opens with
    // t2.
    const core::Ulid in_use =
        configured != configuration.end() ? configured->second : alt->children.front().id();
    std::vector<core::Ulid> others;
    for (const auto& take : alt->children) {
        if (take.id() != in_use) others.push_back(take.id());
    }
    return others;
}

// A toggle: an open comparison is closed, an open stack is exchanged for a comparison at its
// choice point, and otherwise the choice point at the caret is used. The result tells whether
// anything was done, so closing a stack counts even when there is no other take to compare.
bool DocumentView::compare(ui::Context<DocumentView>& cx) {
    marked_range_.reset();
    if (second_) {
        // Copied, because `set_second` destroys the column it is read from.
        const core::Ulid alt = second_->alt;
        set_second(std::nullopt, cx);
        show_caret_in_main(alt, cx);
        return true;
    }
    bool acted = false;
    std::optional<core::Ulid> alt;
    if (stack_) {
        alt = stack_->alternative;
        set_stack(false, *alt, cx);
        show_caret_in_main(*alt, cx);
        acted = true;
    } else if (auto at_caret = session_.alt_at_caret()) {
        alt = at_caret->alt;
    }
    if (!alt) return acted;
    const auto others = other_takes(*alt);
    if (others.empty()) return acted;
    set_second(std::pair{*alt, others.front()}, cx);
    if (second_) cx.emit(ViewEvent::CompareOpened);
    return true;
}

// Leaves a caret that the session's projection shows. Otherwise the caret goes to the start of the
// first entry for the choice point, with the anchor beside it; if the projection has no such
// entry, nothing moves.
void DocumentView::show_caret_in_main(const core::Ulid& alternative, ui::Context<DocumentView>& cx) {
    if (caret_shown(session_, *session_.projection())) return;
    const auto projection = session_.projection();
    for (const auto& entry : projection->alts) {
        if (entry.alt != alternative) continue;
        move_caret_to(entry.global.start, true, false, false, cx);
        anchor_path_ = caret_cursor();
        return;
    }
}

void DocumentView::follow_caret(ui::Context<DocumentView>& cx) {
    if (stack_ && column_.kind == ColumnKind::Main) {
        if (auto at_caret = session_.alt_at_caret(); at_caret && at_caret->alt != stack_->alternative) {
            set_stack(true, at_caret->alt, cx);
        }
    }
    // With the caret inside the second column the comparison stays put, so the text is not
    // exchanged under it. Elsewhere it moves to the choice point at the caret, closes if that one
    // has no other take, and stays if the caret is at none.
    if (second_ && column_.kind != ColumnKind::Second) {
        const auto at_caret = session_.alt_at_caret();
        if (!at_caret || at_caret->alt == second_->alt) return;
        const auto others = other_takes(at_caret->alt);
        if (others.empty()) {
            set_second(std::nullopt, cx);
        } else {
            set_second(std::pair{at_caret->alt, others.front()}, cx);
        }
    }
}

void DocumentView::select_compared_take(ui::Context<DocumentView>& cx) {
    marked_range_.reset();
    if (!second_) return;
    // Taken before the switch so that it can be put back after it: a caret in the compared take
    // may be shown by the session's projection only once that take is in use.
    const auto caret = session_.caret();
    if (auto selected = session_.select_take(second_->alt, second_->take); !selected) {
        report_session_failure("select take", selected.error());
        return;
    }
    if (caret && session_.projection()->text_entry_at(*caret) != nullptr) {
        session_.set_cursor(caret->node, caret->offset);
    }
    // Closed before `refresh`, which would otherwise build the second column again.
    set_second(std::nullopt, cx);
    anchor_path_ = caret_cursor();
    refresh(cx);
}

void DocumentView::select_take(ui::Context<DocumentView>& cx) {
    // Comparing versions tells whether the document really changed, so a failed selection, or a
    // caret on no panel, emits no event.
    const auto before = session_.peer().version_vector();
    if (!stack_) {
        select_compared_take(cx);
    } else {
        marked_range_.reset();
        if (column_.kind == ColumnKind::Stack && stack_->panel_of(column_.take) != nullptr) {
            put_take_in_use(stack_->alternative, column_.take, cx);
        }
    }
    if (!(session_.peer().version_vector() == before)) cx.emit(ViewEvent::TakeSelected);
}

core::HistoryResult<core::GoneToStep> DocumentView::go_to_step(core::History& history,
                                                               const core::Ulid& step,
                                                               ui::Window& window,
                                                               ui::Context<DocumentView>& cx) {
    auto gone = session_.go_to_step(history, step);
    if (!gone) return gone;
    // The text has to be brought up to date before the caret moves, since offset 0 is looked up in
    // what the view shows. A failed step returns above with the view untouched.
    refresh(cx);
    marked_range_.reset();
    goal_x_.reset();
    column_ = Column{};
    move_caret_to(0, true, false, false, cx);
    focus_handle_.focus(window.focus());
    return gone;
}

}  // namespace penloft::canvas::document
