/*
 * Edits a single line of UTF-8 while keeping its selection, composition and undo history in step.
 * Typing, pasting and deleting all end in replace, and the input method's unfinished text goes
 * through replace_and_mark; both clean the new text with one_line and clamp the target range. Undo
 * works by whole snapshots of text and selection taken before an edit, and typing_ decides whether
 * an insertion needs a new one. The selection is stored in order, with reversed_ telling that the
 * caret is at its start.
 */
#include "ui/kit/input_state.h"

#include <algorithm>

#include "ui/text/text_boundaries.h"
#include "ui/text/utf8.h"

namespace ui {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
// Undo steps kept; the oldest go first.
constexpr size_t kUndoLimit = 100;

// UTF-8 continuation bytes have the bits 10xxxxxx: 0xA9 masks to 0x80 and matches, while the lead
// byte 0xC3 masks to 0xC0 and does not.
bool is_continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

std::string one_line(std::string_view text) {
    std::string line;
    // Only an estimate: a lone malformed byte grows into the three bytes of U+FFFD.
    line.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const Utf8Char c = decode_utf8_char(text, at);
        // The decoder's U+FFFD can also stand for a genuine one in the text; comparing the source
        // bytes tells the two apart.
        const bool malformed = c.code_point == 0xFFFD && text.substr(at, c.length) != kReplacement;
        if (malformed) {
            line += kReplacement;
        } else if (c.code_point == '\n' || c.code_point == '\r') {
            // A pasted "\r\n" becomes one space.
            if (!(c.code_point == '\n' && at > 0 && text[at - 1] == '\r')) line += ' ';
        } else {
            line.append(text.substr(at, c.length));
        }
        at += c.length;
    }
    return line;
}

std::string InputState::selected_text() const {
    return text_.substr(selection_.start, selection_.end - selection_.start);
}

// In a text holding just the two-byte "é", offset 1 moves back to 0 and offset 9 becomes 2, the
// end, which is itself a valid position.
size_t InputState::clamp(size_t offset) const {
    offset = std::min(offset, text_.size());
    while (offset > 0 && offset < text_.size() && is_continuation(text_[offset]))
        --offset;
    return offset;
}

// The ends may come in either order: {5, 2} gives {2, 5}.
ByteRange InputState::clamp(ByteRange range) const {
    const size_t a = clamp(range.start);
    const size_t b = clamp(range.end);
    return {std::min(a, b), std::max(a, b)};
}

void InputState::set_caret(size_t offset) {
    selection_ = {offset, offset};
    reversed_ = false;
    typing_ = false;
}

// Must run before the text changes. A new edit also drops the redo steps, since they lead on from
// a state that is being left.
void InputState::remember_for_undo() {
    undo_.push_back(snapshot());
    if (undo_.size() > kUndoLimit) undo_.erase(undo_.begin());
    redo_.clear();
}

// Text and selection come from one snapshot, so the offsets fit without clamping. The marked range
// belongs to the text being discarded and is dropped.
void InputState::restore(Snapshot snapshot, Context<InputState>& cx) {
    text_ = std::move(snapshot.text);
    selection_ = snapshot.selection;
    reversed_ = snapshot.reversed;
    marked_.reset();
    typing_ = false;
    cx.emit(InputChanged{});
    cx.notify();
}

void InputState::undo(Context<InputState>& cx) {
    if (undo_.empty()) return;
    redo_.push_back(snapshot());
    Snapshot previous = std::move(undo_.back());
    undo_.pop_back();
    restore(std::move(previous), cx);
}

void InputState::redo(Context<InputState>& cx) {
    if (redo_.empty()) return;
    // Pushed directly, because remember_for_undo would clear the very steps being redone. The
    // limit still holds: undo and redo only pass snapshots between the two lists.
    undo_.push_back(snapshot());
    Snapshot next = std::move(redo_.back());
    redo_.pop_back();
    restore(std::move(next), cx);
}

void InputState::set_text(std::string_view text, Context<InputState>& cx) {
    text_ = one_line(text);
    marked_.reset();
    undo_.clear();
    redo_.clear();
    set_caret(text_.size());
    cx.emit(InputChanged{});
    cx.notify();
}

void InputState::replace(std::optional<ByteRange> range, std::string_view text,
                         Context<InputState>& cx) {
    const ByteRange target = clamp(range ? *range : marked_ ? *marked_ : selection_);
    const std::string inserted = one_line(text);
    const bool typed = !inserted.empty() && target.start == target.end;
    // A composition was kept for undo when it began.
    const bool types_on = typing_ && typed && target.start == caret();
    // Typing "a", "b", "c" in a row takes one snapshot, before the "a". Moving the caret clears
    // typing_, so the next letter starts a new step.
    if (!marked_ && !types_on) remember_for_undo();
    text_.replace(target.start, target.end - target.start, inserted);
    marked_.reset();
    set_caret(target.start + inserted.size());
    // Has to follow set_caret, which clears the flag.
    typing_ = typed;
    cx.emit(InputChanged{});
    cx.notify();
}

