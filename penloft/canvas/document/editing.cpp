// Typing, the typing conversions, breaks and the six deletions, and the convention every edit
// finishes with: refresh on success, silence for a paragraph break refused inside a take, one
// "canvas: " line for any other failure.
#include <algorithm>
#include <string>

#include "penloft/canvas/diagnostics.h"
#include "penloft/canvas/document/column_geometry.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/core/model/words.h"

namespace penloft::canvas::document {

namespace {

bool refused_break(const core::SessionError& error) {
    // `get` gives a pointer to the alternative the error holds, or null when it holds another, so
    // only a paragraph break refused inside an alt counts here.
    return error.get<core::SessionError::ParagraphBreakInAlt>() != nullptr;
}

// Line feeds and carriage returns become spaces, one each.
std::string flatten_line_breaks(std::string_view text) {
    // One for one replacement keeps the length: "a\r\nb" becomes "a", two spaces, "b". A typed
    // newline therefore also ends the text in a space, which type_text treats as a trigger for its
    // conversions.
    std::string flat(text);
    std::ranges::replace(flat, '\n', ' ');
    std::ranges::replace(flat, '\r', ' ');
    return flat;
}

}  // namespace

void DocumentView::report_session_failure(std::string_view operation,
                                          const core::SessionError& error) const {
    report_failure(operation, error.message());
}

void DocumentView::finish_edit(core::SessionResult<void> result, std::string_view label,
                               ui::Context<DocumentView>& cx) {
    // Every failure leaves here before the view's fields are touched, with no refresh and no
    // event. A refused break differs only in that nothing is reported.
    if (!result) {
        if (!refused_break(result.error())) report_session_failure(label, result.error());
        return;
    }
    // The fields are settled before the refresh and the event, so whoever handles Edited finds
    // them already reset.
    active_alt_.reset();
    anchor_path_.clear();
    affinity_ = true;
    refresh(cx);
    cx.emit(ViewEvent::Edited);
}

// The result has three outcomes: an error, false for an edit that changed nothing, and true for a
// changed list. Only true refreshes and emits.
void DocumentView::finish_list_edit(core::SessionResult<bool> result, ui::Context<DocumentView>& cx) {
    if (!result) {
        if (!refused_break(result.error())) report_session_failure("list item", result.error());
        return;
    }
    if (!*result) return;
    active_alt_.reset();
    // Unlike finish_edit, which clears the anchor, a list edit sets it to where the caret stands
    // after the change.
    anchor_path_ = caret_cursor();
    refresh(cx);
    cx.emit(ViewEvent::ListChanged);
}

void DocumentView::insert_text(uint64_t start, uint64_t end, std::string_view text) {
    // The configuration alone: a column view held over the edit would hold the session's
    // projection too, which the edit then copies whole instead of adjusting it in place.
    const std::optional<core::AltConfiguration> configuration = column_view().configuration;
    // type_text passes the caret as both ends when it has neither a range nor marked text. That
    // lands here, and the session replaces its own selection, so selected text is typed over.
    const bool at_caret = start == end && start == caret_offset();
    core::SessionResult<void> inserted;
    if (at_caret) {
        inserted = session_.replace_selection(text);
    } else if (!configuration) {
        inserted = session_.insert_text(start, end, text);
    } else {
        // Another column counts under its own configuration: select the range there and type
        // over it, so that the text replaced is the text the writer sees.
        if (start < end) {
            // Both branches only place the selection or caret. The replace_selection below does
            // the edit and relies on one of them having run first.
            session_.move_caret(configuration, start, end, true);
        } else {
            (void)set_caret(start, true);
        }
        inserted = session_.replace_selection(text);
    }
    if (!inserted) report_session_failure("insert", inserted.error());
}

// Picks the characters to replace in order of preference: the caller's byte range, then the marked
// range, then the caret. It then inserts, runs the typing conversions, refreshes, and finally
// records the word being typed.
void DocumentView::type_text(std::optional<ui::ByteRange> range, std::string_view typed,
                             ui::Context<DocumentView>& cx) {
    const std::string text = flatten_line_breaks(typed);
    CharRange replaced{caret_offset(), caret_offset()};
    if (range) {
        const auto& shown = *column_view().text;
        const uint64_t start = shown.char_of_byte(range->start);
        // The max keeps the range from running backwards: a start of 7 with an end of 3 becomes
        // the empty range 7 to 7.
        replaced = {start, std::max(start, shown.char_of_byte(range->end))};
    } else if (marked_range_) {
        replaced = *marked_range_;
    }
    marked_range_.reset();
    insert_text(replaced.start, replaced.end, text);
    // Only the last byte is tested, so a longer insertion that ends in a space triggers the
    // conversions as a single keystroke does.
    if (!text.empty() && text.back() == ' ') {
        auto changed = session_.heading_from_typing();
        // The paragraph conversion is tried only when the heading one succeeded and changed
        // nothing. An error from the heading attempt skips it and is reported below.
        if (changed && !*changed) changed = session_.paragraph_from_typing();
        if (!changed) {
            report_session_failure("paragraph from typing", changed.error());
        } else if (*changed) {
            active_alt_.reset();
            anchor_path_ = caret_cursor();
        }
    } else if (!text.empty() && text.back() == '-') {
        if (auto dashed = session_.dash_from_hyphens(); !dashed) {
            report_session_failure("dash from hyphens", dashed.error());
        }
    }
    // Refreshing after the conversions shows the inserted text and its converted form in one step.
    refresh(cx);
    cx.emit(ViewEvent::Edited);

    const std::u32string typed_chars = chars_of(text);
    // Only the last character decides: "cat" goes on to record a word, while "cat " returns here
    // and leaves typing_word_ as it was.
    if (typed_chars.empty() ||
        !core::words::is_word_char_at(std::u32string_view(typed_chars).substr(typed_chars.size() - 1), 0)) {
        return;
    }
    // Text and caret are read again because the insertion, the conversions and the refresh may
    // have moved both.
    const auto& shown = *column_view().text;
    const uint64_t caret = caret_offset();
    const uint64_t caret_byte = shown.byte_of_char(caret);
    // The whole column text stands in when no block contains the caret.
    uint64_t block_start = 0;
    uint64_t block_end = shown.text.size();
    // The first block that ends at or after the caret.
    const auto block = std::ranges::partition_point(
        shown.blocks, [&](const shared::TextBlock& b) { return b.end < caret_byte; });
    if (block != shown.blocks.end() && block->start <= caret_byte) {
        block_start = block->start;
        block_end = block->end;
    }
    // Cutting the text to one block keeps a word from running across a block boundary.
    const std::u32string chars =
        chars_of(std::string_view(shown.text).substr(block_start, block_end - block_start));
    const uint64_t first = shown.char_of_byte(block_start);
    // Caret position within the block, held between 0 and its length: caret 12 in a block starting
    // at character 8 gives 4, and a caret before the block gives 0 instead of wrapping round.
    const size_t p = std::min<uint64_t>(caret - std::min(caret, first), chars.size());
    if (const auto run = core::words::word_run_at(chars, p)) {
        // The run is counted in characters from the block's start, so `first` is added before
        // converting to bytes: a run of 0 to 5 in a block at 8 covers characters 8 to 13. The
        // column is kept because the offsets mean nothing in another column's text.
        typing_word_ = WordBeingTyped{column_, shown.byte_of_char(first + run->start),
                                      shown.byte_of_char(first + run->end)};
    }
}

void DocumentView::paragraph_break(ui::Context<DocumentView>& cx) {
    marked_range_.reset();
    finish_edit(session_.paragraph_break(), "split", cx);
}

void DocumentView::line_break(ui::Context<DocumentView>& cx) {
    marked_range_.reset();
    finish_edit(session_.insert_break(core::MarkerKind::line_break()), "line break", cx);
}

namespace {

// The caret's visual line in the frame, as [start, end) bytes of its column's text.
std::optional<std::pair<uint64_t, uint64_t>> caret_visual_line(const FrameGeometry& frame,
                                                               uint64_t caret_byte, bool affinity) {
    const auto blocks = laid_out_column(frame, frame.caret_column).blocks();
    // Without blocks or lines there is no visual line, and the callers fall back to an end of the
    // text.
    if (blocks.empty()) return std::nullopt;
    const BlockLayout& block = blocks[blocks::block_at(blocks, caret_byte)];
    if (block.shape.lines.empty()) return std::nullopt;
    // Line offsets count from the block's start, and a caret before the block is held at 0 because
    // the subtraction is unsigned.
    const uint64_t within = caret_byte > block.start ? caret_byte - block.start : 0;
    const auto& line = block.shape.lines[caret_line(block, within, affinity)];
    // Back to column bytes: a line at 10 to 25 in a block starting at 40 gives 50 to 65.
    return std::pair{block.start + line.start, block.start + line.end};
}

}  // namespace

void DocumentView::backspace(ui::Context<DocumentView>& cx) {
    marked_range_.reset();
    // On failure the marked range is already gone, but there is no refresh and no event. The other
    // deletions follow the same pattern.
    if (auto deleted = session_.delete_backward(1); !deleted) {
        report_session_failure("backspace", deleted.error());
        return;
    }
    refresh(cx);
    cx.emit(ViewEvent::Edited);
}

void DocumentView::delete_forward(ui::Context<DocumentView>& cx) {
    marked_range_.reset();
    if (auto deleted = session_.delete_forward(1); !deleted) {
        report_session_failure("delete", deleted.error());
        return;
    }
    refresh(cx);
    cx.emit(ViewEvent::Edited);
}

void DocumentView::backspace_word(ui::Context<DocumentView>& cx) {
    marked_range_.reset();
    if (auto deleted = session_.backspace_word(); !deleted) {
        report_session_failure("backspace by word", deleted.error());
        return;
    }
    refresh(cx);
    cx.emit(ViewEvent::Edited);
}

void DocumentView::delete_word(ui::Context<DocumentView>& cx) {
    marked_range_.reset();
    if (auto deleted = session_.delete_word(); !deleted) {
        report_session_failure("delete by word", deleted.error());
        return;
    }
    refresh(cx);
    cx.emit(ViewEvent::Edited);
}

void DocumentView::delete_to_line_start(ui::Context<DocumentView>& cx) {
    marked_range_.reset();
    const auto& text = *column_view().text;
    // Reads the current frame, so geometry_ must be set, and the line has to be measured before
    // the deletion changes the text.
    const auto line = caret_visual_line(*geometry_, text.byte_of_char(caret_offset()), affinity_);
    const uint64_t start = line ? text.char_of_byte(line->first) : 0;
    const uint64_t caret = document_offset();
    const bool shown = session_.caret() && session_.projection()->text_entry_at(*session_.caret());
    // A caret at 12 on a line starting at 8 deletes 4 characters. At the line start, or where the
    // caret has no text entry in the projection, the count is 1, the same as a plain backspace.
    const uint64_t count = shown && caret > start ? caret - start : 1;
    if (auto deleted = session_.delete_backward(count); !deleted) {
        report_session_failure("delete to line start", deleted.error());
        return;
    }
    refresh(cx);
    cx.emit(ViewEvent::Edited);
}

void DocumentView::delete_to_line_end(ui::Context<DocumentView>& cx) {
    marked_range_.reset();
    const auto& text = *column_view().text;
    const auto line = caret_visual_line(*geometry_, text.byte_of_char(caret_offset()), affinity_);
    // Without a visual line the end is the character count of the shown text. The call to shown()
    // must stay above the local of the same name, which hides it from there on.
    const uint64_t end = line ? text.char_of_byte(line->second) : shown()->utf8.chars;
    const uint64_t caret = document_offset();
    const bool shown = session_.caret() && session_.projection()->text_entry_at(*session_.caret());
    // Mirrors the deletion to the line start: caret 12 with the line ending at 20 deletes 8, and a
    // caret already at the end deletes one character forward.
    const uint64_t count = shown && end > caret ? end - caret : 1;
    if (auto deleted = session_.delete_forward(count); !deleted) {
        report_session_failure("delete to line end", deleted.error());
        return;
    }
    refresh(cx);
    cx.emit(ViewEvent::Edited);
}

}  // namespace penloft::canvas::document
