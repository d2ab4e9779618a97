/*
 * Each lookup is a binary search over the projection's markers, and the two run functions then
 * widen the hit one neighbour at a time for as long as the markers touch. Two markers touch when
 * one ends where the next starts and no empty text sits between them. The searches rely on markers
 * and texts being in rising order of position. Entries are copied out, so a run stays usable after
 * its projection is let go.
 */
#include "penloft/core/session/marker_runs.h"

#include <algorithm>

namespace penloft::core {

namespace {

bool empty_text_at(const Projection& projection, uint64_t position) {
    const auto& texts = projection.texts;
    auto it = std::ranges::partition_point(
        texts, [&](const TextEntry& entry) { return entry.global.start < position; });
    // An empty text can share its start with another text, so the scan goes over every entry
    // starting here.
    for (; it != texts.end() && it->global.start == position; ++it) {
        if (it->global.empty()) return true;
    }
    return false;
}

// Bounds alone cannot tell: with markers [3,4) and [4,5), an empty text at 4 has no width, yet it
// parts them.
bool touching(const Projection& projection, const MarkerEntry& before, const MarkerEntry& after) {
    return before.global.end == after.global.start && !empty_text_at(projection, before.global.end);
}

}  // namespace

std::vector<MarkerEntry> marker_run_at(const Projection& projection, uint64_t position) {
    const auto& markers = projection.markers;
    // Markers never overlap, so their ends rise in projection order.
    const auto after = std::ranges::partition_point(
        markers, [&](const MarkerEntry& entry) { return entry.global.end <= position; });
    // With markers [0,1), [1,2) and [6,7) and position 4, `after` is the third marker, and the
    // walk back from the second yields the first two.
    if (after == markers.begin()) return {};
    auto first = after - 1;
    while (first != markers.begin() && touching(projection, *(first - 1), *first))
        --first;
    return {first, after};
}

std::vector<MarkerEntry> marker_run_from(const Projection& projection, uint64_t position) {
    const auto& markers = projection.markers;
    const auto first = std::ranges::partition_point(
        markers, [&](const MarkerEntry& entry) { return entry.global.start < position; });
    // A position inside a marker finds the next marker's start, not its own, and so gives an empty
    // run.
    if (first == markers.end() || first->global.start != position) return {};
    auto last = first + 1;
    while (last != markers.end() && touching(projection, *(last - 1), *last))
        ++last;
    return {first, last};
}

bool marker_ends_at(const Projection& projection, uint64_t position) {
    const auto& markers = projection.markers;
    const auto it = std::ranges::partition_point(
        markers, [&](const MarkerEntry& entry) { return entry.global.end < position; });
    return it != markers.end() && it->global.end == position;
}

bool marker_starts_at(const Projection& projection, uint64_t position) {
    const auto& markers = projection.markers;
    const auto it = std::ranges::partition_point(
        markers, [&](const MarkerEntry& entry) { return entry.global.start < position; });
    return it != markers.end() && it->global.start == position;
}

}  // namespace penloft::core
