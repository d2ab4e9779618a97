/*
 * Files a text under a hash paired with the checker's generation, and filters the byte ranges a
 * checker gave down to those that can slice that text between whole characters.
 */
#include "penloft/canvas/spelling/text_key.h"

#include "penloft/canvas/shape_key.h"

namespace penloft::canvas {
namespace {

bool on_char_boundary(std::string_view text, uint64_t offset) {
    if (offset >= text.size()) return offset == text.size();
    return (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

}  // namespace

TextKey text_key(std::string_view text, uint64_t generation) {
    static constexpr uint8_t kEnd[] = {0xFF};
    return {siphash13({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, kEnd), generation};
}

SpellRanges sound_ranges(std::string_view text, const SpellRanges& ranges) {
    SpellRanges kept;
    uint64_t last_end = 0;
    for (const auto& [start, end] : ranges) {
        // The bound is the last kept range, not the last one seen: after 0 to 5, 3 to 8 is dropped
        // and 5 to 9 still kept.
        if (start < end && end <= text.size() && start >= last_end && on_char_boundary(text, start) &&
            on_char_boundary(text, end)) {
            kept.emplace_back(start, end);
            last_end = end;
        }
    }
    return kept;
}

}  // namespace penloft::canvas
