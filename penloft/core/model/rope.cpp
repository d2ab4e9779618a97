#include "penloft/core/model/rope.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace penloft::core {

size_t utf8_char_count(std::string_view utf8) {
    const auto starts_char = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; };
    // Eight bytes at a time: a continuation byte has its top bit set and the next one clear.
    // The flags, one per byte, are summed by one multiply: a popcount may be a library call.
    constexpr uint64_t top_bits = 0x8080808080808080;
    constexpr uint64_t low_bytes = 0x0101010101010101;
    size_t continuations = 0;
    size_t at = 0;
    for (; at + sizeof(uint64_t) <= utf8.size(); at += sizeof(uint64_t)) {
        uint64_t word;
        std::memcpy(&word, utf8.data() + at, sizeof word);
        const uint64_t flags = (word & ~(word << 1) & top_bits) >> 7;
        continuations += static_cast<size_t>((flags * low_bytes) >> 56);
    }
    return at - continuations +
           static_cast<size_t>(
               std::count_if(utf8.begin() + static_cast<ptrdiff_t>(at), utf8.end(), starts_char));
}

Rope::Rope(std::string utf8) : Rope(spliced(utf8, {}, {})) {}

Rope Rope::spliced(std::string_view before, std::string_view inserted, std::string_view after) {
    Rope rope;
    const size_t size = before.size() + inserted.size() + after.size();
    if (size == 0) return rope;
    rope.block_ = vorn::SharedCell<Block>::made(size, size);
    // An empty view may hold no pointer at all, which memcpy must never be given.
    char* out = rope.block_->bytes();
    for (const std::string_view part : {before, inserted, after}) out = std::ranges::copy(part, out).out;
    rope.chars_ = utf8_char_count(rope.str());
    return rope;
}

size_t Rope::byte_offset(size_t index) const {
    const std::string_view text = str();
    if (index >= chars_) return text.size();
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (seen++ == index) return i;
    }
    return text.size();
}

std::string_view Rope::slice(size_t start, size_t end) const {
    if (start >= end) return {};
    const size_t from = byte_offset(start);
    return str().substr(from, byte_offset(end) - from);
}

}  // namespace penloft::core
