/*
 * Turns a projection offset into a text node and an offset inside it. Each lookup scans the
 * projection's texts in turn. An offset strictly inside a text is settled at once; one on a
 * boundary is settled by comparing the text that ends there with the one that starts there, and
 * one that touches no text goes to a neighbour. Where two texts share a boundary, the alts around
 * them decide. The choice of insertion point runs the same lookup for both sides and compares the
 * results with the preferred alts.
 */
#include "penloft/core/model/cursor.h"

#include <algorithm>
#include <ranges>

namespace penloft::core::cursor {
namespace {

// Whether the non-empty entry stands in for the empty one at a shared boundary: the empty one
// sits in strictly fewer alts, all of which also enclose the non-empty one.
bool nested_deeper(const Projection& projection, const TextEntry& empty,
                   const TextEntry& non_empty) {
    // With alts {A} around the empty text and {A, B} around the other, the other wins. {A} against
    // {B, C} fails, as A does not enclose both, and equal sets fail the size test.
    const std::vector<Ulid> outer = projection.alts_on_path(empty.parents);
    const std::vector<Ulid> inner = projection.alts_on_path(non_empty.parents);
    return outer.size() < inner.size() && std::ranges::all_of(outer, [&](const Ulid& alt) {
               return std::ranges::find(inner, alt) != inner.end();
           });
}

const TextEntry* last_ending_at(const Projection& projection, uint64_t offset, bool non_empty) {
    for (const TextEntry& entry : std::views::reverse(projection.texts)) {
        if (entry.global.end == offset && (!non_empty || !entry.global.empty())) return &entry;
    }
    return nullptr;
}

const TextEntry* first_starting_at(const Projection& projection, uint64_t offset, bool non_empty) {
    for (const TextEntry& entry : projection.texts) {
        if (entry.global.start == offset && (!non_empty || !entry.global.empty())) return &entry;
    }
    return nullptr;
}

TextPosition start_of(const TextEntry& entry) {
    return {entry.node, entry.local.start};
}
TextPosition end_of(const TextEntry& entry) {
    return {entry.node, entry.local.end};
}

bool in_preferred_alt(const Projection& projection, const TextPosition& position,
                      std::span<const Ulid> preferred) {
    const TextEntry* entry = projection.text_entry_at(position);
    if (!entry) return false;
    // An alt at any depth above the text counts, not only the innermost.
    return std::ranges::any_of(projection.alts_on_path(entry->parents), [&](const Ulid& alt) {
        return std::ranges::find(preferred, alt) != preferred.end();
    });
}

}  // namespace

std::optional<TextPosition> position_of(const Projection& projection, uint64_t offset,
                                        bool prefer_after) {
    if (projection.texts.empty() || offset > projection.len) return std::nullopt;
    for (const TextEntry& entry : projection.texts) {
        // Both tests are strict, so boundaries fall through to the rules below. For a text at
        // global 10 to 15 with local start 3, offset 12 gives 12 - 10 + 3 = 5.
        if (entry.global.start < offset && offset < entry.global.end) {
            return TextPosition{entry.node, offset - entry.global.start + entry.local.start};
        }
    }
    const TextEntry* before = last_ending_at(projection, offset, false);
    if (before && before->global.empty()) {
        const TextEntry* non_empty = last_ending_at(projection, offset, true);
        if (non_empty && nested_deeper(projection, *before, *non_empty)) before = non_empty;
    }
    const TextEntry* after = first_starting_at(projection, offset, false);
    if (after && after->global.empty()) {
        const TextEntry* non_empty = first_starting_at(projection, offset, true);
        if (non_empty && nested_deeper(projection, *after, *non_empty)) after = non_empty;
    }
    if (!prefer_after) {
        if (before) return end_of(*before);
        if (after) return start_of(*after);
        // No text touches the offset. Going backwards, the first text that ends earlier is the
        // nearest, provided the texts are in ascending global order.
        for (const TextEntry& entry : std::views::reverse(projection.texts)) {
            if (entry.global.end < offset) return end_of(entry);
        }
        return std::nullopt;
    }
    // A text that ends right here beats a later one that starts further on.
    if (before && !after) return end_of(*before);
    if (after) return start_of(*after);
    for (const TextEntry& entry : projection.texts) {
        if (entry.global.start > offset) return start_of(entry);
    }
    return std::nullopt;
}

std::optional<TextPosition> insertion_position(const Projection& projection, uint64_t offset,
                                               std::span<const Ulid> preferred) {
    std::optional<TextPosition> first = position_of(projection, offset, true);
    // The first lookup gives nothing when the offset lies behind the last text, say on a closing
    // marker; the text before then serves.
    if (!first) first = position_of(projection, offset, false);
    if (preferred.empty()) return first;
    if (first && in_preferred_alt(projection, *first, preferred)) return first;
    const std::optional<TextPosition> second = position_of(projection, offset, false);
    if (second && in_preferred_alt(projection, *second, preferred)) return second;
    // Neither side lies in a preferred alt, so the side after the offset stands.
    return first;
}

}  // namespace penloft::core::cursor
