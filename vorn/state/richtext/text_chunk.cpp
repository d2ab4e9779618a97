/*
 * Builds, cuts, joins and measures runs of UTF-8 text that carry consecutive ids. Lengths in
 * characters and UTF-16 units are counted once when a chunk is made from raw text, and every later
 * cut or merge adjusts them by arithmetic instead of recounting the result. Cuts turn a character
 * offset into a byte offset, narrow the shared text to it and shift the id by the characters
 * dropped in front. Where the stored lengths show that two measures agree, the offset is used
 * directly; otherwise a walk from the start of the text finds it.
 */
#include "vorn/state/richtext/text_chunk.h"

#include <algorithm>

#include "vorn/common/fatal.h"

namespace vorn::richtext {

namespace {

// Four-byte UTF-8 encodes the characters above U+FFFF, which UTF-16 writes as a surrogate pair;
// every shorter form fits one unit.
uint32_t utf16_width(uint32_t utf8_width) {
    return utf8_width == 4 ? 2 : 1;
}

// Walks the characters of UTF-8 text, keeping the bytes and UTF-16 units passed so far.
class CharWalk {
public:
    explicit CharWalk(ByteSpan bytes) : bytes_(bytes) {}

    bool done() const { return bytes_pos_ >= bytes_.size(); }
    // Reads the lead byte at the current position without a bounds check, so done() must be false
    // here and in step().
    uint32_t width() const { return utf8_char_width(bytes_[bytes_pos_]); }
    void step() {
        const uint32_t w = width();
        bytes_pos_ += w;
        utf16_pos_ += utf16_width(w);
        ++chars_;
    }
    // Steps over n characters, or to the end of the text when it holds fewer.
    void skip(uint32_t n) {
        for (uint32_t i = 0; i < n && !done(); ++i)
            step();
    }
    uint32_t bytes() const { return bytes_pos_; }
    uint32_t utf16() const { return utf16_pos_; }
    uint32_t chars() const { return chars_; }

private:
    ByteSpan bytes_;
    uint32_t bytes_pos_ = 0;
    uint32_t utf16_pos_ = 0;
    uint32_t chars_ = 0;
};

// The character holding offset `target` of a measure (bytes or UTF-16 units) whose widths the
// walk gives.
template <class Width>
ChunkOffset char_holding(ByteSpan bytes, uint32_t target, Width&& width) {
    if (target == 0) return {0, false};
    if (bytes.empty()) return {0, true};
    CharWalk walk(bytes);
    uint32_t sum = 0;
    while (!walk.done()) {
        // Tested before the width is added, so a target at a character's start is told apart from
        // one inside it. For byte widths 1 and 2, target 1 gives {1, false}, target 2 gives {1,
        // true}, and target 3 leaves the loop to give {2, false}.
        if (target == sum) return {walk.chars(), false};
        sum += width(walk.width());
        if (target < sum) return {walk.chars(), true};
        walk.step();
    }
    return {walk.chars(), target != sum};
}

TextChunk valid_or_fatal(Result<TextChunk, Utf8Error> chunk) {
    if (!chunk) fatal("a text chunk holds text that is not UTF-8");
    return std::move(*chunk);
}

// Bytes and UTF-16 units of the first `chars` characters; ASCII text needs no walk.
struct CharPlace {
    uint32_t bytes;
    uint32_t utf16;
};

CharPlace place_of(ByteSpan bytes, bool ascii, uint32_t chars) {
    if (ascii) return {chars, chars};
    CharWalk walk(bytes);
    walk.skip(chars);
    return {walk.bytes(), walk.utf16()};
}

}  // namespace

void debug_fmt(DebugOut& out, Utf8Error) {
    out.write("Utf8Error");
}

IdFull id_plus(const IdFull& id, uint32_t k) {
    return {id.peer, id.lamport + k, static_cast<Counter>(static_cast<uint32_t>(id.counter) + k)};
}

TextChunk::TextChunk(ArenaTextSlice text, IdFull id)
    : TextChunk(valid_or_fatal(try_new(std::move(text), id))) {}

Result<TextChunk, Utf8Error> TextChunk::try_new(ArenaTextSlice text, IdFull id) {
    // Typed text is mostly ASCII, where every length is the byte count.
    const ByteSpan bytes = text.bytes();
    // Empty text passes this test too and becomes a chunk with both lengths 0.
    if (std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b < 0x80; })) {
        const auto len = static_cast<int32_t>(bytes.size());
        return TextChunk(std::move(text), id, len, len);
    }
    // Must come before the walk, which trusts each lead byte for its width and could otherwise
    // step past the end.
    if (!is_utf8(bytes)) return std::unexpected(Utf8Error{});
    CharWalk walk(bytes);
    while (!walk.done())
        walk.step();
    return TextChunk(std::move(text), id, static_cast<int32_t>(walk.chars()),
                     static_cast<int32_t>(walk.utf16()));
}

