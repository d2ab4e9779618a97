// The take stack as the view keeps it: opening and closing it, rebuilding it after a change,
// putting a take in use while keeping the caret, and what the render and the context bar ask.
#include "penloft/canvas/document/document_view.h"
#include "penloft/canvas/document/stack_headers.h"
#include "penloft/canvas/document/take_stack.h"

namespace penloft::canvas::document {

// A toggle. An open stack closes and the caret is shown in the main column; otherwise the stack
// opens for the choice point of the second column, or else the one at the caret.
void DocumentView::stack_takes(ui::Context<DocumentView>& cx) {
    marked_range_.reset();
    if (stack_) {
        // Copied because set_stack takes a reference and replaces the stack this id lives in. The
        // same holds for the second column's id below.
        const core::Ulid alternative = stack_->alternative;
        set_stack(false, alternative, cx);
        show_caret_in_main(alternative, cx);
        return;
    }
    core::Ulid alternative;
    if (second_) {
        alternative = second_->alt;
        set_second(std::nullopt, cx);
        show_caret_in_main(alternative, cx);
    } else if (const auto at = session_.alt_at_caret()) {
        alternative = at->alt;
    } else {
        return;
    }
    set_stack(true, alternative, cx);
    // The build gives no stack when the id names no choice point, and then nothing has opened to
    // announce.
    if (stack_) cx.emit(ViewEvent::StackOpened);
}

void DocumentView::set_stack(bool open, const core::Ulid& alternative,
                             ui::Context<DocumentView>& cx) {
    stack_ = open ? TakeStack::build(session_, alternative) : std::nullopt;
    // The stack and the second column are never open together.
    if (stack_) second_.reset();
    column_ = Column{};
    hover_node_.reset();
    last_width_->reset();
    reveal_->caret = true;
    cx.notify();
}

void DocumentView::rebuild_stack() {
    // If the choice point is gone the build returns none, which closes the stack.
    if (stack_) stack_ = TakeStack::build(session_, stack_->alternative);
    // The caret's column may name a take whose panel has just disappeared. It goes back to the
    // default column, so that later lookups don't ask for a missing panel.
    if (column_.kind == ColumnKind::Stack && (!stack_ || !stack_->panel_of(column_.take)))
        column_ = Column{};
}

// Both ids may refer into the stack, as the header's click passes stack_->alternative, so they are
// not to be read after rebuild_stack has replaced it.
void DocumentView::put_take_in_use(const core::Ulid& alternative, const core::Ulid& take,
                                   ui::Context<DocumentView>& cx) {
    marked_range_.reset();
    // Taken before the switch, so the position can be put back after it whatever the session does
    // with its caret.
    const std::optional<core::CaretPosition> caret = session_.caret();
    if (auto selected = session_.select_take(alternative, take); !selected) {
        report_session_failure("select take", selected.error());
        return;
    }
    // The stack is rebuilt first so that the projection consulted below comes from the new panels.
    // The old caret is restored only if that projection has a text entry for it.
    rebuild_stack();
    if (caret) {
        const auto projection = column_view().projection;
        if (projection && projection->text_entry_at(*caret))
            session_.set_cursor(caret->node, caret->offset);
    }
    anchor_path_ = caret_cursor();
    refresh(cx);
}

std::vector<core::Ulid> DocumentView::focused_stack_takes() const {
    if (!stack_) return {};
    // The keyboard counts as being in a panel only while the caret's column is a stack column; in
    // another column only the hovered take can be offered.
    const std::optional<core::Ulid> caret_take =
        column_.kind == ColumnKind::Stack ? std::optional(column_.take) : std::nullopt;
    return selectable_takes(*stack_, hover_node_, caret_take);
}

std::optional<std::string> DocumentView::stack_take_text(const core::Ulid& take) const {
    if (!stack_) return std::nullopt;
    const StackPanel* panel = stack_->panel_of(take);
    if (!panel) return std::nullopt;
    // Copied into a string, since the view returned by panel_text would dangle once the stack is
    // rebuilt.
    return std::string(panel_text(*panel));
}

std::optional<std::pair<size_t, size_t>> DocumentView::take_position(
    const core::Ulid& alternative, const core::Ulid& take) const {
    // Qualified, because inside the class the plain name finds this member and not the free
    // function.
    return document::take_position(session_.document(), alternative, take);
}

bool DocumentView::has_selection() const {
    const auto& selection = session_.selection();
    return selection && selection->anchor != selection->head && session_.word_at_caret();
}

bool DocumentView::has_word_at_caret() const {
    return session_.word_at_caret().has_value();
}

std::vector<ui::AnyElement> DocumentView::stack_panel_headers(
    std::span<const core::Ulid> selectable, ui::Context<DocumentView>& cx) const {
    // The stack can be open before any frame has measured it; until there is geometry for it,
    // there are no headers.
    if (!stack_ || !geometry_->stack) return {};
    const auto headers = stack_headers(*geometry_->stack, selectable);
    return header_rows(headers, style_.palette,
                       [view = cx.weak_entity()](const core::Ulid& take, ui::Window&, ui::App& app) {
                           (void)view.update(app, [&](DocumentView& self,
                                                      ui::Context<DocumentView>& view_cx) {
                               // Looked up again at the click, because the stack may have been
                               // closed or rebuilt without this take since the row was made. Such
                               // a click does nothing.
                               if (self.stack_ && self.stack_->panel_of(take))
                                   self.put_take_in_use(self.stack_->alternative, take, view_cx);
                           });
                       });
}

}  // namespace penloft::canvas::document
