/*
 * Collects text in one growing byte block and hands out slices that share ownership of it. alloc
 * cuts its input into chunks at character boundaries, and append_chunk copies them in, advances
 * the running totals and records checkpoints, from which unicode_to_byte later finds a character's
 * offset. Growth replaces the block, while older slices keep the one they were made from. The
 * arena's public methods take the mutex; append_chunk and unicode_to_byte expect it to be held
 * already.
 */
#include "vorn/common/str_arena.h"

#include <algorithm>
#include <cstring>

#include "vorn/common/fatal.h"

namespace vorn {

namespace {

// A chunk is appended once it holds this many bytes, so that checkpoints lie at most
// 128 + 132 bytes apart and finding a character's offset walks fewer than 260 bytes.
constexpr uint32_t kChunkBytes = 129;
// One less than a full chunk, so appending a full chunk passes the gap and leaves a checkpoint.
constexpr uint32_t kCheckpointGap = 128;

}  // namespace

// The capacity goes in twice: as the room to allocate after the header and as the field that
// records it.
TextBlockRef TextBlock::made(size_t capacity) {
    return TextBlockRef::made(capacity, capacity);
}

ArenaTextSlice::ArenaTextSlice(TextBlockRef buffer, uint32_t start, uint32_t end)
    : buffer_(std::move(buffer)), start_(start), end_(end) {
    // The bound is the block's capacity, not how much of it has been written.
    if (!buffer_ || start_ > end_ || end_ > buffer_->capacity) {
        fatal("a text slice must lie inside its buffer");
    }
}

ArenaTextSlice ArenaTextSlice::slice(uint32_t from, uint32_t to) const {
    if (from > to || to > size()) fatal("a text slice must lie inside its buffer");
    return ArenaTextSlice(buffer_, start_ + from, start_ + to);
}

void ArenaTextSlice::narrow(uint32_t from, uint32_t to) {
    if (from > to || to > size()) fatal("a text slice must lie inside its buffer");
    // Both offsets count from the old start, so the end is set before the start moves: 10..20
    // narrowed to (2, 5) becomes 12..15.
    end_ = start_ + to;
    start_ += from;
}

void ArenaTextSlice::extend_by(const ArenaTextSlice& next) {
    if (!can_extend_by(next)) fatal("text slices that do not touch in one buffer cannot merge");
    end_ = next.end_;
}

void debug_fmt(DebugOut& out, const ArenaTextSlice& slice) {
    debug_fmt(out, slice.as_str());
}

void check_text_fits(uint64_t current, uint64_t added) {
    // Testing `added` by itself first keeps a huge value from wrapping the sum.
    if (added > UINT32_MAX || current + added > UINT32_MAX) {
        fatal("a document holds at most 4 GiB of text");
    }
}

StrArena::StrArena() : block_(TextBlock::made(0)) {}

StrArena::Alloc StrArena::alloc(std::string_view text) {
    std::lock_guard lock(mutex_);
    check_text_fits(totals_.bytes, text.size());
    const uint32_t byte_start = totals_.bytes;
    const uint32_t unicode_start = totals_.unicode;
    size_t chunk_start = 0;
    uint32_t chunk_utf16 = 0;
    uint32_t chunk_unicode = 0;
    for (size_t i = 0; i < text.size();) {
        const uint32_t width = utf8_char_width(static_cast<uint8_t>(text[i]));
        if (width > text.size() - i) fatal("text given to the text arena is not UTF-8");
        i += width;
        // A character of four UTF-8 bytes takes a surrogate pair in UTF-16.
        chunk_utf16 += width == 4 ? 2 : 1;
        chunk_unicode += 1;
        // Checked after a whole character, so chunks, and the checkpoints taken at their ends, do
        // not split one.
        if (i - chunk_start >= kChunkBytes) {
            append_chunk(text.substr(chunk_start, i - chunk_start), chunk_utf16, chunk_unicode);
            chunk_start = i;
            chunk_utf16 = 0;
            chunk_unicode = 0;
        }
    }
    if (chunk_start < text.size()) {
        append_chunk(text.substr(chunk_start), chunk_utf16, chunk_unicode);
    }
    // Built after the appends, because growth may have replaced block_. Empty text appends nothing
    // and gives an empty slice at the current end.
    return {ArenaTextSlice(block_, byte_start, totals_.bytes), unicode_start, totals_.unicode};
}

void StrArena::append_chunk(std::string_view chunk, uint32_t utf16, uint32_t unicode) {
    const size_t len = totals_.bytes;
    const size_t needed = len + chunk.size();
    if (needed > block_->capacity) {
        // Doubling keeps repeated appends cheap: from capacity 32, a need of 100 bytes tries 64
        // and settles on 128.
        size_t capacity = std::max<size_t>(32, block_->capacity * 2);
        while (capacity < needed)
            capacity *= 2;
        auto grown = TextBlock::made(capacity);
        if (len > 0) std::memcpy(grown->data(), block_->data(), len);
        block_ = std::move(grown);
    }
    std::memcpy(block_->data() + len, chunk.data(), chunk.size());
    totals_.bytes += static_cast<uint32_t>(chunk.size());
    totals_.utf16 += utf16;
    totals_.unicode += unicode;
    // The zero checkpoint at the front gives unicode_to_byte a starting point for even the first
    // characters.
    if (checkpoints_.empty()) checkpoints_.push_back({});
    if (totals_.bytes - checkpoints_.back().bytes > kCheckpointGap) checkpoints_.push_back(totals_);
}

// Takes the last checkpoint at or before the character and walks on from there, one character at a
// time. Needs at least one checkpoint. An index equal to the character count gives the end of the
// text.
uint32_t StrArena::unicode_to_byte(uint32_t unicode) const {
    auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), unicode,
                                  [](uint32_t u, const PosCheckpoint& c) { return u < c.unicode; });
    const PosCheckpoint& from = *std::prev(after);
    uint32_t pos = from.bytes;
    for (uint32_t left = unicode - from.unicode; left > 0; --left) {
        if (pos >= totals_.bytes) fatal("a character index lies beyond the text");
        pos += utf8_char_width(block_->data()[pos]);
    }
    return pos;
}

