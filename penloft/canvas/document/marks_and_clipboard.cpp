// The four mark toggles, and copy, cut and paste through the view's clipboard provider.
#include <algorithm>
#include <string>

#include "penloft/canvas/clipboard/paste_content.h"
#include "penloft/canvas/document/copy_payload.h"
#include "penloft/canvas/document/document_view.h"

namespace penloft::canvas::document {

namespace {

std::string_view mark_name(core::Mark mark) {
    switch (mark) {
        case core::Mark::Emphasis: return "emphasis";
        case core::Mark::Strong: return "strong";
        case core::Mark::Underline: return "underline";
        case core::Mark::Deleted: return "deleted";
    }
    // Reached only by a value outside the enumeration, as each case above returns.
    return "emphasis";
}

// Gives lists holding the same marks in another order, or with repeats, one form, so they compare
// equal.
std::vector<core::Mark> sorted_marks(std::vector<core::Mark> marks) {
    std::ranges::sort(marks);
    marks.erase(std::unique(marks.begin(), marks.end()), marks.end());
    return marks;
}

}  // namespace

// Returns true only when the session reports a change. A failure is reported; an unchanged result
// still redraws, since the marks at the caret may differ.
bool DocumentView::apply_mark(core::Mark mark, ui::Context<DocumentView>& cx) {
    marked_range_.reset();
    const auto changed = session_.toggle_mark(mark);
    if (!changed) {
        report_session_failure("toggling " + std::string(mark_name(mark)), changed.error());
        return false;
    }
    if (!*changed) {
        cx.notify();
        return false;
    }
    refresh(cx);
    return true;
}

void DocumentView::toggle_mark(core::Mark mark, ui::Context<DocumentView>& cx) {
    // Read before the toggle, so that a toggle which alters only the marks at the caret is still
    // announced.
    const auto before = sorted_marks(session_.marks_at_caret());
    if (apply_mark(mark, cx) || before != sorted_marks(session_.marks_at_caret())) {
        cx.emit(ViewEvent::MarkToggled);
    }
}

bool DocumentView::copy_selection(ui::App& app) {
    std::string text = session_.selected_text();
    // With nothing selected the clipboard keeps its contents.
    if (text.empty()) return false;
    clipboard_->write(contents_for_copy(std::move(text), session_.copy_fragment()), app);
    return true;
}

void DocumentView::cut(ui::Context<DocumentView>& cx) {
    // The deletion depends on the copy, so a bare caret removes nothing.
    if (copy_selection(cx.app())) backspace(cx);
}

void DocumentView::paste(ui::Context<DocumentView>& cx) {
    const auto content = paste_content_of(clipboard_->read(cx.app()));
    if (const auto* text = std::get_if<PasteText>(&content)) {
        // Text on a single line goes in as if typed. A carriage return or line feed anywhere sends
        // it to paste_text instead.
        if (text->text.find_first_of("\r\n") == std::string::npos) {
            type_text(std::nullopt, text->text, cx);
            return;
        }
        marked_range_.reset();
        // Content that is neither text nor a fragment changes nothing, and the marked range stays.
        finish_edit(session_.paste_text(text->text), "paste", cx);
    } else if (const auto* fragment = std::get_if<core::Fragment>(&content)) {
        marked_range_.reset();
        finish_edit(session_.paste(*fragment), "paste", cx);
    }
}

}  // namespace penloft::canvas::document