void InputState::replace_and_mark(std::optional<ByteRange> range, std::string_view text,
                                  std::optional<ByteRange> selected, Context<InputState>& cx) {
    const ByteRange target = clamp(range ? *range : marked_ ? *marked_ : selection_);
    const std::string inserted = one_line(text);
    // Only the first update of a composition takes a snapshot; later ones find marked_ set, so the
    // whole composition is undone at once.
    if (!marked_) remember_for_undo();
    text_.replace(target.start, target.end - target.start, inserted);
    typing_ = false;
    if (inserted.empty()) {
        marked_.reset();
    } else {
        marked_ = ByteRange{target.start, target.start + inserted.size()};
    }
    if (selected) {
        // `selected` counts from the start of the inserted text. With 3 bytes inserted at 4, {1,
        // 9} is cut to {1, 3} and becomes {5, 7}.
        const ByteRange inside =
            clamp(ByteRange{target.start + std::min(selected->start, inserted.size()),
                            target.start + std::min(selected->end, inserted.size())});
        selection_ = inside;
        reversed_ = false;
    } else {
        set_caret(target.start + inserted.size());
    }
    cx.emit(InputChanged{});
    cx.notify();
}

// The composed text stays as ordinary text, so there is no InputChanged to emit.
void InputState::unmark(Context<InputState>& cx) {
    if (!marked_) return;
    marked_.reset();
    cx.notify();
}

void InputState::move(Motion motion, bool extend, Context<InputState>& cx) {
    // Left or right without extending goes to the selection's edge rather than one character on:
    // from 2..6, left gives 2 and right gives 6. The other motions ignore this.
    const bool collapsing = !extend && selection_.start != selection_.end;
    switch (motion) {
        case Motion::left:
            move_to(collapsing ? selection_.start : previous_grapheme_boundary(text_, caret()),
                    extend, cx);
            return;
        case Motion::right:
            move_to(collapsing ? selection_.end : next_grapheme_boundary(text_, caret()), extend,
                    cx);
            return;
        case Motion::word_left:
            move_to(previous_word_start(text_, caret()), extend, cx);
            return;
        case Motion::word_right:
            move_to(next_word_end(text_, caret()), extend, cx);
            return;
        case Motion::home:
            move_to(0, extend, cx);
            return;
        case Motion::end:
            move_to(text_.size(), extend, cx);
            return;
    }
}

void InputState::move_to(size_t offset, bool extend, Context<InputState>& cx) {
    // Clamping first gives the grapheme search a code point boundary within the text to start
    // from.
    offset = grapheme_boundary_at_or_before(text_, clamp(offset));
    if (!extend) {
        set_caret(offset);
    } else {
        // The anchor is the end opposite the caret. With 3..7 selected and the caret at 7, moving
        // to 1 keeps 3 as anchor and gives 1..3, reversed.
        const size_t anchor = reversed_ ? selection_.end : selection_.start;
        reversed_ = offset < anchor;
        selection_ = {std::min(anchor, offset), std::max(anchor, offset)};
        typing_ = false;
    }
    cx.notify();
}

void InputState::select_all(Context<InputState>& cx) {
    select({0, text_.size()}, cx);
}

void InputState::select(ByteRange range, Context<InputState>& cx) {
    selection_ = clamp(range);
    reversed_ = false;
    typing_ = false;
    cx.notify();
}

void InputState::select_word_at(size_t offset, Context<InputState>& cx) {
    const WordSpan word = word_around(text_, clamp(offset));
    select({word.start, word.end}, cx);
}

void InputState::delete_towards(size_t other_end, Context<InputState>& cx) {
    if (selection_.start == selection_.end) {
        // At the edge of the text there is nothing to delete, and calling replace would record an
        // empty undo step.
        if (other_end == caret()) return;
        selection_ = {std::min(other_end, caret()), std::max(other_end, caret())};
    }
    // The range is passed explicitly because replace would otherwise prefer the marked text.
    replace(selection_, "", cx);
}

void InputState::backspace(Context<InputState>& cx) {
    delete_towards(previous_grapheme_boundary(text_, caret()), cx);
}

void InputState::delete_forward(Context<InputState>& cx) {
    delete_towards(next_grapheme_boundary(text_, caret()), cx);
}

void InputState::delete_word_backward(Context<InputState>& cx) {
    delete_towards(previous_word_start(text_, caret()), cx);
}

void InputState::delete_word_forward(Context<InputState>& cx) {
    delete_towards(next_word_end(text_, caret()), cx);
}

}  // namespace ui