TextChunk TextChunk::slice(uint32_t start, uint32_t end) const {
    if (start >= end) fatal("assertion failed: range.start < range.end");
    if (end > static_cast<uint32_t>(unicode_len_)) fatal("a text chunk slice runs past its end");
    if (start == 0 && end == static_cast<uint32_t>(unicode_len_)) return *this;
    const IdFull id = id_plus(id_, start);
    const auto len = static_cast<int32_t>(end - start);
    if (is_ascii()) return TextChunk(text_.slice(start, end), id, len, len);
    // One walk serves both ends: the second skip goes on from `start`. For characters of 1, 4 and
    // 1 bytes, slice(1, 3) notes byte 1 and unit 1, then stops at byte 6 and unit 4, giving bytes
    // [1, 6) and 3 units.
    CharWalk walk(text_.bytes());
    walk.skip(start);
    const uint32_t byte_start = walk.bytes();
    const uint32_t utf16_start = walk.utf16();
    walk.skip(end - start);
    return TextChunk(text_.slice(byte_start, walk.bytes()), id, len,
                     static_cast<int32_t>(walk.utf16() - utf16_start));
}

void TextChunk::remove_prefix(uint32_t n) {
    if (n == 0 || n >= static_cast<uint32_t>(unicode_len_)) {
        fatal("a text chunk keeps part of itself when cut");
    }
    // Measured before any member changes, since is_ascii() compares the text's size with
    // unicode_len_ and holds only while the two match.
    const CharPlace cut = place_of(text_.bytes(), is_ascii(), n);
    text_.narrow(cut.bytes, text_.size());
    id_ = id_plus(id_, n);
    unicode_len_ -= static_cast<int32_t>(n);
    utf16_len_ -= static_cast<int32_t>(cut.utf16);
}

void TextChunk::remove_suffix(uint32_t n) {
    if (n == 0 || n >= static_cast<uint32_t>(unicode_len_)) {
        fatal("a text chunk keeps part of itself when cut");
    }
    // The walk covers the part that stays, so its counts become the new lengths directly. The id
    // stays as well, because the first character does.
    const uint32_t keep = static_cast<uint32_t>(unicode_len_) - n;
    const CharPlace cut = place_of(text_.bytes(), is_ascii(), keep);
    text_.narrow(0, cut.bytes);
    unicode_len_ = static_cast<int32_t>(keep);
    utf16_len_ = static_cast<int32_t>(cut.utf16);
}

