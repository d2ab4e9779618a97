/*
 * Walks the regions once with a cursor at the end of the last piece, filling each gap with an
 * Outside segment.
 */
#include "penloft/shared/alternatives/segments.h"

#include <algorithm>

namespace penloft::shared::alternatives {

std::vector<Segment> segments(uint64_t start, uint64_t end,
                              std::span<const AlternativeRegion> regions, bool highlight,
                              const core::Ulid& alt) {
    std::vector<Segment> out;
    uint64_t at = start;
    for (const AlternativeRegion& region : regions) {
        // Regions are clipped to the range: [10, 30) with regions [5, 15) and [20, 25) gives
        // Inside, Outside, Inside, Outside, 5 bytes each.
        const uint64_t from = std::max(region.start, start);
        const uint64_t to = std::min(region.end, end);
        if (from >= to) continue;
        if (at < from) out.push_back({from - at, SegmentKind::Outside});
        out.push_back({to - from, highlight && region.alt == alt ? SegmentKind::Highlighted
                                                                 : SegmentKind::Inside});
        at = to;
    }
    if (at < end || out.empty()) out.push_back({end > at ? end - at : 0, SegmentKind::Outside});
    return out;
}

}  // namespace penloft::shared::alternatives
