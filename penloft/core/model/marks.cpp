/*
 * Keeps each node's mark ranges in normal form. Whole lists are rebuilt by sorting and merging,
 * while a single added range is merged in place, which relies on the stored list being in normal
 * form already. Nodes left without ranges lose their map entry, and lookups for them share one
 * static empty list.
 */
#include "penloft/core/model/marks.h"

#include <algorithm>
#include <tuple>

namespace penloft::core {

std::string_view style_key(Mark mark) {
    switch (mark) {
        case Mark::Emphasis:
            return "emphasis";
        case Mark::Strong:
            return "strong";
        case Mark::Underline:
            return "underline";
        case Mark::Deleted:
            return "deleted";
    }
    return "emphasis";
}

bool range_order(const MarkRange& a, const MarkRange& b) {
    return std::tie(a.start, a.end, a.mark) < std::tie(b.start, b.end, b.mark);
}

std::vector<MarkRange> merge_mark_ranges(std::vector<MarkRange> ranges) {
    std::erase_if(ranges, [](const MarkRange& r) { return r.start >= r.end; });
    // Grouping by mark first puts ranges that can merge next to each other, so comparing with the
    // last output is enough.
    std::stable_sort(ranges.begin(), ranges.end(), [](const MarkRange& a, const MarkRange& b) {
        return std::tie(a.mark, a.start, a.end) < std::tie(b.mark, b.start, b.end);
    });
    std::vector<MarkRange> out;
    out.reserve(ranges.size());
    for (const MarkRange& range : ranges) {
        // Touching ranges merge too: [0, 3) and [3, 5) become [0, 5). The max below keeps the end
        // at 9 when [2, 4) follows [0, 9).
        if (!out.empty() && out.back().mark == range.mark && range.start <= out.back().end) {
            out.back().end = std::max(out.back().end, range.end);
        } else {
            out.push_back(range);
        }
    }
    std::stable_sort(out.begin(), out.end(), range_order);
    return out;
}

const std::vector<MarkRange>& node_marks(const MarksMap& marks, const Ulid& node) {
    static const std::vector<MarkRange> none;
    const auto it = marks.find(node);
    return it == marks.end() ? none : it->second;
}

void set_node_marks(MarksMap& marks, const Ulid& node, std::vector<MarkRange> ranges) {
    ranges = merge_mark_ranges(std::move(ranges));
    if (ranges.empty()) {
        marks.erase(node);
    } else {
        marks[node] = std::move(ranges);
    }
}

void add_mark_range(MarksMap& marks, const Ulid& node, Mark mark, uint64_t start, uint64_t end) {
    // Must come before marks[node], which would create an empty entry for a node without marks.
    if (start >= end) return;
    auto& list = marks[node];
    // The list is in normal form, so of `mark` only ranges starting within the new one, and at
    // most one starting before it, can meet it: merged in place, without sorting the list again.
    MarkRange merged{start, end, mark};
    // Uses <= so that a range starting exactly at `end`, which only touches the new one, is still
    // met.
    const auto after = std::partition_point(list.begin(), list.end(),
                                            [&](const MarkRange& r) { return r.start <= end; });
    auto first_met = after;
    for (auto it = after; it != list.begin();) {
        --it;
        if (it->mark != mark) continue;
        // Ranges of one mark are disjoint and sorted, so once one ends before `start`, all earlier
        // ones do too. Adding [3, 5) to [0, 3) and [5, 8) of the same mark meets both and gives
        // [0, 8).
        if (it->start < start && it->end < start) break;
        merged.start = std::min(merged.start, it->start);
        merged.end = std::max(merged.end, it->end);
        first_met = it;
        if (it->start < start) break;
    }
    // Ranges of other marks between the met ones stay; the met ones go.
    const auto kept_end = std::remove_if(first_met, after, [&](const MarkRange& r) {
        return r.mark == mark && r.end >= merged.start && r.start <= merged.end;
    });
    const auto at = list.erase(kept_end, after);
    // Searching up to `at` is enough: whatever follows starts after `end`, so it sorts after the
    // merged range.
    list.insert(std::upper_bound(list.begin(), at, merged, range_order), merged);
}

}  // namespace penloft::core