TextChunk TextChunk::split(uint32_t offset) {
    if (offset == 0 || offset >= static_cast<uint32_t>(unicode_len_)) {
        fatal("a text chunk splits strictly inside itself");
    }
    const CharPlace cut = place_of(text_.bytes(), is_ascii(), offset);
    // Built while text_ is still whole, as its offsets count from the old start. With characters
    // of 1, 4 and 1 bytes, split(2) cuts at byte 5 and unit 3, and the right part gets byte [5,
    // 6), id + 2 and 4 - 3 = 1 unit.
    TextChunk right(text_.slice(cut.bytes, text_.size()), id_plus(id_, offset),
                    unicode_len_ - static_cast<int32_t>(offset),
                    utf16_len_ - static_cast<int32_t>(cut.utf16));
    text_ = text_.slice(0, cut.bytes);
    unicode_len_ = static_cast<int32_t>(offset);
    utf16_len_ = static_cast<int32_t>(cut.utf16);
    return right;
}

// Only the text is moved out of `left`; its id and lengths are still read below. The joined run
// takes the id of `left`, whose first character now leads.
void TextChunk::merge_left(TextChunk&& left) {
    ArenaTextSlice text = std::move(left.text_);
    text.extend_by(text_);
    text_ = std::move(text);
    id_ = left.id_;
    unicode_len_ += left.unicode_len_;
    utf16_len_ += left.utf16_len_;
}

bool TextChunk::continued_by(const TextChunk& next) const {
    return continued_by(next.text_, next.id_);
}

bool TextChunk::continued_by(const ArenaTextSlice& next, const IdFull& next_id) const {
    const auto len = static_cast<int64_t>(unicode_len_);
    // The id sums are made in 64 bits so they do not wrap: an id that id_plus wrapped around does
    // not count as consecutive. A chunk of 3 characters at lamport 10, counter 5 is continued only
    // by lamport 13, counter 8.
    return text_.can_extend_by(next) && id_.peer == next_id.peer &&
           int64_t{id_.lamport} + len == int64_t{next_id.lamport} &&
           int64_t{id_.counter} + len == int64_t{next_id.counter};
}

void TextChunk::merge_right(TextChunk&& next) {
    append(next.text_, next.unicode_len_, next.utf16_len_);
}

// The lengths are added unchecked, and a wrong one would mislead is_ascii() and every offset
// conversion afterwards. The id needs no change, as the first character stays.
void TextChunk::append(const ArenaTextSlice& next, int32_t unicode_len, int32_t utf16_len) {
    text_.extend_by(next);
    unicode_len_ += unicode_len;
    utf16_len_ += utf16_len;
}

ChunkOffset TextChunk::byte_to_unicode_offset(uint32_t b) const {
    if (is_ascii()) return {b, false};
    return char_holding(text_.bytes(), b, [](uint32_t w) { return w; });
}

ChunkOffset TextChunk::utf16_to_unicode_offset(uint32_t u) const {
    // No character takes less than one unit, so equal totals mean each takes exactly one. This
    // also spares the walk for non-ASCII text without surrogate pairs.
    if (utf16_len_ == unicode_len_) return {u, false};
    return char_holding(text_.bytes(), u, utf16_width);
}

uint32_t TextChunk::unicode_to_byte_offset(uint32_t k) const {
    if (is_ascii()) return k;
    if (k >= static_cast<uint32_t>(unicode_len_)) return byte_len();
    CharWalk walk(text_.bytes());
    walk.skip(k);
    return walk.bytes();
}

uint32_t TextChunk::unicode_to_utf16_offset(uint32_t k) const {
    if (utf16_len_ == unicode_len_) return k;
    // Answers the end from the stored length rather than by walking the whole text.
    if (k >= static_cast<uint32_t>(unicode_len_)) return static_cast<uint32_t>(utf16_len_);
    CharWalk walk(text_.bytes());
    walk.skip(k);
    return walk.utf16();
}

void debug_fmt(DebugOut& out, const TextChunk& chunk) {
    DebugStruct(out, "TextChunk")
        .field("text", chunk.text())
        .field("unicode_len", chunk.unicode_len())
        .field("utf16_len", chunk.utf16_len())
        .field("id", chunk.id())
        .finish();
}

}  // namespace vorn::richtext
