// Pointer placement and selection gestures: a press places the caret in the column pressed, a
// Shift-press or a drag extends the selection, a double press selects a word and a triple press
// a block. Pointer selection is raw: it follows the pointer into and across choice points.
#include <algorithm>

#include "penloft/canvas/document/column_geometry.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/core/model/words.h"
#include "ui/window/window.h"

namespace penloft::canvas::document {

namespace {

// The take is compared for stack panels alone, so two Main columns count as the same whatever
// takes they hold.
bool same_column(const Column& a, const Column& b) {
    return a.kind == b.kind && (a.kind != ColumnKind::Stack || a.take == b.take);
}

// The column as the view keeps it: only a stack panel carries a take.
Column column_of(const Column& hit) {
    return hit.kind == ColumnKind::Stack ? hit : Column{hit.kind, {}};
}

}  // namespace

// Gives the byte offset nearest the point, in the text of the column that holds the caret, with
// the side flag that callers pass on to `move_caret_to`. A point in another column, or in one with
// no blocks laid out, gives nothing, so a drag that strays there leaves the selection as it was.
std::optional<std::pair<uint64_t, bool>> DocumentView::offset_at_point(ui::Point point) const {
    const ColumnHit hit = DocumentElement::column_at_point(*geometry_, point);
    if (!same_column(hit.column, column_) || !hit.placed || hit.placed->blocks.empty()) {
        return std::nullopt;
    }
    const auto& blocks = hit.placed->blocks;
    const BlockLayout& block = blocks[nearest_block(blocks, hit.point.y)];
    // `closest_offset` takes y from the block's top and answers from the block's start. With the
    // block at top 100 and start 40, a hit at y 130 is asked as 30, and an answer of 7 becomes
    // byte 47.
    const auto [within, left_of_point] = closest_offset(block, hit.point.x, hit.point.y - block.top);
    return std::pair{block.start + within, left_of_point};
}

void DocumentView::place_caret_at(ui::Point point, ui::Window& window, ui::Context<DocumentView>& cx) {
    // The popup closes even when the press then hits no text. `pointer_press` has set
    // `active_alt_` before this, so a press that closes the popup ends with no active choice
    // point.
    if (popup_) {
        popup_.reset();
        active_alt_.reset();
        refocus_ = true;
        cx.notify();
    }
    const ColumnHit hit = DocumentElement::column_at_point(*geometry_, point);
    if (!hit.placed || hit.placed->blocks.empty()) return;
    const auto& blocks = hit.placed->blocks;
    const BlockLayout& block = blocks[nearest_block(blocks, hit.point.y)];
    const auto [within, left_of_point] = closest_offset(block, hit.point.x, hit.point.y - block.top);
    marked_range_.reset();
    goal_x_.reset();
    // Unlike `extend_to_point`, a plain press may change column. `column_` has to be set first,
    // because the byte offset is turned into a character offset through the text that
    // `column_view()` gives.
    column_ = column_of(hit.column);
    move_caret_to(column_view().text->char_of_byte(block.start + within), left_of_point, false, false, cx);
    focus_handle_.focus(window.focus());
}

void DocumentView::extend_to_point(ui::Point point, ui::Window& window, ui::Context<DocumentView>& cx) {
    if (popup_) {
        popup_.reset();
        active_alt_.reset();
        refocus_ = true;
        cx.notify();
    }
    // The selection stays within one column: a point outside the caret's column ends the call
    // here, with caret, column and focus unchanged.
    const auto hit = offset_at_point(point);
    if (!hit) return;
    marked_range_.reset();
    goal_x_.reset();
    move_caret_to(column_view().text->char_of_byte(hit->first), hit->second, true, true, cx);
    focus_handle_.focus(window.focus());
}

void DocumentView::drag_to(ui::Point point, ui::Context<DocumentView>& cx) {
    const auto hit = offset_at_point(point);
    if (!hit) return;
    goal_x_.reset();
    move_caret_to(column_view().text->char_of_byte(hit->first), hit->second, true, true, cx);
}

// Works from the caret, so `pointer_press` places it first. With the caret at 5 in "the quick fox"
// the word is 4 to 9: the caret goes to 4, that place becomes the anchor, and the caret then
// extends to 9.
void DocumentView::select_word(ui::Context<DocumentView>& cx) {
    const std::u32string chars = chars_of(column_view().text->text);
    const auto word = core::words::word_at(chars, caret_offset());
    if (!set_caret(word.start, true)) return;
    // The anchor has to be taken between the two moves, while the caret still stands at the start
    // of the word.
    anchor_path_ = caret_cursor();
    move_caret_to(word.end, false, true, false, cx);
}

void DocumentView::select_block(ui::Context<DocumentView>& cx) {
    const auto& text = *column_view().text;
    const uint64_t byte = text.byte_of_char(caret_offset());
    // Both ends count as inside, so a caret after a block's last character still finds that block.
    const auto block = std::ranges::find_if(
        text.blocks, [&](const shared::TextBlock& b) { return b.start <= byte && byte <= b.end; });
    if (block == text.blocks.end()) return;
    const uint64_t end = text.char_of_byte(block->end);
    if (!set_caret(text.char_of_byte(block->start), true)) return;
    anchor_path_ = caret_cursor();
    move_caret_to(end, false, true, false, cx);
}

void DocumentView::pointer_press(ui::Point point, std::optional<core::Ulid> marker, size_t click_count,
                                 bool shift, ui::Window& window, ui::Context<DocumentView>& cx) {
    set_active_alt(marker, cx);
    if (shift) {
        extend_to_point(point, window, cx);
        drag_selecting_ = true;
        return;
    }
    place_caret_at(point, window, cx);
    // A double or triple press does not start a drag here, so small movements before the release
    // do not disturb the word or block just selected. Shift is handled above, whatever the click
    // count.
    if (click_count == 2) {
        select_word(cx);
    } else if (click_count >= 3) {
        select_block(cx);
    } else {
        drag_selecting_ = true;
    }
}

void DocumentView::pointer_move(ui::Point point, bool primary_held, ui::Context<DocumentView>& cx) {
    // While a drag goes on, hover is not updated.
    if (drag_selecting_ && primary_held) {
        drag_to(point, cx);
        return;
    }
    const FrameGeometry& frame = *geometry_;
    std::optional<core::Ulid> span;
    const ColumnHit hit = DocumentElement::column_at_point(frame, point);
    if (hit.column.kind == ColumnKind::Main && hit.placed) {
        if (auto offset = blocks::hit_test(hit.placed->blocks, hit.point)) {
            const auto& regions = main_text()->regions;
            // Searched from the back, so where regions overlap the last one listed wins. A region
            // 10 to 20 holds offsets 10 and 19 but not 20.
            const auto found = std::find_if(regions.rbegin(), regions.rend(), [&](const auto& r) {
                return r.start <= *offset && *offset < r.end;
            });
            if (found != regions.rend()) span = found->alt;
        }
    }
    std::optional<core::Ulid> node = span;
    // Right of the stack's left edge, the hover node is the take of the panel under the pointer,
    // or nothing between panels. `span` is left alone, so `hover_span` is still given a choice
    // point and never a take.
    if (frame.stack && point.x >= frame.stack->area.left()) {
        node.reset();
        for (const auto& panel : frame.stack->panels) {
            if (point.y >= panel.frame.top() && point.y < panel.frame.bottom()) node = panel.take_id;
        }
    }
    hover_span(span, cx);
    set_hover_node(node, cx);
}

void DocumentView::set_active_alt(std::optional<core::Ulid> alt, ui::Context<DocumentView>& cx) {
    if (alt == active_alt_) return;
    active_alt_ = alt;
    cx.notify();
}

}  // namespace penloft::canvas::document
