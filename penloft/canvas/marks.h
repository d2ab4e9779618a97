// Inline marks as the layout sees them: sets of marks as bits, and the sweep that cuts ranges of
// text into segments of equal marks. Plain values; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "penloft/shared/text/document_text.h"

namespace penloft::canvas::marks {

// Bit `kind` per mark present: emphasis 0x01, strong 0x02, underline 0x04, deleted 0x08.
using MarkBits = uint8_t;
inline constexpr MarkBits kEmphasis = 0x01;
inline constexpr MarkBits kStrong = 0x02;
inline constexpr MarkBits kUnderline = 0x04;
inline constexpr MarkBits kDeleted = 0x08;

MarkBits bit_of(core::Mark mark);

struct Segment {
    uint64_t len = 0;
    MarkBits marks = 0;
    bool operator==(const Segment&) const = default;
};

// The sweep over spans sorted by start; successive calls take ascending ranges. The spans must
// outlive the cursor.
class MarkCursor {
public:
    explicit MarkCursor(std::span<const shared::MarkSpan> spans) : spans_(spans) {}

    // [start, end) cut where marks change; empty when no mark touches the range.
    std::vector<Segment> segments(uint64_t start, uint64_t end);

private:
    std::vector<const shared::MarkSpan*> open_;
    std::span<const shared::MarkSpan> spans_;
    size_t next_ = 0;
};

}  // namespace penloft::canvas::marks
