#include "ui/text/text_boundaries.h"

#include <algorithm>
#include <memory>

#include <unicode/ubrk.h>
#include <unicode/utext.h>

namespace ui {
namespace {

// A break iterator over UTF-8 text, whose native indices are the text's byte offsets.
class Breaks {
public:
    Breaks(UBreakIteratorType type, std::string_view text) : size_(text.size()) {
        UErrorCode status = U_ZERO_ERROR;
        utext_ = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
        if (U_SUCCESS(status)) iterator_ = ubrk_open(type, "", nullptr, 0, &status);
        if (U_SUCCESS(status)) ubrk_setUText(iterator_, utext_, &status);
        ok_ = U_SUCCESS(status);
    }
    ~Breaks() {
        if (iterator_) ubrk_close(iterator_);
        if (utext_) utext_close(utext_);
    }
    Breaks(const Breaks&) = delete;
    Breaks& operator=(const Breaks&) = delete;

    // Without ICU's data the text still moves, a byte at a time.
    bool ok() const { return ok_; }
    size_t following(size_t offset) {
        const int32_t found = ubrk_following(iterator_, static_cast<int32_t>(offset));
        return found == UBRK_DONE ? size_ : static_cast<size_t>(found);
    }
    size_t preceding(size_t offset) {
        const int32_t found = ubrk_preceding(iterator_, static_cast<int32_t>(offset));
        return found == UBRK_DONE ? 0 : static_cast<size_t>(found);
    }
    bool is_boundary(size_t offset) {
        return ubrk_isBoundary(iterator_, static_cast<int32_t>(offset)) != 0;
    }
    // Whether the segment ending at the boundary found last is a word rather than spaces or
    // punctuation.
    bool segment_is_word() { return ubrk_getRuleStatus(iterator_) >= UBRK_WORD_NONE_LIMIT; }

private:
    size_t size_;
    UText* utext_ = nullptr;
    UBreakIterator* iterator_ = nullptr;
    bool ok_ = false;
};

// `offset` moved back to the start of the code point it is in: ICU reads an offset inside one as
// the code point's start.
size_t code_point_start(std::string_view text, size_t offset) {
    while (offset > 0 && offset < text.size() &&
           (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) {
        --offset;
    }
    return offset;
}

}  // namespace

size_t previous_grapheme_boundary(std::string_view text, size_t offset) {
    offset = std::min(offset, text.size());
    if (offset == 0) return 0;
    Breaks breaks(UBRK_CHARACTER, text);
    return breaks.ok() ? breaks.preceding(offset) : offset - 1;
}

size_t next_grapheme_boundary(std::string_view text, size_t offset) {
    if (offset >= text.size()) return text.size();
    Breaks breaks(UBRK_CHARACTER, text);
    return breaks.ok() ? breaks.following(offset) : offset + 1;
}

size_t grapheme_boundary_at_or_before(std::string_view text, size_t offset) {
    offset = code_point_start(text, std::min(offset, text.size()));
    if (offset == 0 || offset == text.size()) return offset;
    Breaks breaks(UBRK_CHARACTER, text);
    if (!breaks.ok() || breaks.is_boundary(offset)) return offset;
    return breaks.preceding(offset);
}

size_t previous_word_start(std::string_view text, size_t offset) {
    offset = std::min(offset, text.size());
    Breaks breaks(UBRK_WORD, text);
    if (!breaks.ok()) return 0;
    while (offset > 0) {
        const size_t start = breaks.preceding(offset);
        // The rule status belongs to the segment before a boundary: step over [start, next).
        breaks.following(start);
        if (breaks.segment_is_word()) return start;
        offset = start;
    }
    return 0;
}

size_t next_word_end(std::string_view text, size_t offset) {
    Breaks breaks(UBRK_WORD, text);
    if (!breaks.ok()) return text.size();
    while (offset < text.size()) {
        const size_t end = breaks.following(offset);
        if (breaks.segment_is_word()) return end;
        offset = end;
    }
    return text.size();
}

WordSpan word_around(std::string_view text, size_t offset) {
    if (text.empty()) return {};
    offset = std::min(offset, text.size() - 1);
    Breaks breaks(UBRK_WORD, text);
    if (!breaks.ok()) return {0, text.size()};
    const size_t end = breaks.following(offset);
    return {breaks.preceding(end), end};
}

}  // namespace ui
