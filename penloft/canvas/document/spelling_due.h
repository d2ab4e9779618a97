// Which blocks of one column the spelling sweep checks next: those with no answer yet or only a
// carried-over one, leaving out texts already queued for the checker. Main thread; the caller
// holds the layout and the cache for as long as it uses them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "penloft/canvas/document/element/column_spelling.h"
#include "penloft/canvas/spelling/spelling_cache.h"

namespace penloft::canvas::document {

// Most blocks one sweep step sends to the checker, both columns together.
inline constexpr size_t kSweepBudget = 24;

class DueBlocks {
public:
    // Blocks [begin, end) of the column, `budget` of them at most.
    DueBlocks(const ColumnSpelling& spelling, const PreparedColumn& texts, const SpellingCache& cache,
              uint64_t generation, size_t begin, size_t end, size_t budget);

    // The next due block; each call spends one of the budget, whether or not it finds one.
    std::optional<size_t> next();
    // Blocks read so far.
    size_t looked_at() const { return next_ - begin_; }

private:
    const ColumnSpelling& spelling_;
    const PreparedColumn& texts_;
    const SpellingCache& cache_;
    uint64_t generation_;
    size_t begin_;
    size_t next_;
    size_t end_;
    size_t budget_;
};

// Where one column's sweep goes on. Each step starts at the block the last one found still due,
// so that a sweep over the whole column reads each block a bounded number of times; before
// giving up it wraps round to block 0, so a block that fell due behind it is not missed.
class SweepCursor {
public:
    // Up to `budget` due blocks (as DueBlocks finds them), from the cursor on, then from block 0.
    std::vector<size_t> due(const ColumnSpelling& spelling, const PreparedColumn& texts, const SpellingCache& cache,
                            uint64_t generation, size_t budget);
    // Whether some block has no answer, or a carried-over one, and its text does not wait for
    // the checker at `generation`; the cursor moves to the first such block.
    bool still_due(const ColumnSpelling& spelling, const PreparedColumn& texts, const SpellingCache& cache,
                   uint64_t generation);
    // Blocks read by both calls since the cursor was made.
    uint64_t looked_at() const { return looked_at_; }

private:
    size_t from_ = 0;
    uint64_t looked_at_ = 0;
};

}  // namespace penloft::canvas::document
