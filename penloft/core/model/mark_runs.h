// Marks in the shapes writers need: over a stretch of projection entries in projection
// offsets, and for one text as properly nested open, close and text steps. Pure functions.
#pragma once

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "penloft/core/model/marks.h"
#include "penloft/core/model/projection.h"

namespace penloft::core {

// Among marks that run equally far, the lower opens first: deleted, strong, emphasis,
// underline.
int opening_rank(Mark mark);

// The marks of the entries' nodes over the entries' local ranges, in projection offsets and in
// normal form: a mark that goes on across adjacent entries is one range.
std::vector<MarkRange> projected_mark_ranges(std::span<const TextEntry> entries,
                                             const MarksMap& marks);

struct RunOpen {
    Mark mark = Mark::Emphasis;
    bool operator==(const RunOpen&) const = default;
};
struct RunClose {
    Mark mark = Mark::Emphasis;
    bool operator==(const RunClose&) const = default;
};
// Chars [start, end) of the text, carrying exactly the marks open there.
struct RunText {
    uint64_t start = 0;
    uint64_t end = 0;
    bool operator==(const RunText&) const = default;
};
using RunEvent = std::variant<RunOpen, RunClose, RunText>;

// The steps of a text of `length` chars with those ranges: a mark that lasts longer opens
// outside a shorter one, and a mark ending inside another closes and reopens those opened after
// it. Empty for an empty text.
std::vector<RunEvent> styled_runs(uint64_t length, std::span<const MarkRange> ranges);

}  // namespace penloft::core
