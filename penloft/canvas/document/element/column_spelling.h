// The misspelled words of each block of the main and second columns, kept between frames so that
// marks survive unchanged text and are carried over edited text until the checker answers again.
// Main thread; the caller holds the layout and the answer cache for each call.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "penloft/canvas/prepared_column.h"
#include "penloft/canvas/spelling/text_key.h"
#include "penloft/canvas/spelling/word_checker.h"

namespace penloft::canvas {

// The view's cache of the checker's answers, by text and generation.
class SpellingAnswers {
public:
    virtual ~SpellingAnswers() = default;
    // The cached answer per text at `generation`; afterwards only these texts stay cached.
    virtual std::vector<std::optional<SharedRanges>> retain(std::span<const shared::SharedText> texts,
                                                            uint64_t generation) = 0;
    // The cached answer to `text` at `generation`, every answer staying cached.
    virtual std::optional<SharedRanges> lookup(std::string_view text, uint64_t generation) const = 0;
    // A cached or immediate answer per text, else none and the text is queued for the sweep.
    virtual std::vector<std::optional<SharedRanges>> answers(std::span<const shared::SharedText> texts,
                                                             const WordChecker& checker,
                                                             bool background) = 0;
    // The texts waiting for the checker, leaving none.
    virtual AnswerQueue take_queue() = 0;
};

class ColumnSpelling {
public:
    ColumnSpelling() = default;
    // Blocks with these answers, none stale.
    explicit ColumnSpelling(std::vector<std::optional<SharedRanges>> results);

    const std::vector<std::optional<SharedRanges>>& results() const { return results_; }
    bool is_stale(size_t block) const { return block < stale_.size() && stale_[block]; }
    // Whether any block has no answer yet or is stale: a count kept by every change, so that a
    // frame asks without reading the blocks.
    bool needs_checking() const { return waiting_ > 0; }
    size_t waiting() const { return waiting_; }
    // Block `block`'s answer, stale when carried over until the checker answers again.
    void set(size_t block, std::optional<SharedRanges> result, bool stale);

    // In line with `new_column`, which shares the buffers of `old_column`'s blocks an edit left
    // alone: only the other blocks are looked up, their marks carried over until answered. False,
    // with nothing changed, unless both columns have the blocks these results are of, one for one.
    bool follow_edit(const PreparedColumn& old_column, const PreparedColumn& new_column,
                     uint64_t generation, const SpellingAnswers& cache);
    // Carries the old ranges of blocks still without a result over to their edited text.
    void carry_over(std::span<const std::optional<SharedRanges>> old_results,
                    const PreparedColumn& old_column, const PreparedColumn& new_column);
    // Asks for answers for the listed blocks that have none or are stale; answers how many it
    // asked for.
    uint64_t check_visible(const PreparedColumn& column, std::span<const size_t> indices,
                           SpellingAnswers& cache, const WordChecker& checker, bool background);

private:
    bool waits(size_t block) const { return !results_[block] || is_stale(block); }

    std::vector<std::optional<SharedRanges>> results_;
    // Blocks whose ranges were carried over and must be checked again; empty until then.
    std::vector<bool> stale_;
    size_t waiting_ = 0;
};

struct SpellingState {
    ColumnSpelling main;
    ColumnSpelling second;
    std::shared_ptr<const PreparedColumn> main_from;
    std::shared_ptr<const PreparedColumn> second_from;
    uint64_t generation = 0;
    // Syncs since the cache last let go of answers no block uses.
    size_t followed = 0;

    // In line with the columns as last prepared and the checker's generation.
    void sync(const std::shared_ptr<const PreparedColumn>& main_column,
              const std::shared_ptr<const PreparedColumn>& second_column, uint64_t generation,
              SpellingAnswers& cache);
};

// `ranges` of `old_text` that an edit into `new_text` left alone, moved with the text after it.
SpellRanges carried_ranges(std::string_view old_text, std::string_view new_text,
                           const SpellRanges& ranges);

}  // namespace penloft::canvas