ArenaTextSlice StrArena::slice_by_unicode(uint32_t start, uint32_t end) const {
    std::lock_guard lock(mutex_);
    // An empty arena may have no checkpoint to search from, so whatever range is asked for yields
    // an empty slice.
    if (totals_.bytes == 0) return ArenaTextSlice(block_, 0, 0);
    const uint32_t byte_start = unicode_to_byte(start);
    const uint32_t byte_end = unicode_to_byte(end);
    if (byte_start > byte_end || byte_end > totals_.bytes) {
        fatal("a character range must lie inside the text, start before end");
    }
    return ArenaTextSlice(block_, byte_start, byte_end);
}

TextLengths StrArena::lengths() const {
    std::lock_guard lock(mutex_);
    return {totals_.bytes, checkpoints_.size(), totals_};
}

// `saved` must come from an earlier lengths() of this arena, as its totals are taken over
// unchecked. Slices made before the cut stay readable, since they hold the old block.
void StrArena::truncate_to(const TextLengths& saved) {
    std::lock_guard lock(mutex_);
    if (saved.len > totals_.bytes) fatal("the text arena cannot grow back to a longer text");
    if (saved.len == 0) {
        block_ = TextBlock::made(0);
        checkpoints_.clear();
        totals_ = {};
        return;
    }
    if (saved.len < totals_.bytes) {
        // Bytes are written once: new text must not land where old slices still look.
        auto kept = TextBlock::made(saved.len);
        std::memcpy(kept->data(), block_->data(), saved.len);
        block_ = std::move(kept);
    }
    if (saved.checkpoint_count < checkpoints_.size()) checkpoints_.resize(saved.checkpoint_count);
    totals_ = saved.totals;
}

// Keeps the block, so the next alloc overwrites the dropped bytes in place. The caller must ensure
// that no slice still reads past saved.len; otherwise truncate_to is the one to use.
void StrArena::truncate_unread(const TextLengths& saved) {
    std::lock_guard lock(mutex_);
    if (saved.len > totals_.bytes) fatal("the text arena cannot grow back to a longer text");
    if (saved.checkpoint_count < checkpoints_.size()) checkpoints_.resize(saved.checkpoint_count);
    totals_ = saved.totals;
}

bool StrArena::is_empty() const {
    std::lock_guard lock(mutex_);
    return totals_.bytes == 0;
}

// Returns a copy, which later appends do not disturb.
std::vector<PosCheckpoint> StrArena::checkpoints() const {
    std::lock_guard lock(mutex_);
    return checkpoints_;
}

}  // namespace vorn
