// InputState: the state of a one-line text input: its text (UTF-8), the selection as byte offsets
// with the end the caret sits at, the range the input method is composing, and the placeholder.
// Text from anywhere (typing, the clipboard, the input method, code) is made one well-formed line
// first: line breaks become spaces and malformed bytes become U+FFFD. Offsets given from outside
// are clamped to the text and moved back to a character boundary. It emits InputChanged after its
// text changes and InputEntered when Enter is pressed in it. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui/core/app.h"
#include "ui/element/input_handler.h"
#include "ui/input/focus.h"
#include "ui/text/shaped_line.h"

namespace ui {

struct InputChanged {};
struct InputEntered {};

class InputState : public EventEmitter<InputChanged>, public EventEmitter<InputEntered> {
public:
    enum class Motion { left, right, home, end };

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
    // Replaces the whole text and puts the caret at its end.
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
    // Puts the caret at byte `offset`, or with `extend` moves the selection's moving end there.
    void move_to(size_t offset, bool extend, Context<InputState>& cx);
    void select_all(Context<InputState>& cx);
    void select(ByteRange range, Context<InputState>& cx);
    // Deletes the selection, or the character before (backward) or after the caret.
    void backspace(Context<InputState>& cx);
    void delete_forward(Context<InputState>& cx);

    void enter(Context<InputState>& cx) { cx.emit(InputEntered{}); }

private:
    // `offset` within the text and on a character boundary.
    size_t clamp(size_t offset) const;
    ByteRange clamp(ByteRange range) const;
    void set_caret(size_t offset);

    std::string text_;
    ByteRange selection_;
    bool reversed_ = false;
    std::optional<ByteRange> marked_;
    std::string placeholder_;
    FocusHandle focus_;
    std::shared_ptr<Layout> layout_;
};

// `text` as one well-formed line: line breaks become spaces and malformed bytes U+FFFD.
std::string one_line(std::string_view text);

}  // namespace ui
