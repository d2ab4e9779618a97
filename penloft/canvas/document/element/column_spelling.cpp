/*
 * Keeps misspelling ranges in line with two columns of text blocks as the text changes. sync
 * either updates the edited main blocks through follow_edit, or rebuilds both columns from the
 * cache and fills gaps through carry_over. Both paths move old ranges with carried_ranges and mark
 * them stale. check_visible then asks about the listed blocks that still wait, and set records
 * each answer while holding waiting_ to the number of blocks without a fresh one.
 */
#include "penloft/canvas/document/element/column_spelling.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "penloft/core/fatal.h"
#include "penloft/shared/text/utf8.h"

namespace penloft::canvas {

// An empty optional counts as waiting; an answer with no ranges counts as done.
ColumnSpelling::ColumnSpelling(std::vector<std::optional<SharedRanges>> results)
    : results_(std::move(results)) {
    for (const auto& result : results_)
        waiting_ += result ? 0 : 1;
}

void ColumnSpelling::set(size_t block, std::optional<SharedRanges> result, bool stale) {
    if (block >= results_.size()) penloft::fatal("a block's spelling lies past its column");
    // The block leaves the count under its old state and rejoins it under its new one, so a fresh
    // answer over a stale one lowers waiting_ by one.
    waiting_ -= waits(block) ? 1 : 0;
    results_[block] = std::move(result);
    // The flags are allocated at the first stale block; until then is_stale is false for every
    // index.
    if (stale && stale_.empty()) stale_.assign(results_.size(), false);
    if (block < stale_.size()) stale_[block] = stale;
    waiting_ += waits(block) ? 1 : 0;
}

// Whatever lies between the common start and end of both texts is the edit. From "teh cat" to
// "tehs cat" the prefix is 3 bytes and the suffix 4: range 0 to 3 touches the edit and is dropped,
// and 4 to 7 becomes 5 to 8.
SpellRanges carried_ranges(std::string_view old_text, std::string_view new_text,
                           const SpellRanges& ranges) {
    // Without this, a range reaching the end of unchanged text would be dropped below, as its end
    // equals the prefix.
    if (old_text == new_text) return ranges;
    size_t prefix = 0;
    while (prefix < old_text.size() && prefix < new_text.size()) {
        const auto a = shared::char_at(old_text, prefix);
        const auto b = shared::char_at(new_text, prefix);
        if (a.length != b.length || old_text.substr(prefix, a.length) != new_text.substr(prefix, b.length)) break;
        prefix += a.length;
    }
    size_t suffix = 0;
    // Stopping at the prefix keeps repeated letters from counting twice: from "aa" to "aaa" the
    // prefix takes 2 bytes and the suffix stays 0.
    while (suffix < old_text.size() - prefix && suffix < new_text.size() - prefix) {
        const auto a = shared::char_before(old_text, old_text.size() - suffix);
        const auto b = shared::char_before(new_text, new_text.size() - suffix);
        if (a.length != b.length || a.length > old_text.size() - prefix - suffix ||
            b.length > new_text.size() - prefix - suffix ||
            old_text.substr(old_text.size() - suffix - a.length, a.length) !=
                new_text.substr(new_text.size() - suffix - b.length, b.length)) {
            break;
        }
        suffix += a.length;
    }
    const int64_t delta = int64_t(new_text.size()) - int64_t(old_text.size());
    const uint64_t m = old_text.size();
    SpellRanges kept;
    for (const auto& [start, end] : ranges) {
        // Strict on both sides: a word touching the edit may have gained or lost letters, so its
        // old verdict no longer holds.
        if (end < prefix) {
            kept.emplace_back(start, end);
        } else if (start > m - suffix && end <= m) {
            kept.emplace_back(uint64_t(int64_t(start) + delta), uint64_t(int64_t(end) + delta));
        }
    }
    return kept;
}

bool ColumnSpelling::follow_edit(const PreparedColumn& old_column, const PreparedColumn& new_column,
                                 uint64_t generation, const SpellingAnswers& cache) {
    const size_t n = new_column.size();
    if (old_column.size() != n || results_.size() != n) return false;
    const auto& old_blocks = old_column.shown->blocks;
    const auto& new_blocks = new_column.shown->blocks;
    if (old_blocks.size() != n || new_blocks.size() != n) return false;
    // The text names the blocks its edit changed, so that a keystroke reads those alone.
    size_t begin = 0;
    size_t end = n;
    if (const auto changed = new_column.shown->edited.changed_since(*old_column.shown)) {
        begin = std::min(changed->first, n);
        end = std::min(changed->second, n);
    }
    // Collected before anything is set, so that a mismatched id further on can still return false
    // with the results untouched.
    std::vector<size_t> edited;
    for (size_t i = begin; i < end; ++i) {
        const std::string_view was = old_column.texts[i].view();
        const std::string_view is = new_column.texts[i].view();
        if (was.data() == is.data() && was.size() == is.size()) continue;
        if (old_blocks[i].id != new_blocks[i].id) return false;
        edited.push_back(i);
    }
    for (const size_t i : edited) {
        const std::string_view text = new_column.texts[i].view();
        std::optional<SharedRanges> answer = cache.lookup(text, generation);
        // Ranges carried once can be carried again by the next keystroke. With neither an answer
        // nor old ranges the block is left empty, which also counts as waiting.
        const bool carried = !answer && results_[i];
        if (carried) {
            answer = std::make_shared<const SpellRanges>(
                carried_ranges(old_column.texts[i].view(), text, **results_[i]));
        }
        set(i, std::move(answer), carried);
    }
    return true;
}

void ColumnSpelling::carry_over(std::span<const std::optional<SharedRanges>> old_results,
                                const PreparedColumn& old_column, const PreparedColumn& new_column) {
    const auto& old_blocks = old_column.shown->blocks;
    const auto& new_blocks = new_column.shown->blocks;
    std::optional<std::unordered_map<core::Ulid, size_t, core::UlidHash>> by_id;
    for (size_t i = 0; i < results_.size() && i < new_blocks.size(); ++i) {
        if (results_[i]) continue;
        const core::Ulid& id = new_blocks[i].id;
        std::optional<size_t> old;
        if (i < old_blocks.size() && old_blocks[i].id == id) {
            old = i;
        } else {
            // Built at the first block that is not where it was, so columns whose blocks kept
            // their places never pay for it. After an insertion at the front, new block 6 is found
            // as old block 5.
            if (!by_id) {
                by_id.emplace();
                for (size_t j = 0; j < old_blocks.size(); ++j)
                    (*by_id)[old_blocks[j].id] = j;
            }
            if (auto found = by_id->find(id); found != by_id->end()) old = found->second;
        }
        if (!old || *old >= old_results.size() || !old_results[*old]) continue;
        set(i, std::make_shared<const SpellRanges>(carried_ranges(
                   old_column.texts[*old].view(), new_column.texts[i].view(), **old_results[*old])),
            true);
    }
}

uint64_t ColumnSpelling::check_visible(const PreparedColumn& column, std::span<const size_t> indices,
                                       SpellingAnswers& cache, const WordChecker& checker,
                                       bool background) {
    std::vector<size_t> due;
    std::vector<shared::SharedText> texts;
    for (size_t i : indices) {
        if (i >= results_.size() || i >= column.size()) {
            penloft::fatal("a block to check lies past its column");
        }
        if (waits(i)) {
            due.push_back(i);
            texts.push_back(column.texts[i]);
        }
    }
    if (due.empty()) return 0;
    const auto answers = cache.answers(texts, checker, background);
    for (size_t k = 0; k < due.size() && k < answers.size(); ++k) {
        // Without an answer the block keeps its carried marks and goes on waiting, so a later call
        // asks again.
        if (answers[k]) set(due[k], answers[k], false);
    }
    return due.size();
}

// main_column must not be null; a null second_column leaves the second results empty.
void SpellingState::sync(const std::shared_ptr<const PreparedColumn>& main_column,
                         const std::shared_ptr<const PreparedColumn>& second_column,
                         uint64_t new_generation, SpellingAnswers& cache) {
    if (main_from == main_column && generation == new_generation && second_from == second_column) {
        return;
    }
    // Letting go of the answers of texts gone reads every block: once per as many edits.
    if (main_from && generation == new_generation && second_from == second_column &&
        followed < main_column->size() &&
        main.follow_edit(*main_from, *main_column, new_generation, cache)) {
        main_from = main_column;
        // With 3 blocks, at most three syncs in a row follow edits before one rebuilds.
        ++followed;
        return;
    }
    followed = 0;
    const size_t n = main_column->size();
    std::vector<std::optional<SharedRanges>> answers;
    {
        // Both columns go into one retain call, since the cache forgets texts not listed, and main
        // comes first because the split at n relies on it.
        std::vector<shared::SharedText> texts(main_column->texts.begin(), main_column->texts.end());
        if (second_column) texts.insert(texts.end(), second_column->texts.begin(), second_column->texts.end());
        answers = cache.retain(texts, new_generation);
        answers.resize(texts.size());
    }
    // The main column keeps the answers as they came, copied only to give back a second
    // column's room: a long column has hundreds of thousands, alive beside those they replace.
    ColumnSpelling new_second({answers.begin() + long(n), answers.end()});
    answers.resize(n);
    answers.shrink_to_fit();
    ColumnSpelling new_main(std::move(answers));
    // Must run before the assignments below, which replace the old results and columns read here.
    // After a new generation, unchanged text without a cached answer keeps its marks as stale.
    if (main_from) new_main.carry_over(main.results(), *main_from, *main_column);
    if (second_from && second_column) new_second.carry_over(second.results(), *second_from, *second_column);
    main = std::move(new_main);
    second = std::move(new_second);
    main_from = main_column;
    second_from = second_column;
    generation = new_generation;
}

}  // namespace penloft::canvas
