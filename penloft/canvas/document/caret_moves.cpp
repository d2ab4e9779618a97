// Caret moves by word, visual line, page, line edge, paragraph edge and document edge, and
// select all.
#include <algorithm>
#include <cmath>

#include "penloft/canvas/document/column_geometry.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/core/model/words.h"
#include "penloft/shared/document/keep_within_takes.h"
#include "ui/core/fatal.h"

namespace penloft::canvas::document {

namespace {

// The caret's block and visual line in the frame's blocks of its column.
struct CaretLine {
    const BlockLayout* block = nullptr;
    size_t block_index = 0;
    // Counts visual lines within the block, from 0, and not lines of the column.
    size_t line = 0;
    // Counted from the start of the column's text; subtract the block's start to get a place in
    // its shape.
    uint64_t byte = 0;
};

// Finds the block holding `byte`, then the visual line in it. `affinity` decides between two lines
// when the byte is at a wrap. The result points into `blocks`, so the frame's blocks must outlive
// it.
std::optional<CaretLine> caret_line_in(std::span<const BlockLayout> blocks, uint64_t byte,
                                       bool affinity) {
    if (blocks.empty()) return std::nullopt;
    CaretLine found;
    found.block_index = blocks::block_at(blocks, byte);
    found.block = &blocks[found.block_index];
    found.byte = byte;
    // A byte before the block's start counts as its first byte; the unsigned subtraction would
    // wrap otherwise.
    const uint64_t within = byte > found.block->start ? byte - found.block->start : 0;
    found.line = caret_line(*found.block, within, affinity);
    return found;
}

}  // namespace

uint64_t DocumentView::block_edge_offset(size_t block, bool end) const {
    const auto& text = *column_view().text;
    if (block >= text.blocks.size()) ui::fatal("a block index past the column's last block");
    const auto& found = text.blocks[block];
    return text.char_of_byte(end ? found.end : found.start);
}

// Skips what is not a word and then the word itself, in either direction. In "ab, cd" a forward
// move from 0 stops at 2 and the next at 6; backward from 6 it stops at 4 and then at 0.
void DocumentView::move_by_word(bool forward, bool extend, ui::Context<DocumentView>& cx) {
    goal_x_.reset();
    // Caret offsets count characters and the text is stored in bytes, so it is decoded first and
    // an index into `chars` is also a caret offset.
    const std::u32string chars = chars_of(column_view().text->text);
    const size_t n = chars.size();
    size_t i = std::min<uint64_t>(caret_offset(), n);
    const auto word = [&](size_t index) { return core::words::is_word_char_at(chars, index); };
    if (forward) {
        while (i < n && !word(i)) ++i;
        while (i < n && word(i)) ++i;
    } else {
        while (i > 0 && !word(i - 1)) --i;
        while (i > 0 && word(i - 1)) --i;
    }
    move_caret_to(i, forward, extend, false, cx);
}

// Works on the blocks of the last drawn frame: finds the caret's visual line, steps `lines` from
// it and takes the offset nearest the goal x there. Without blocks, or when the step leads past
// the column, the caret stays.
void DocumentView::move_by_lines(int64_t lines, bool extend, ui::Context<DocumentView>& cx) {
    const LaidOutColumn column = laid_out_column(*geometry_, geometry_->caret_column);
    const auto blocks = column.blocks();
    const auto& text = *column_view().text;
    const auto at = caret_line_in(blocks, text.byte_of_char(caret_offset()), affinity_);
    if (!at) return;
    const float x = blocks::caret_point(blocks, at->byte, affinity_).x;
    // The first vertical move records the caret's x and later ones reuse it, so passing a short
    // line does not pull the caret to the left for good. The word, character and edge moves clear
    // it.
    if (!goal_x_) goal_x_ = x;
    const float goal = *goal_x_;
    const uint64_t head = caret_offset();
    const auto& selection = session_.selection();
    const uint64_t anchor = selection ? selection->anchor : head;
    // The takes around the selection's anchor, or around the caret when the selection begins with
    // this move. They are read once, before the loop, because they do not depend on the line being
    // tried.
    const std::vector<core::Ulid> inside = selection ? anchor_path_ : caret_cursor();
    const ColumnView shown = column_view();
    // A selection that starts outside a take never ends inside it: where the line lands inside
    // one, the head would be held where it is, so it goes on to the next line that lets it move.
    for (int64_t reach = lines;; reach += lines > 0 ? 1 : -1) {
        // `reach` counts from the caret's own line and not from the last line tried: a move down
        // by 1 tries 1, then 2, then 3. The loop ends with the first line that lets the head move
        // or when there are no lines left.
        const auto step = blocks::line_step(blocks, at->block_index, at->line, reach);
        if (!step) return;
        const BlockLayout& target = blocks[step->block];
        const float line_height = target.shape.line_height;
        const float y = target.top + float(step->line) * line_height + line_height / 2;
        const BlockLayout& nearest = blocks[nearest_block(blocks, y)];
        const auto [within, left_of_point] = closest_offset(nearest, goal, y - nearest.top);
        const uint64_t byte = nearest.start + within;
        const uint64_t line_start = step->line < target.shape.lines.size()
                                        ? target.start + target.shape.lines[step->line].start
                                        : 0;
        const uint64_t offset = text.char_of_byte(byte);
        if (extend && shown.panel == nullptr) {
            const uint64_t kept = shared::document::keep_within_takes(
                session_.document(), *shown.projection, inside, anchor, offset);
            // No progress in the direction of travel means the head is held by a take. With the
            // head at 10 and moving down, a kept offset of 10 sends the loop on to the next line.
            if (lines > 0 ? kept <= head : kept >= head) continue;
        }
        // The end of a wrapped line and the start of the next can be the same byte. The affinity
        // is true when the byte starts the target line, so the caret is drawn there and not at the
        // end of the line above.
        move_caret_to(offset, byte == line_start || left_of_point, extend, false, cx);
        break;
    }
    // Written again after the move, so the next vertical move aims for the same x and not for
    // where this one landed.
    goal_x_ = goal;
}

namespace {

enum class LineEdge : uint8_t { Start, End };

// Goes to the edge of the visual line, which in a wrapped paragraph is not the paragraph's edge.
// The affinity is true for a start and false for an end, so at a wrap the caret stays on the line
// it was on and a repeated press does not creep to the next.
void move_to_line_edge(DocumentView& view, LineEdge edge, bool extend,
                              const FrameGeometry& frame, ui::Context<DocumentView>& cx) {
    const auto blocks = laid_out_column(frame, frame.caret_column).blocks();
    const auto& text = *view.column_view().text;
    const auto at = caret_line_in(blocks, text.byte_of_char(view.caret_offset()), view.affinity());
    if (!at || at->block->shape.lines.empty()) return;
    // The index is held to the last line; the empty case was ruled out just above, so `size() - 1`
    // cannot wrap.
    const auto& line = at->block->shape.lines[std::min(at->line, at->block->shape.lines.size() - 1)];
    const uint64_t byte = at->block->start + (edge == LineEdge::Start ? line.start : line.end);
    view.move_caret_to(text.char_of_byte(byte), edge == LineEdge::Start, extend, false, cx);
}

}  // namespace

void DocumentView::move_to_line_start(ui::Context<DocumentView>& cx) {
    goal_x_.reset();
    move_to_line_edge(*this, LineEdge::Start, false, *geometry_, cx);
}

void DocumentView::move_to_line_end(ui::Context<DocumentView>& cx) {
    goal_x_.reset();
    move_to_line_edge(*this, LineEdge::End, false, *geometry_, cx);
}

void DocumentView::select_to_line_start(ui::Context<DocumentView>& cx) {
    goal_x_.reset();
    move_to_line_edge(*this, LineEdge::Start, true, *geometry_, cx);
}

void DocumentView::select_to_line_end(ui::Context<DocumentView>& cx) {
    goal_x_.reset();
    move_to_line_edge(*this, LineEdge::End, true, *geometry_, cx);
}

void DocumentView::move_to_paragraph_edge(bool end, bool extend, ui::Context<DocumentView>& cx) {
    const auto& text = *column_view().text;
    if (text.blocks.empty()) return;
    const uint64_t caret = caret_offset();
    const uint64_t byte = text.byte_of_char(caret);
    // The last block that starts at or before the caret is its paragraph; a caret before the first
    // start falls to block 0.
    size_t block = 0;
    for (size_t i = 0; i < text.blocks.size(); ++i) {
        if (text.blocks[i].start <= byte) block = i;
    }
    size_t target = block;
    // A caret already on the wanted edge goes to the same edge of the neighbour. With paragraphs
    // at 0 to 10 and 11 to 20, moving to the end from 4 gives 10, and from 10 gives 20. At the
    // last end, or the first start, it stays.
    if (block_edge_offset(block, end) == caret) {
        target = end ? std::min(block + 1, text.blocks.size() - 1) : (block > 0 ? block - 1 : 0);
    }
    goal_x_.reset();
    move_caret_to(block_edge_offset(target, end), !end, extend, false, cx);
}

void DocumentView::move_to_document_edge(bool end, bool extend, ui::Context<DocumentView>& cx) {
    goal_x_.reset();
    // `raw` is true, so an extended selection reaches the document's edge without being held at
    // the edges of takes.
    move_caret_to(end ? column_view().text->utf8.chars : 0, !end, extend, true, cx);
}

void DocumentView::select_all(ui::Context<DocumentView>& cx) {
    // The caret goes to the start first because the anchor and its takes are read from it; if it
    // cannot be placed, nothing is selected.
    if (!set_caret(0, true)) return;
    anchor_path_ = caret_cursor();
    const ColumnView view = column_view();
    // From the very start, so that the markers opening the document (a first heading) are
    // selected, and copied, too; a stacked take's panel keeps its own start.
    if (view.panel == nullptr) session_.move_caret(view.configuration, 0, caret_offset(), true);
    move_caret_to(view.text->utf8.chars, false, true, true, cx);
}

// Counts the whole lines that fit, less one, so a page move keeps a line of the old view in sight:
// a height of 600 with lines of 25 gives 24 - 1 = 23. There is no count before the main column has
// blocks.
std::optional<int64_t> DocumentView::page_lines() const {
    if (geometry_->main_blocks().empty()) return std::nullopt;
    const float lines = std::floor(geometry_->visible.size.height / style_.line_height) - 1;
    // A height or line height not measured yet gives no count: a page is then one line. A count
    // past what the integer holds (a line height near zero) is more lines than any document has.
    if (!(lines >= 1)) return 1;
    // A power of two is exact as a float, so the comparison below is exact as well. Converting a
    // float too large for the integer would be undefined, which is why the test comes before the
    // cast.
    constexpr int64_t most = int64_t{1} << 62;
    return lines >= static_cast<float>(most) ? most : static_cast<int64_t>(lines);
}

}  // namespace penloft::canvas::document
