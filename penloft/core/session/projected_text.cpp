/*
 * Reads a projected range in two passes over the projection's texts: the first notes which nodes
 * are needed, one walk of the tree finds their ropes, and the second copies each overlap into a
 * buffer already filled with line feeds. The window functions find bounds at markers by binary
 * search, so that a caller can read the text around a position instead of the whole document.
 */
#include "penloft/core/session/projected_text.h"

#include <algorithm>
#include <unordered_map>

#include "penloft/core/model/ulid.h"
#include "penloft/core/plain_text/chars.h"

namespace penloft::core {

namespace {

// The texts of the nodes `wanted` names, found in one walk of the tree.
void collect_texts(const DocNode& node, std::unordered_map<Ulid, const Rope*, UlidHash>& wanted) {
    if (const auto* text = node.get<TextNode>()) {
        if (const auto it = wanted.find(text->id); it != wanted.end()) it->second = &text->text;
        return;
    }
    if (const auto* children = node.children()) {
        for (const DocNode& child : *children)
            collect_texts(child, wanted);
    }
}

}  // namespace

std::u32string projected_chars(const DocNode& root, const Projection& projection, uint64_t start,
                               uint64_t end) {
    // Cutting the end first makes a start past the projection's length return empty, and keeps
    // `end - start` from wrapping below zero.
    end = std::min(end, projection.len);
    if (start >= end) return {};
    std::u32string chars(end - start, U'\n');
    const auto overlaps = [&](const TextEntry& run) {
        return run.global.end > start && run.global.start < end;
    };
    std::unordered_map<Ulid, const Rope*, UlidHash> texts;
    for (const TextEntry& run : projection.texts) {
        // A node laid out as several runs is entered once, since emplace leaves an existing key
        // alone.
        if (overlaps(run)) texts.emplace(run.node, nullptr);
    }
    collect_texts(root, texts);
    for (const TextEntry& run : projection.texts) {
        if (!overlaps(run)) continue;
        const Rope* text = texts.at(run.node);
        // A node the walk did not find leaves its positions as line feeds.
        if (!text) continue;
        const uint64_t from = std::max(run.global.start, start);
        const uint64_t to = std::min(run.global.end, end);
        // For a run at global [10,20) with local start 5 and a wanted range [12,16), `local` is 7,
        // and chars [7,11) of the node go to index 0.
        const uint64_t local = run.local.start + (from - run.global.start);
        const std::u32string piece = to_chars(text->slice(local, local + (to - from)));
        std::ranges::copy(piece, chars.begin() + static_cast<ptrdiff_t>(from - start));
    }
    return chars;
}

uint64_t words_window_start(const Projection& projection, uint64_t position) {
    // A marker ending exactly at `position` is passed over: with markers [0,1) and [5,6), position
    // 6 gives 1, while position 7 gives 6.
    const auto after = std::ranges::lower_bound(projection.markers, position, {},
                                                [](const MarkerEntry& m) { return m.global.end; });
    return after == projection.markers.begin() ? 0 : std::prev(after)->global.end;
}

uint64_t words_window_end(const Projection& projection, uint64_t position) {
    // Likewise, a marker starting exactly at `position` does not end the window: with [5,6) and
    // [9,10), position 5 gives 9.
    const auto next = std::ranges::upper_bound(projection.markers, position, {},
                                               [](const MarkerEntry& m) { return m.global.start; });
    return next == projection.markers.end() ? projection.len : next->global.start;
}

}  // namespace penloft::core
