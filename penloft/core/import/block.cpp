/*
 * Brings marks to one canonical form by sorting twice. The first order puts ranges that could
 * merge side by side, which the merge needs as it looks only at the last kept range; the second
 * gives the promised order.
 */
#include "penloft/core/import/block.h"

#include <algorithm>
#include <tuple>

namespace penloft::core::import {

void normalize_marks(std::vector<BlockMark>& marks) {
    std::erase_if(marks, [](const BlockMark& m) { return m.start >= m.end; });
    std::ranges::stable_sort(marks, [](const BlockMark& a, const BlockMark& b) {
        return std::tie(a.line, a.mark, a.start) < std::tie(b.line, b.mark, b.start);
    });
    std::vector<BlockMark> kept;
    kept.reserve(marks.size());
    for (const BlockMark& mark : marks) {
        BlockMark* last = kept.empty() ? nullptr : &kept.back();
        if (last && last->line == mark.line && last->mark == mark.mark && mark.start <= last->end) {
            // The larger end wins because a range may lie inside the previous one: 0 to 5 and 1 to
            // 2 stay 0 to 5, while 0 to 3 and 3 to 5 become 0 to 5.
            last->end = std::max(last->end, mark.end);
        } else {
            kept.push_back(mark);
        }
    }
    std::ranges::stable_sort(kept, [](const BlockMark& a, const BlockMark& b) {
        return std::tie(a.line, a.start, a.end, a.mark) < std::tie(b.line, b.start, b.end, b.mark);
    });
    marks = std::move(kept);
}

}  // namespace penloft::core::import
