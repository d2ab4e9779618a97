// TextChunk: a run of text inserted in one go by one peer, as a slice of a shared append-only
// text buffer and the id of its first character; character k has lamport + k and counter + k.
// A plain value; the bytes it shares never change, so copies may live on any thread.
#pragma once

#include <cstdint>

#include "vorn/common/debug.h"
#include "vorn/common/ids.h"
#include "vorn/common/result.h"
#include "vorn/common/str_arena.h"

namespace vorn::richtext {

// The bytes given for a chunk are not UTF-8.
struct Utf8Error {
    bool operator==(const Utf8Error&) const = default;
};

void debug_fmt(DebugOut& out, Utf8Error);

// An offset inside a chunk in Unicode scalar values, and whether the offset it was converted
// from fell inside that character rather than at its start.
struct ChunkOffset {
    uint32_t offset = 0;
    bool inside_char = false;
    bool operator==(const ChunkOffset&) const = default;
};

// The id of character k of a run that starts at `id`. Counters wrap rather than overflow, so
// damaged but decodable ids stay harmless.
IdFull id_plus(const IdFull& id, uint32_t k);

class TextChunk {
public:
    // Counts the text's lengths; bytes that are not UTF-8 are a fatal error.
    TextChunk(ArenaTextSlice text, IdFull id);
    // The same, answering the error instead.
    static Result<TextChunk, Utf8Error> try_new(ArenaTextSlice text, IdFull id);
    // Takes lengths counted already; they must be the text's own.
    TextChunk(ArenaTextSlice text, IdFull id, int32_t unicode_len, int32_t utf16_len)
        : text_(std::move(text)), id_(id), unicode_len_(unicode_len), utf16_len_(utf16_len) {}

    const ArenaTextSlice& text() const { return text_; }
    const IdFull& id() const { return id_; }
    int32_t unicode_len() const { return unicode_len_; }
    int32_t utf16_len() const { return utf16_len_; }
    uint32_t byte_len() const { return text_.size(); }
    bool is_ascii() const { return byte_len() == static_cast<uint32_t>(unicode_len_); }

    // The characters [start, end) over the same buffer; start < end <= unicode_len, else fatal.
    TextChunk slice(uint32_t start, uint32_t end) const;
    // Drops the first or the last n characters in place (0 < n < unicode_len, else fatal): the
    // same chunk as slice() of what remains, without a new handle on the buffer.
    void remove_prefix(uint32_t n);
    void remove_suffix(uint32_t n);
    // Keeps the first `offset` characters (0 < offset < unicode_len) and returns the rest.
    TextChunk split(uint32_t offset);
    // Prepends `left`, which must end in this chunk's buffer right where this one starts.
    void merge_left(TextChunk&& left);
    // Appends `next`, which must start in this chunk's buffer right where this one ends.
    void merge_right(TextChunk&& next);
    // The same for text that is no chunk yet, its lengths counted already.
    void append(const ArenaTextSlice& next, int32_t unicode_len, int32_t utf16_len);
    // Whether `next` continues this chunk: text in one buffer with touching bytes and
    // consecutive ids of one peer.
    bool continued_by(const TextChunk& next) const;
    // The same for text that is no chunk yet, its first character's id `next_id`.
    bool continued_by(const ArenaTextSlice& next, const IdFull& next_id) const;

    // The character that holds byte (or UTF-16 unit) offset b, or the count of characters
    // when b is the chunk's end; inside_char is set when b is not at a character start.
    ChunkOffset byte_to_unicode_offset(uint32_t b) const;
    ChunkOffset utf16_to_unicode_offset(uint32_t u) const;
    // The bytes (or UTF-16 units) of the first k characters, k <= unicode_len.
    uint32_t unicode_to_byte_offset(uint32_t k) const;
    uint32_t unicode_to_utf16_offset(uint32_t k) const;

    // Chunks are equal when they cover the same range of the same buffer with the same ids.
    friend bool operator==(const TextChunk&, const TextChunk&) = default;

private:
    ArenaTextSlice text_;
    IdFull id_;
    int32_t unicode_len_;
    int32_t utf16_len_;
};

// TextChunk { text: "abc", unicode_len: 3, utf16_len: 3, id: IdFull { ... } }
void debug_fmt(DebugOut& out, const TextChunk& chunk);

}  // namespace vorn::richtext
