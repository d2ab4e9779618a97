// A run of positions [start, end) in the shared value arena. A start of kUnknownStart names no
// positions and carries only a length. Plain value.
#pragma once

#include <cstdint>

#include "vorn/common/debug.h"

namespace vorn {

struct SliceRange {
    static constexpr uint32_t kUnknownStart = 0x7FFFFFFF;

    uint32_t start = 0;
    uint32_t end = 0;

    // 0 for a reversed range.
    uint32_t length() const { return end > start ? end - start : 0; }
    bool operator==(const SliceRange&) const = default;
};

// SliceRange(3..7)
inline void debug_fmt(DebugOut& out, const SliceRange& range) {
    DebugTuple(out, "SliceRange")
        .entry(out.render(range.start) + ".." + out.render(range.end))
        .finish();
}

}  // namespace vorn
