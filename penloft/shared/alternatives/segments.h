// The pieces of a block's text outside, inside and inside the highlighted choice point, as the
// document element lays them out. Pure function; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "penloft/core/model/ulid.h"
#include "penloft/shared/text/document_text.h"

namespace penloft::shared::alternatives {

enum class SegmentKind : uint8_t { Outside = 0, Inside = 1, Highlighted = 2 };

struct Segment {
    // In bytes.
    uint64_t length = 0;
    SegmentKind kind = SegmentKind::Outside;
    bool operator==(const Segment&) const = default;
};

// [start, end) cut at the edges of `regions` (in text order); a region of `alt` is Highlighted
// when `highlight` is set. Never empty: an empty range is one Outside segment of length 0.
std::vector<Segment> segments(uint64_t start, uint64_t end,
                              std::span<const AlternativeRegion> regions, bool highlight,
                              const core::Ulid& alt);

}  // namespace penloft::shared::alternatives
