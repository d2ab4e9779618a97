#include "penloft/canvas/document/spelling_due.h"

#include "penloft/core/fatal.h"

namespace penloft::canvas::document {
namespace {

bool lacks_answer(const ColumnSpelling& spelling, size_t block) {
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

bool sweep_due(const ColumnSpelling& spelling, const PreparedColumn& texts, const SpellingCache& cache,
               uint64_t generation) {
    for (size_t block = 0; block < texts.size(); ++block) {
        if (!lacks_answer(spelling, block)) continue;
        if (!cache.is_waiting(text_key(text_of_block(texts, block).view(), generation))) return true;
    }
    return false;
}

}  // namespace penloft::canvas::document
