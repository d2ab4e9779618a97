/*
 * Holds a piece of text either as its own string or as a window into a shared buffer, with a
 * character count beside it. The count is taken once, when text comes in through owned() or
 * shared(), and each merge, split or insert then adjusts it without recounting. Character offsets
 * become byte offsets in one place, byte_offset, which also rejects those past the end. Merging
 * needs both sides in the same form, while an insert in place needs only an owned target.
 */
#include "vorn/delta/string_slice.h"

#include <algorithm>

#include "vorn/common/fatal.h"
#include "vorn/encoding/text_slice_merge.h"

namespace vorn {

namespace {

// Counts the bytes that are not continuation bytes (10xxxxxx), one per character: "é" is C3 A9,
// and only C3 counts. The UTF-8 check comes first because this count, and later the walk in
// byte_offset, rely on well-formed sequences.
uint64_t count_chars(std::string_view text) {
    if (!is_utf8(as_bytes(text))) fatal("a text slice holds bytes that are not UTF-8");
    return static_cast<uint64_t>(std::ranges::count_if(
        text, [](char c) { return (static_cast<uint8_t>(c) & 0xC0) != 0x80; }));
}

// Joining owned text with a window of the shared buffer, either way round.
[[noreturn]] void merge_failed() {
    fatal("text slices that do not join were merged: " + debug(MergeFailed{}));
}

}  // namespace

// The room is stored as a number of its own because std::string may reserve more than it is asked
// for, and merge decisions must not depend on that.
StringSlice::Owned::Owned(std::string_view bytes, size_t room)
    : text(bytes), capacity(std::max(room, bytes.size())) {
    text.reserve(capacity);
}

StringSlice::Owned& StringSlice::Owned::operator=(const Owned& other) {
    text = other.text;
    capacity = other.capacity;
    // Assigning a string need not carry over its reserved space, so the room is reserved again.
    text.reserve(capacity);
    return *this;
}

StringSlice::StringSlice() : repr_(Owned({}, kEmptyCapacity)) {}

StringSlice StringSlice::owned(std::string_view text, size_t capacity) {
    const uint64_t chars = count_chars(text);
    return StringSlice(Owned(text, capacity), chars);
}

StringSlice StringSlice::shared(ArenaTextSlice slice) {
    // Counted before the move below, which may leave `slice` without its window.
    const uint64_t chars = count_chars(slice.as_str());
    return StringSlice(std::move(slice), chars);
}

std::string_view StringSlice::as_str() const {
    if (const auto* slice = arena_slice()) return slice->as_str();
    return std::get<Owned>(repr_).text;
}

size_t StringSlice::capacity() const {
    if (const auto* slice = arena_slice()) return slice->size();
    return std::get<Owned>(repr_).capacity;
}

bool StringSlice::can_merge_right(const StringSlice& right) const {
    if (const auto* slice = arena_slice()) {
        const auto* next = right.arena_slice();
        return next != nullptr && slice->can_extend_by(*next);
    }
    // With a capacity of 32, texts of 20 and 12 bytes can join, but 20 and 13 cannot.
    return !right.is_shared() && byte_len() + right.byte_len() <= capacity();
}

void StringSlice::merge_right(const StringSlice& right) {
    if (auto* slice = std::get_if<ArenaTextSlice>(&repr_)) {
        const auto* next = right.arena_slice();
        if (next == nullptr) merge_failed();
        merge_text_slices(*slice, *next);
    } else {
        if (right.is_shared()) merge_failed();
        Owned& own = std::get<Owned>(repr_);
        own.text.append(right.as_str());
        // The merge does not test the room, so owned texts too long for it still join; raising the
        // capacity here keeps it from falling below the text's size.
        own.capacity = std::max(own.capacity, own.text.size());
    }
    chars_ += right.chars_;
}

void StringSlice::merge_left(const StringSlice& left) {
    if (auto* slice = std::get_if<ArenaTextSlice>(&repr_)) {
        const auto* prev = left.arena_slice();
        if (prev == nullptr) merge_failed();
        // Windows are joined from left to right, so a copy of the left one grows over this one and
        // then takes its place; `left` itself stays unchanged.
        ArenaTextSlice joined = *prev;
        merge_text_slices(joined, *slice);
        *slice = std::move(joined);
    } else {
        if (left.is_shared()) merge_failed();
        Owned& own = std::get<Owned>(repr_);
        own.text.insert(0, left.as_str());
        own.capacity = std::max(own.capacity, own.text.size());
    }
    chars_ += left.chars_;
}

// Steps from lead byte to lead byte, so the cost grows with k. For "aéb", k = 2 gives 1 + 2 = 3,
// and k equal to the character count gives the byte length.
size_t StringSlice::byte_offset(uint64_t k) const {
    if (k > chars_) fatal("a character offset lies past the end of a text slice");
    const std::string_view text = as_str();
    size_t at = 0;
    for (uint64_t i = 0; i < k; ++i)
        at += utf8_char_width(static_cast<uint8_t>(text[at]));
    return at;
}

StringSlice StringSlice::split_off(uint64_t k) {
    // Must run before chars_ is cut to k, since the bounds check reads the old count. "héllo"
    // split at 2 gives byte 3, keeps "hé" and returns "llo" with 3 characters.
    const size_t at = byte_offset(k);
    const uint64_t tail_chars = chars_ - k;
    chars_ = k;
    if (auto* slice = std::get_if<ArenaTextSlice>(&repr_)) {
        ArenaTextSlice tail = slice->slice(static_cast<uint32_t>(at), slice->size());
        *slice = slice->slice(0, static_cast<uint32_t>(at));
        return StringSlice(std::move(tail), tail_chars);
    }
    Owned& own = std::get<Owned>(repr_);
    // Copied out before the resize drops these bytes. The tail gets no spare room, while the front
    // part keeps its old capacity and can take later inserts in place.
    Owned tail(std::string_view(own.text).substr(at), 0);
    own.text.resize(at);
    return StringSlice(std::move(tail), tail_chars);
}

StringSlice StringSlice::slice_chars(uint64_t start, uint64_t end) const {
    if (start > end) fatal("a character range of a text slice is reversed");
    const size_t from = byte_offset(start);
    const size_t to = byte_offset(end);
    if (const auto* slice = arena_slice()) {
        return StringSlice(slice->slice(static_cast<uint32_t>(from), static_cast<uint32_t>(to)),
                           end - start);
    }
    return StringSlice(Owned(as_str().substr(from, to - from), 0), end - start);
}

bool StringSlice::try_insert_in_place(uint64_t k, const StringSlice& text) {
    Owned* own = std::get_if<Owned>(&repr_);
    // A window is refused because its bytes belong to a shared buffer. The inserted text may have
    // either form, as its bytes are copied.
    if (own == nullptr || own->text.size() + text.byte_len() > own->capacity) return false;
    own->text.insert(byte_offset(k), text.as_str());
    chars_ += text.chars_;
    return true;
}

void debug_fmt(DebugOut& out, const StringSlice& slice) {
    DebugStruct(out, "StringSlice").field("bytes", slice.as_str()).finish();
}

}  // namespace vorn
