// Which blocks of one column the spelling sweep checks next: those with no answer yet or only a
// carried-over one, leaving out texts already queued for the checker. Main thread; the caller
// holds the layout and the cache for as long as it uses them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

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

private:
    const ColumnSpelling& spelling_;
    const PreparedColumn& texts_;
    const SpellingCache& cache_;
    uint64_t generation_;
    size_t next_;
    size_t end_;
    size_t budget_;
};

// Whether some block of the column has no answer, or a carried-over one, and its text does not
// wait for the checker at `generation`.
bool sweep_due(const ColumnSpelling& spelling, const PreparedColumn& texts, const SpellingCache& cache,
               uint64_t generation);

}  // namespace penloft::canvas::document
