// Inline marks and mark ranges. Every list of mark ranges a Document holds is in one normal
// form: no empty range; ranges of one mark neither overlap nor touch; sorted by start, end,
// mark. Plain values.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "penloft/core/model/ulid.h"

namespace penloft::core {

// Loops over marks run in this order.
enum class Mark : uint8_t { Emphasis = 0, Strong = 1, Underline = 2, Deleted = 3 };

inline constexpr std::array<Mark, 4> all_marks = {Mark::Emphasis, Mark::Strong, Mark::Underline,
                                                  Mark::Deleted};

// The text style key that carries the mark: "emphasis", "strong", "underline", "deleted".
std::string_view style_key(Mark mark);

struct MarkRange {
    uint64_t start = 0;
    // Exclusive.
    uint64_t end = 0;
    Mark mark = Mark::Emphasis;

    bool operator==(const MarkRange&) const = default;
};

// By (start, end, mark).
bool range_order(const MarkRange& a, const MarkRange& b);

// From a text node's ULID to its ranges in normal form; a node without marks has no entry.
using MarksMap = std::map<Ulid, std::vector<MarkRange>>;

// The list in normal form.
std::vector<MarkRange> merge_mark_ranges(std::vector<MarkRange> ranges);
// The node's ranges, or an empty list.
const std::vector<MarkRange>& node_marks(const MarksMap& marks, const Ulid& node);
// Stores the node's ranges in normal form; an empty result removes the entry.
void set_node_marks(MarksMap& marks, const Ulid& node, std::vector<MarkRange> ranges);
// Adds one range to the node's list; an empty range is ignored.
void add_mark_range(MarksMap& marks, const Ulid& node, Mark mark, uint64_t start, uint64_t end);

}  // namespace penloft::core
