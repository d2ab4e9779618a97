// StringSlice: the inserted text of a text delta item, either text of its own or a window into
// a document's append-only text buffer, so that a delta built from the document copies no text.
// Offsets and lengths count Unicode scalar values. A plain value; one thread at a time (a shared
// window only reads bytes that never change).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "vorn/common/bytes.h"
#include "vorn/common/debug.h"
#include "vorn/common/str_arena.h"

namespace vorn {

class StringSlice {
public:
    // The room an empty owned text is made with.
    static constexpr size_t kEmptyCapacity = 32;

    // An empty owned text with room for kEmptyCapacity bytes.
    StringSlice();
    // Owned text with room for at least `capacity` bytes (never less than the text). Text that
    // is not UTF-8 is a fatal error.
    static StringSlice owned(std::string_view text, size_t capacity = 0);
    // A window into a shared buffer; bytes that are not UTF-8 are a fatal error.
    static StringSlice shared(ArenaTextSlice slice);

    bool is_shared() const { return std::holds_alternative<ArenaTextSlice>(repr_); }
    std::string_view as_str() const;
    ByteSpan bytes() const { return as_bytes(as_str()); }
    size_t byte_len() const { return as_str().size(); }
    // How many bytes owned text holds without growing; a shared window's own size.
    size_t capacity() const;
    // The window, when shared.
    const ArenaTextSlice* arena_slice() const { return std::get_if<ArenaTextSlice>(&repr_); }

    uint64_t char_len() const { return chars_; }
    bool empty() const { return chars_ == 0; }

    // Whether `right` can follow this text in one value without copying into new memory: two
    // windows of one buffer that meet, or owned texts whose bytes fit this one's capacity.
    bool can_merge_right(const StringSlice& right) const;
    // Appends `right`; a fatal error ("MergeFailed") unless both are windows that meet or both
    // are owned.
    void merge_right(const StringSlice& right);
    // Puts `left` in front, under the same rule.
    void merge_left(const StringSlice& left);
    // Keeps the first k characters and returns the rest: owned text as new owned text, a
    // window as a window of the same buffer. k past the text is a fatal error.
    StringSlice split_off(uint64_t k);
    // Characters [start, end): owned text copied, a window as a narrower window. Either end
    // past the text, or start after end, is a fatal error.
    StringSlice slice_chars(uint64_t start, uint64_t end) const;
    // Inserts `text` at character k when this is owned text with room for both; otherwise
    // changes nothing and returns false.
    bool try_insert_in_place(uint64_t k, const StringSlice& text);

    // Equal texts, whatever their form.
    friend bool operator==(const StringSlice& a, const StringSlice& b) {
        return a.as_str() == b.as_str();
    }

private:
    // Owned bytes, kept with at least `capacity` bytes reserved; a copy keeps the room.
    struct Owned {
        std::string text;
        size_t capacity = 0;

        Owned(std::string_view bytes, size_t room);
        Owned(const Owned& other) : Owned(other.text, other.capacity) {}
        Owned(Owned&&) noexcept = default;
        Owned& operator=(const Owned& other);
        Owned& operator=(Owned&&) noexcept = default;
    };

    StringSlice(std::variant<Owned, ArenaTextSlice> repr, uint64_t chars)
        : repr_(std::move(repr)), chars_(chars) {}
    // The byte offset of character k; past the text is a fatal error.
    size_t byte_offset(uint64_t k) const;

    std::variant<Owned, ArenaTextSlice> repr_;
    uint64_t chars_ = 0;
};

// StringSlice { bytes: "abc" }, owned or shared alike.
void debug_fmt(DebugOut& out, const StringSlice& slice);

}  // namespace vorn
