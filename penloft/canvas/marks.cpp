/*
 * Sweeps mark spans alongside ascending text ranges, carrying the spans still open from one call
 * to the next so that each span is read from the list once.
 */
#include "penloft/canvas/marks.h"

#include <algorithm>

namespace penloft::canvas::marks {

MarkBits bit_of(core::Mark mark) {
    return static_cast<MarkBits>(1u << static_cast<unsigned>(mark));
}

std::vector<Segment> MarkCursor::segments(uint64_t start, uint64_t end) {
    // Ends are exclusive, so a span ending at `start` is finished. Dropping it is final, which is
    // why ranges must ascend.
    std::erase_if(open_, [&](const shared::MarkSpan* span) { return span->end <= start; });
    while (next_ < spans_.size() && spans_[next_].start < end) {
        if (spans_[next_].end > start) open_.push_back(&spans_[next_]);
        ++next_;
    }
    if (open_.empty()) return {};

    // With strong over 2..6 and emphasis over 4..8, the range 0..10 is cut at 2, 4, 6 and 8,
    // giving five segments of length 2 with bits 0, 2, 3, 1, 0.
    std::vector<uint64_t> bounds{start, end};
    for (const auto* span : open_) {
        bounds.push_back(std::clamp(span->start, start, end));
        bounds.push_back(std::clamp(span->end, start, end));
    }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());

    std::vector<Segment> result;
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        const uint64_t a = bounds[i];
        const uint64_t b = bounds[i + 1];
        MarkBits bits = 0;
        for (const auto* span : open_) {
            if (span->start <= a && span->end >= b) bits |= bit_of(span->mark);
        }
        // Spans of the same mark that touch or overlap leave cuts where nothing changes; merging
        // removes them.
        if (!result.empty() && result.back().marks == bits) {
            result.back().len += b - a;
        } else {
            result.push_back({b - a, bits});
        }
    }
    return result;
}

}  // namespace penloft::canvas::marks
