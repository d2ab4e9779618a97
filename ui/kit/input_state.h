// InputState: the state of a one-line text input: its text (UTF-8), the selection as byte offsets
// with the end the caret sits at, the range the input method is composing, and the placeholder.
// Text from anywhere (typing, the clipboard, the input method, code) is made one well-formed line
// first: line breaks become spaces and malformed bytes become U+FFFD. Offsets given from outside
// are clamped to the text and moved back to a code point boundary; the caret moves and deletes
// by the characters a reader sees (grapheme clusters) and by words. Edits can be undone and
// redone; consecutive typing is undone as one step. It emits InputChanged after its text changes
// and InputEntered when Enter is pressed in it. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/app.h"
#include "ui/element/input_handler.h"
#include "ui/input/focus.h"
#include "ui/text/shaped_line.h"

namespace ui {

struct InputChanged {};
// Which of the Enter chords was pressed: plain, with Shift, or with the secondary modifier.
struct InputEntered {
    bool shift = false;
    bool secondary = false;
};

class InputState : public EventEmitter<InputChanged>, public EventEmitter<InputEntered> {
public:
    enum class Motion { left, right, word_left, word_right, home, end };

    // Where the input drew its text in the last frame, for the mouse and the input method.
    struct Layout {
        std::optional<ShapedLine> line;
        Point origin;
        float line_height = 0;
        // How far the text is scrolled left to keep the caret in sight.
        float scroll = 0;
    };

    InputState() : focus_(FocusHandle::create()), layout_(std::make_shared<Layout>()) {}

    const std::string& text() const { return text_; }
    // The selection, start before end; empty at the caret.
    ByteRange selection() const { return selection_; }
    size_t caret() const { return reversed_ ? selection_.start : selection_.end; }
    std::optional<ByteRange> marked_range() const { return marked_; }
    const std::string& placeholder() const { return placeholder_; }
    const FocusHandle& focus_handle() const { return focus_; }
    const std::shared_ptr<Layout>& layout() const { return layout_; }
    std::string selected_text() const;

    void set_placeholder(std::string placeholder) { placeholder_ = std::move(placeholder); }
    // Replaces the whole text and puts the caret at its end; what was typed before cannot be
    // undone any more.
    void set_text(std::string_view text, Context<InputState>& cx);

    // Replaces `range` (the marked text, else the selection, when none) by `text`, ending any
    // composition; the caret goes after what was inserted.
    void replace(std::optional<ByteRange> range, std::string_view text, Context<InputState>& cx);
    // As replace, but `text` stays marked as being composed, with `selected` (inside `text`)
    // selected, or the caret at its end.
    void replace_and_mark(std::optional<ByteRange> range, std::string_view text,
                          std::optional<ByteRange> selected, Context<InputState>& cx);
    void unmark(Context<InputState>& cx);

    // Moves the caret, or with `extend` the selection's moving end.
    void move(Motion motion, bool extend, Context<InputState>& cx);
    // Puts the caret at the character boundary at or before byte `offset`, or with `extend`
    // moves the selection's moving end there.
    void move_to(size_t offset, bool extend, Context<InputState>& cx);
    void select_all(Context<InputState>& cx);
    void select(ByteRange range, Context<InputState>& cx);
    // Selects the word, or the run of spaces or punctuation, holding byte `offset`.
    void select_word_at(size_t offset, Context<InputState>& cx);
    // Deletes the selection, or the character before (backward) or after the caret.
    void backspace(Context<InputState>& cx);
    void delete_forward(Context<InputState>& cx);
    // Deletes the selection, or from the start of the word before the caret to the caret.
    void delete_word_backward(Context<InputState>& cx);
    // Deletes the selection, or from the caret to the end of the word after it.
    void delete_word_forward(Context<InputState>& cx);

    // Takes back the last edit (all the text typed in a row, for typing), or puts back the last
    // one taken back; nothing when there is none.
    void undo(Context<InputState>& cx);
    void redo(Context<InputState>& cx);

    void enter(Context<InputState>& cx, InputEntered chord = {}) { cx.emit(chord); }

private:
    struct Snapshot {
        std::string text;
        ByteRange selection;
        bool reversed = false;
    };

    // `offset` within the text and on a code point boundary.
    size_t clamp(size_t offset) const;
    ByteRange clamp(ByteRange range) const;
    void set_caret(size_t offset);
    // Deletes the selection, or else from the caret to `other_end`.
    void delete_towards(size_t other_end, Context<InputState>& cx);
    Snapshot snapshot() const { return {text_, selection_, reversed_}; }
    void restore(Snapshot snapshot, Context<InputState>& cx);
    // Keeps the present state for undo, before an edit that is not part of the typing in a row.
    void remember_for_undo();

    std::string text_;
    ByteRange selection_;
    bool reversed_ = false;
    std::optional<ByteRange> marked_;
    std::vector<Snapshot> undo_;
    std::vector<Snapshot> redo_;
    // The last edit typed text at the caret, so typing on joins its undo step.
    bool typing_ = false;
    std::string placeholder_;
    FocusHandle focus_;
    std::shared_ptr<Layout> layout_;
};

// `text` as one well-formed line: line breaks become spaces and malformed bytes U+FFFD.
std::string one_line(std::string_view text);

}  // namespace ui
