// OffsetTable: converts character indexes of a text into UTF-8 bytes or UTF-16 code units. It
// keeps one entry per character that takes more than one unit, so a plain ASCII text has none
// and every conversion is the identity; a conversion is a binary search. Plain value.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace penloft::shared {

enum class TextUnit : uint8_t { Utf8, Utf16 };

struct OffsetEntry {
    uint64_t char_index = 0;
    // The units beyond one per character up to and including this character.
    uint64_t extra = 0;
    bool operator==(const OffsetEntry&) const = default;
};

struct OffsetTable {
    // By ascending char_index.
    std::vector<OffsetEntry> entries;
    uint64_t chars = 0;
    bool utf16 = false;

    // The entries of `text`, whose first character has index `first_char` and follows
    // `extra_before` extra units. `text` is well-formed UTF-8.
    static std::vector<OffsetEntry> build(std::string_view text, TextUnit unit, uint64_t first_char,
                                          uint64_t extra_before);
    // The table of a whole text.
    static OffsetTable of(std::string_view text, TextUnit unit);

    // Character `index` (0 to chars) in units.
    uint64_t units_of(uint64_t index) const;
    // The greatest character index whose unit offset is not after `units`; chars at or past
    // the end.
    uint64_t char_of_units(uint64_t units) const;
    // After `removed` characters at `position` were replaced by `inserted`; requires
    // position + removed <= chars.
    void splice(uint64_t position, uint64_t removed, std::string_view inserted);

    bool operator==(const OffsetTable&) const = default;
};

}  // namespace penloft::shared
