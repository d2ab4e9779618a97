/*
 * Chooses which blocks of a column go to the word checker next, without calling the checker. A
 * sweep step first collects a batch with `due`, sends it, and then asks `still_due` whether
 * another step is needed. That second call also moves the cursor, so the next batch starts at the
 * first block still open. Both rest on the same test for a missing or stale answer.
 */
#include "penloft/canvas/document/spelling_due.h"

#include <algorithm>

#include "penloft/core/fatal.h"

namespace penloft::canvas::document {
namespace {

bool lacks_answer(const ColumnSpelling& spelling, size_t block) {
    // Results can be shorter than the column; a block past their end counts as unanswered.
    return block >= spelling.results().size() || !spelling.results()[block] || spelling.is_stale(block);
}

const shared::SharedText& text_of_block(const PreparedColumn& texts, size_t block) {
    if (block >= texts.size()) penloft::fatal("a block due for spelling lies past its column");
    return texts.texts[block];
}

}  // namespace

DueBlocks::DueBlocks(const ColumnSpelling& spelling, const PreparedColumn& texts,
                     const SpellingCache& cache, uint64_t generation, size_t begin, size_t end,
                     size_t budget)
    : spelling_(spelling),
      texts_(texts),
      cache_(cache),
      generation_(generation),
      begin_(begin),
      next_(begin),
      end_(end),
      budget_(budget) {}

std::optional<size_t> DueBlocks::next() {
    if (budget_ == 0) return std::nullopt;
    --budget_;
    while (next_ < end_) {
        const size_t block = next_++;
        if (!lacks_answer(spelling_, block)) continue;
        if (!cache_.is_queued(text_key(text_of_block(texts_, block).view(), generation_))) return block;
    }
    return std::nullopt;
}

std::vector<size_t> SweepCursor::due(const ColumnSpelling& spelling, const PreparedColumn& texts,
                                     const SpellingCache& cache, uint64_t generation, size_t budget) {
    // The column may have shrunk since the last step: a cursor at 40 in 30 blocks becomes 30, and
    // the second pass reads them all.
    const size_t from = std::min(from_, texts.size());
    std::vector<size_t> found;
    DueBlocks onward(spelling, texts, cache, generation, from, texts.size(), budget);
    while (auto block = onward.next())
        found.push_back(*block);
    looked_at_ += onward.looked_at();
    // With a budget of 24 and 5 found, 19 are left for the blocks before the cursor.
    DueBlocks behind(spelling, texts, cache, generation, 0, from, budget - std::min(budget, found.size()));
    while (auto block = behind.next())
        found.push_back(*block);
    looked_at_ += behind.looked_at();
    return found;
}

bool SweepCursor::still_due(const ColumnSpelling& spelling, const PreparedColumn& texts,
                            const SpellingCache& cache, uint64_t generation) {
    const size_t size = texts.size();
    const size_t from = std::min(from_, size);
    for (size_t read = 0; read < size; ++read) {
        // From 3 in a column of 5 the order is 3, 4, 0, 1, 2.
        const size_t block = (from + read) % size;
        ++looked_at_;
        if (!lacks_answer(spelling, block)) continue;
        if (cache.is_waiting(text_key(text_of_block(texts, block).view(), generation))) continue;
        from_ = block;
        return true;
    }
    from_ = 0;
    return false;
}

}  // namespace penloft::canvas::document
