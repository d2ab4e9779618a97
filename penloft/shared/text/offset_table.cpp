/*
 * Builds, queries and edits a sparse table of running totals, one entry per character wider than
 * one unit. Converting an index adds the total of the entries before it; the way back bisects over
 * that conversion. A splice replaces the entries of the removed characters and shifts the later
 * ones, so the rest of the text is not read again.
 */
#include "penloft/shared/text/offset_table.h"

#include <algorithm>

#include "penloft/shared/text/utf8.h"

namespace penloft::shared {

namespace {

// For U+00E9 this is 1 in UTF-8 and 0 in UTF-16; for a character above U+FFFF it is 3 and 1.
uint64_t extra_of(const DecodedChar& decoded, TextUnit unit) {
    if (unit == TextUnit::Utf8) return decoded.length - 1;
    return decoded.c >= 0x10000 ? 1 : 0;
}

// The first entry at or after `index`.
std::vector<OffsetEntry>::const_iterator first_at(const std::vector<OffsetEntry>& entries,
                                                  uint64_t index) {
    return std::ranges::lower_bound(entries, index, {}, &OffsetEntry::char_index);
}

// Totals are cumulative, so the entry just before `at` already sums up all earlier ones.
uint64_t extra_before(const std::vector<OffsetEntry>& entries,
                      std::vector<OffsetEntry>::const_iterator at) {
    return at == entries.begin() ? 0 : std::prev(at)->extra;
}

}  // namespace

std::vector<OffsetEntry> OffsetTable::build(std::string_view text, TextUnit unit,
                                            uint64_t first_char, uint64_t extra_before) {
    std::vector<OffsetEntry> entries;
    uint64_t index = first_char;
    uint64_t running = extra_before;
    for (size_t at = 0; at < text.size(); ++index) {
        const DecodedChar decoded = char_at(text, at);
        if (const uint64_t extra = extra_of(decoded, unit); extra > 0) {
            running += extra;
            entries.push_back({index, running});
        }
        at += decoded.length;
    }
    return entries;
}

OffsetTable OffsetTable::of(std::string_view text, TextUnit unit) {
    OffsetTable table;
    table.entries = build(text, unit, 0, 0);
    table.utf16 = unit == TextUnit::Utf16;
    table.chars = char_count(text);
    return table;
}

uint64_t OffsetTable::units_of(uint64_t index) const {
    return index + extra_before(entries, first_at(entries, index));
}

uint64_t OffsetTable::char_of_units(uint64_t units) const {
    // Units grow strictly with the index, so the answer is found by bisection.
    uint64_t low = 0;
    uint64_t high = chars;
    while (low < high) {
        // Rounded up so that `low = middle` makes progress; with low 0 and high 1, rounding down
        // would repeat forever.
        const uint64_t middle = low + (high - low + 1) / 2;
        if (units_of(middle) <= units) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return low;
}

void OffsetTable::splice(uint64_t position, uint64_t removed, std::string_view inserted) {
    const auto b = first_at(entries, position);
    const auto e = first_at(entries, position + removed);
    const uint64_t before = extra_before(entries, b);
    // Despite its name this is the running total up to the end of the removed stretch, `before`
    // included.
    const uint64_t removed_extra = extra_before(entries, e);
    std::vector<OffsetEntry> added =
        build(inserted, utf16 ? TextUnit::Utf16 : TextUnit::Utf8, position, before);
    const uint64_t inserted_extra = added.empty() ? 0 : added.back().extra - before;
    const uint64_t inserted_chars = char_count(inserted);

    // Kept as indexes because the erase below invalidates the iterators.
    const size_t first = static_cast<size_t>(b - entries.begin());
    const size_t last = static_cast<size_t>(e - entries.begin());
    for (size_t i = last; i < entries.size(); ++i) {
        entries[i].char_index = entries[i].char_index + inserted_chars - removed;
        entries[i].extra = entries[i].extra + before + inserted_extra - removed_extra;
    }
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(first),
                  entries.begin() + static_cast<std::ptrdiff_t>(last));
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(first), added.begin(),
                   added.end());
    chars = chars + inserted_chars - removed;
}

}  // namespace penloft::shared
