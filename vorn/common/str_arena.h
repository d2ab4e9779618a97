// StrArena: the append-only text of one document. Text operations and rich-text states hold
// ArenaTextSlices of it instead of owned strings. Checkpoints of running byte, UTF-16 and
// character totals make a character index cheap to turn into a byte offset.
// StrArena locks itself (one mutex); slices are plain values that any thread may read.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "vorn/common/bytes.h"
#include "vorn/common/debug.h"
#include "vorn/common/shared_cell.h"

namespace vorn {

// One fixed block of storage of the text buffer, its bytes right after it in the same cell.
// The arena writes each byte once, below its capacity; bytes a slice covers never change
// afterwards.
struct TextBlock {
    std::atomic<uint32_t> holders;
    size_t capacity;

    // A block of `capacity` unwritten bytes, held once.
    static SharedCell<TextBlock> made(size_t capacity);
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(this + 1); }
    uint8_t* data() { return reinterpret_cast<uint8_t*>(this + 1); }
};
using TextBlockRef = SharedCell<TextBlock>;

// A byte range [start, end) of the text, holding the block it was cut from: it stays readable
// whatever later happens to the arena (growth, truncation, the arena's end).
class ArenaTextSlice {
public:
    // start after end, or end beyond the block, is a fatal error.
    ArenaTextSlice(TextBlockRef buffer, uint32_t start, uint32_t end);

    uint32_t start() const { return start_; }
    uint32_t end() const { return end_; }
    uint32_t size() const { return end_ - start_; }
    bool empty() const { return start_ == end_; }
    ByteSpan bytes() const { return {buffer()->data() + start_, size()}; }
    std::string_view as_str() const { return as_text(bytes()); }
    const TextBlock* buffer() const { return buffer_.get(); }

    // The sub-range [from, to) of this slice, offsets relative to its start, same block.
    ArenaTextSlice slice(uint32_t from, uint32_t to) const;
    // Whether `next` lies in the same block and begins where this one ends.
    bool can_extend_by(const ArenaTextSlice& next) const {
        return buffer_.get() == next.buffer_.get() && end_ == next.start_;
    }
    // Grows this slice over `next`; a fatal error unless can_extend_by(next).
    void extend_by(const ArenaTextSlice& next);
    // Shrinks this slice to its sub-range [from, to) in place; the same rule as slice().
    void narrow(uint32_t from, uint32_t to);

    // The same block and the same range.
    friend bool operator==(const ArenaTextSlice& a, const ArenaTextSlice& b) {
        return a.buffer_.get() == b.buffer_.get() && a.start_ == b.start_ && a.end_ == b.end_;
    }

private:
    TextBlockRef buffer_;
    uint32_t start_;
    uint32_t end_;
};

// The slice's text, in the text shape.
void debug_fmt(DebugOut& out, const ArenaTextSlice& slice);

// Running totals at one point of the text: bytes, UTF-16 code units and characters before it.
struct PosCheckpoint {
    uint32_t bytes = 0;
    uint32_t utf16 = 0;
    uint32_t unicode = 0;
    bool operator==(const PosCheckpoint&) const = default;
};

// How far the text had grown at one moment; truncate_to goes back there.
struct TextLengths {
    uint64_t len = 0;
    size_t checkpoint_count = 0;
    PosCheckpoint totals;
    bool operator==(const TextLengths&) const = default;
};

// The byte length of the UTF-8 character that begins with `lead`.
constexpr uint32_t utf8_char_width(uint8_t lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Offsets are 32-bit: a fatal error when `added` bytes after `current` would pass 4 GiB - 1.
void check_text_fits(uint64_t current, uint64_t added);

class StrArena {
public:
    struct Alloc {
        ArenaTextSlice slice;
        uint32_t unicode_start;
        uint32_t unicode_end;
    };

    StrArena();

    // Appends UTF-8 text; returns its slice and its character range.
    Alloc alloc(std::string_view text);
    // The characters [start, end); a fatal error when reversed or beyond the text. On an empty
    // arena the empty slice [0, 0), whatever the arguments.
    ArenaTextSlice slice_by_unicode(uint32_t start, uint32_t end) const;

    TextLengths lengths() const;
    // Goes back to `saved`. Slices handed out before stay readable: a shortened text moves to
    // a new block. A record longer than the text is a fatal error.
    void truncate_to(const TextLengths& saved);
    // The same when no slice of the text past `saved` is held any more: the block stays, and
    // text appended later writes over what nothing reads.
    void truncate_unread(const TextLengths& saved);
    bool is_empty() const;
    std::vector<PosCheckpoint> checkpoints() const;

private:
    void append_chunk(std::string_view chunk, uint32_t utf16, uint32_t unicode);
    uint32_t unicode_to_byte(uint32_t unicode) const;

    mutable std::mutex mutex_;
    TextBlockRef block_;
    std::vector<PosCheckpoint> checkpoints_;
    PosCheckpoint totals_;  // totals_.bytes is the text's length
};

}  // namespace vorn
