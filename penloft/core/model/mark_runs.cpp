/*
 * Turns mark ranges into what a writer can emit. One path cuts each node's ranges to the entries
 * that show it, shifts them to projection offsets and merges them. The other cuts a text at every
 * range boundary and walks the pieces with a stack of open marks, so that closes come out in the
 * reverse order of opens even where ranges cross.
 */
#include "penloft/core/model/mark_runs.h"

#include <algorithm>

namespace penloft::core {
namespace {

// How far a mark goes on from `at` over ranges that overlap or touch one another.
uint64_t reach(Mark mark, uint64_t at, std::span<const MarkRange> ranges) {
    bool moved = true;
    // The ranges may come in any order, so passes repeat until one adds nothing: from 0, with [3,
    // 6) listed before [0, 3), the first pass gets to 3 and the second to 6. Each step raises
    // `at`, so the loop ends.
    while (moved) {
        moved = false;
        for (const MarkRange& range : ranges) {
            if (range.mark == mark && range.start <= at && range.end > at) {
                at = range.end;
                moved = true;
            }
        }
    }
    return at;
}

}  // namespace

int opening_rank(Mark mark) {
    switch (mark) {
        case Mark::Deleted:
            return 0;
        case Mark::Strong:
            return 1;
        case Mark::Emphasis:
            return 2;
        case Mark::Underline:
            return 3;
    }
    return 3;
}

std::vector<MarkRange> projected_mark_ranges(std::span<const TextEntry> entries,
                                             const MarksMap& marks) {
    if (marks.empty()) return {};
    std::vector<MarkRange> projected;
    for (const TextEntry& entry : entries) {
        for (const MarkRange& range : node_marks(marks, entry.node)) {
            // With local [2, 6) shown from global 10, a range [4, 9) is cut to [4, 6) and lands at
            // [12, 14).
            const uint64_t lo = std::max(range.start, entry.local.start);
            const uint64_t hi = std::min(range.end, entry.local.end);
            if (lo >= hi) continue;
            projected.push_back({entry.global.start + lo - entry.local.start,
                                 entry.global.start + hi - entry.local.start, range.mark});
        }
    }
    return merge_mark_ranges(std::move(projected));
}

std::vector<RunEvent> styled_runs(uint64_t length, std::span<const MarkRange> ranges) {
    // For length 0 every bound clamps to 0 and one is left after removing duplicates, so no piece
    // and no event is made.
    std::vector<uint64_t> bounds = {0, length};
    for (const MarkRange& range : ranges) {
        bounds.push_back(std::min(range.start, length));
        bounds.push_back(std::min(range.end, length));
    }
    std::ranges::sort(bounds);
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());

    std::vector<RunEvent> events;
    std::vector<Mark> stack;
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        const uint64_t a = bounds[i];
        const uint64_t b = bounds[i + 1];
        std::vector<Mark> active;
        for (const Mark mark : all_marks) {
            if (std::ranges::any_of(ranges, [&](const MarkRange& r) {
                    // No range starts or ends inside a piece, so one that holds for part of it
                    // holds for all of it.
                    return r.mark == mark && r.start <= a && r.end >= b;
                })) {
                active.push_back(mark);
            }
        }
        const auto is_active = [&](Mark mark) {
            return std::ranges::find(active, mark) != active.end();
        };
        // Everything above the first ended mark must close with it to keep the nesting. With
        // strong [0, 5) and emphasis [3, 8), at 5 both close, emphasis first, and emphasis opens
        // again for [5, 8).
        const auto kept =
            static_cast<size_t>(std::ranges::find_if_not(stack, is_active) - stack.begin());
        while (stack.size() > kept) {
            events.push_back(RunClose{stack.back()});
            stack.pop_back();
        }
        std::vector<Mark> to_open;
        for (const Mark mark : active) {
            if (std::ranges::find(stack, mark) == stack.end()) to_open.push_back(mark);
        }
        // The mark that runs furthest goes lowest on the stack, so later ends force fewer closings
        // and reopenings.
        std::ranges::sort(to_open, [&](Mark x, Mark y) {
            const uint64_t reach_x = reach(x, a, ranges);
            const uint64_t reach_y = reach(y, a, ranges);
            if (reach_x != reach_y) return reach_x > reach_y;
            return opening_rank(x) < opening_rank(y);
        });
        for (const Mark mark : to_open) {
            stack.push_back(mark);
            events.push_back(RunOpen{mark});
        }
        events.push_back(RunText{a, b});
    }
    while (!stack.empty()) {
        events.push_back(RunClose{stack.back()});
        stack.pop_back();
    }
    return events;
}

}  // namespace penloft::core
