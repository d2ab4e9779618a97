// What the window's input method asks of the view and hands it, in UTF-8 bytes of the caret
// column's text: every range is measured in the column the caret is in.
#include <algorithm>

#include "penloft/canvas/document/column_geometry.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/canvas/document/view_input_handler.h"
#include "penloft/shared/text/utf8.h"

namespace penloft::canvas::document {

namespace {

// A byte offset moved back to the start of the character that holds it.
uint64_t on_boundary(const ShownText& text, uint64_t byte) {
    // In "aé" the second letter fills bytes 1 and 2, so byte 2 maps to character 1 and back to
    // byte 1. Cutting the text at the raw offset would split the letter.
    return text.byte_of_char(text.char_of_byte(byte));
}

}  // namespace

// The range really used is returned with the text, as rounding may have moved its ends. A range
// whose end lies before its start gives empty text at the start.
std::pair<std::string, ui::ByteRange> DocumentView::input_text(ui::ByteRange range) const {
    const auto& text = *column_view().text;
    const uint64_t start = on_boundary(text, range.start);
    const uint64_t end = std::max(start, on_boundary(text, range.end));
    return {text.text.substr(start, end - start), {start, end}};
}

// Without a caret there is no range at all; with a caret but no selection it is an empty range at
// the caret.
std::optional<ui::ByteRange> DocumentView::input_selected_range() const {
    if (!session_.caret()) return std::nullopt;
    const auto& text = *column_view().text;
    uint64_t start = caret_offset();
    uint64_t end = start;
    if (const auto& selection = session_.selection()) {
        start = std::min(selection->anchor, selection->head);
        end = std::max(selection->anchor, selection->head);
    }
    return ui::ByteRange{text.byte_of_char(start), text.byte_of_char(end)};
}

std::optional<ui::ByteRange> DocumentView::input_marked_range() const {
    if (!marked_range_) return std::nullopt;
    const auto& text = *column_view().text;
    return ui::ByteRange{text.byte_of_char(marked_range_->start), text.byte_of_char(marked_range_->end)};
}

// Takes positions from the column that the frame geometry names as the caret's, and adds that
// column's origin to the block positions. With no blocks laid out there is no answer.
std::optional<ui::Bounds> DocumentView::input_bounds(ui::ByteRange range) const {
    const LaidOutColumn column = laid_out_column(*geometry_, geometry_->caret_column);
    const auto blocks = column.blocks();
    if (blocks.empty()) return std::nullopt;
    const auto& text = *column_view().text;
    const uint64_t a = on_boundary(text, range.start);
    const uint64_t b = on_boundary(text, range.end);
    const ui::Point start = blocks::caret_point(blocks, a, affinity_);
    // An end before the start is treated as the start.
    const ui::Point end = blocks::caret_point(blocks, std::max(a, b), affinity_);
    // The rectangle is one line high, measured in the block holding the start. Its width is at
    // least 1, which covers an empty range and a range ending on a later line further left: start
    // x 200 and end x 40 give width 1.
    const float line_height = blocks[blocks::block_at(blocks, a)].shape.line_height;
    return ui::Bounds{{start.x + column.origin.x, start.y + column.origin.y},
                      {std::max(end.x - start.x, 1.0f), line_height}};
}

std::optional<uint64_t> DocumentView::input_index_at(ui::Point point) const {
    const auto hit = offset_at_point(point);
    if (!hit) return std::nullopt;
    return on_boundary(*column_view().text, hit->first);
}

// One step of composing text. It replaces the given range, else the text marked by the step
// before, else nothing at the caret, and then marks what it inserted so that the next step can
// replace it in turn.
void DocumentView::compose_text(std::optional<ui::ByteRange> range, std::string_view text,
                                std::optional<ui::ByteRange> selected, ui::Context<DocumentView>& cx) {
    CharRange replaced{caret_offset(), caret_offset()};
    if (range) {
        const auto& shown = *column_view().text;
        const uint64_t start = shown.char_of_byte(range->start);
        // The byte range is turned into characters, and a reversed one becomes an empty range at
        // its start.
        replaced = {start, std::max(start, shown.char_of_byte(range->end))};
    } else if (marked_range_) {
        replaced = *marked_range_;
    }
    insert_text(replaced.start, replaced.end, text);
    const uint64_t length = shared::char_count(text);
    // Counted from the replaced start with the new length: marking 10-12 and then composing three
    // characters marks 10-13.
    marked_range_ = CharRange{replaced.start, replaced.start + length};
    // The selected range is in bytes of the composed text, and only its end is used, cut to the
    // text's size. For "éa" with end 2 that is one character, so an insert at 10 puts the caret at
    // 11. With no selected range the caret goes after the whole insert.
    const uint64_t selected_end =
        selected ? shared::char_count(text.substr(0, std::min<size_t>(selected->end, text.size()))) : length;
    // The column's own text must show the insert before a place in it can be found.
    refresh(cx);
    const uint64_t target = replaced.start + selected_end;
    if (target != caret_offset()) (void)set_caret(target, true);
    cx.emit(ViewEvent::Edited);
}

// Ends composing and keeps the text as it is. The notification lets the next frame be drawn
// without the marked range.
void DocumentView::unmark_text(ui::Context<DocumentView>& cx) {
    marked_range_.reset();
    cx.notify();
}

// The handler holds the view weakly, so it does not keep it alive. Each question about the text
// first tries to reach the view and answers with none, or an empty string, once it is gone.
ViewInputHandler::ViewInputHandler(ui::WeakEntity<DocumentView> view) : view_(std::move(view)) {}

std::optional<ui::ByteRange> ViewInputHandler::selected_range(ui::Window&, ui::App& app) {
    auto view = view_.upgrade();
    if (!view) return std::nullopt;
    return view->read(app).input_selected_range();
}

std::optional<ui::ByteRange> ViewInputHandler::marked_range(ui::Window&, ui::App& app) {
    auto view = view_.upgrade();
    if (!view) return std::nullopt;
    return view->read(app).input_marked_range();
}

// Only the text is returned; the rounded range that input_text gives with it is dropped.
std::string ViewInputHandler::text_for_range(ui::ByteRange range, ui::Window&, ui::App& app) {
    auto view = view_.upgrade();
    if (!view) return {};
    return view->read(app).input_text(range).first;
}

// Finished text takes the same path as a single-line paste, through type_text; text still being
// composed goes to compose_text instead.
void ViewInputHandler::replace_text_in_range(std::optional<ui::ByteRange> range, std::string_view text,
                                             ui::Window&, ui::App& app) {
    (void)view_.update(app, [&](DocumentView& view, ui::Context<DocumentView>& cx) {
        view.type_text(range, text, cx);
    });
}

void ViewInputHandler::replace_and_mark_text_in_range(std::optional<ui::ByteRange> range,
                                                      std::string_view text,
                                                      std::optional<ui::ByteRange> selected,
                                                      ui::Window&, ui::App& app) {
    (void)view_.update(app, [&](DocumentView& view, ui::Context<DocumentView>& cx) {
        view.compose_text(range, text, selected, cx);
    });
}

void ViewInputHandler::unmark_text(ui::Window&, ui::App& app) {
    (void)view_.update(app, [](DocumentView& view, ui::Context<DocumentView>& cx) { view.unmark_text(cx); });
}

std::optional<ui::Bounds> ViewInputHandler::bounds_for_range(ui::ByteRange range, ui::Window&,
                                                             ui::App& app) {
    auto view = view_.upgrade();
    if (!view) return std::nullopt;
    return view->read(app).input_bounds(range);
}

ui::InputHints ViewInputHandler::hints(ui::Window&, ui::App&) { return {.multi_line = true}; }

}  // namespace penloft::canvas::document
