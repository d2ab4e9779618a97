#include "ui/kit/input_state.h"

#include <algorithm>

#include "ui/text/utf8.h"

namespace ui {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

size_t previous_boundary(std::string_view text, size_t at) {
    if (at == 0) return 0;
    --at;
    while (at > 0 && is_continuation(text[at]))
        --at;
    return at;
}

size_t next_boundary(std::string_view text, size_t at) {
    if (at >= text.size()) return text.size();
    ++at;
    while (at < text.size() && is_continuation(text[at]))
        ++at;
    return at;
}

}  // namespace

std::string one_line(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const Utf8Char c = decode_utf8_char(text, at);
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

size_t InputState::clamp(size_t offset) const {
    offset = std::min(offset, text_.size());
    while (offset > 0 && offset < text_.size() && is_continuation(text_[offset]))
        --offset;
    return offset;
}

ByteRange InputState::clamp(ByteRange range) const {
    const size_t a = clamp(range.start);
    const size_t b = clamp(range.end);
    return {std::min(a, b), std::max(a, b)};
}

void InputState::set_caret(size_t offset) {
    selection_ = {offset, offset};
    reversed_ = false;
}

void InputState::set_text(std::string_view text, Context<InputState>& cx) {
    text_ = one_line(text);
    marked_.reset();
    set_caret(text_.size());
    cx.emit(InputChanged{});
    cx.notify();
}

void InputState::replace(std::optional<ByteRange> range, std::string_view text,
                         Context<InputState>& cx) {
    const ByteRange target = clamp(range ? *range : marked_ ? *marked_ : selection_);
    const std::string inserted = one_line(text);
    text_.replace(target.start, target.end - target.start, inserted);
    marked_.reset();
    set_caret(target.start + inserted.size());
    cx.emit(InputChanged{});
    cx.notify();
}

void InputState::replace_and_mark(std::optional<ByteRange> range, std::string_view text,
                                  std::optional<ByteRange> selected, Context<InputState>& cx) {
    const ByteRange target = clamp(range ? *range : marked_ ? *marked_ : selection_);
    const std::string inserted = one_line(text);
    text_.replace(target.start, target.end - target.start, inserted);
    if (inserted.empty()) {
        marked_.reset();
    } else {
        marked_ = ByteRange{target.start, target.start + inserted.size()};
    }
    if (selected) {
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

void InputState::unmark(Context<InputState>& cx) {
    if (!marked_) return;
    marked_.reset();
    cx.notify();
}

void InputState::move(Motion motion, bool extend, Context<InputState>& cx) {
    const bool collapsing = !extend && selection_.start != selection_.end;
    switch (motion) {
        case Motion::left:
            move_to(collapsing ? selection_.start : previous_boundary(text_, caret()), extend, cx);
            return;
        case Motion::right:
            move_to(collapsing ? selection_.end : next_boundary(text_, caret()), extend, cx);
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
    offset = clamp(offset);
    if (!extend) {
        set_caret(offset);
    } else {
        const size_t anchor = reversed_ ? selection_.end : selection_.start;
        reversed_ = offset < anchor;
        selection_ = {std::min(anchor, offset), std::max(anchor, offset)};
    }
    cx.notify();
}

void InputState::select_all(Context<InputState>& cx) {
    select({0, text_.size()}, cx);
}

void InputState::select(ByteRange range, Context<InputState>& cx) {
    selection_ = clamp(range);
    reversed_ = false;
    cx.notify();
}

void InputState::backspace(Context<InputState>& cx) {
    if (selection_.start == selection_.end) {
        if (caret() == 0) return;
        selection_.start = previous_boundary(text_, caret());
    }
    replace(selection_, "", cx);
}

void InputState::delete_forward(Context<InputState>& cx) {
    if (selection_.start == selection_.end) {
        if (caret() == text_.size()) return;
        selection_.end = next_boundary(text_, caret());
    }
    replace(selection_, "", cx);
}

}  // namespace ui
