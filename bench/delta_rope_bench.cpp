// The delta rope: composing two large random text deltas over a 100,000-character text, and
// pushing many single-character inserts (windows of one buffer that join, owned characters,
// and characters of alternating styles that never join).
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "vorn/delta/text_delta.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

// Length of both the old text that the first delta edits and the block its inserts are cut from.
constexpr uint32_t kTextLen = 100'000;
constexpr size_t kInserts = 100'000;

// Fills the block with a repeating alphabet, so index 27 holds 'b'. Each letter is one ASCII byte,
// which makes a byte offset in the block a character offset as well.
TextBlockRef text_block(size_t len) {
    auto block = TextBlock::made(len);
    for (size_t i = 0; i < len; ++i)
        block->data()[i] = static_cast<uint8_t>('a' + i % 26);
    return block;
}

// With `bold` false the map still holds an entry, so the result differs from the empty TextMeta{}
// of an unstyled run.
TextMeta style(bool bold) {
    TextMeta meta;
    meta.map.emplace("bold", VornValue::from_bool(bold));
    return meta;
}

// About one edit every 10 characters over a text of `len`: kept runs (some styled), inserts
// of windows of `block`, and deletes.
TextDeltaRope random_delta(std::mt19937_64& rng, const TextBlockRef& block, uint64_t len) {
    std::uniform_int_distribution<uint64_t> kept(1, 18);
    // The latest start is 99,992 and the widest window 6, so a window ends at 99,998 at most,
    // inside the block.
    std::uniform_int_distribution<uint32_t> start(0, kTextLen - 8);
    std::uniform_int_distribution<uint32_t> width(1, 6);
    std::uniform_int_distribution<int> dice(0, 9);
    TextDeltaRope delta;
    // `at` counts units of the old text: keeps and deletes move it on, inserts do not, as they use
    // up none of that text.
    for (uint64_t at = 0; at + 20 < len;) {
        const uint64_t keep = kept(rng);
        delta.push_retain(keep, dice(rng) == 0 ? style(true) : TextMeta{});
        at += keep;
        // Six passes in ten insert, the other four delete.
        if (dice(rng) < 6) {
            const uint32_t from = start(rng);
            delta.push_insert(StringSlice::shared(ArenaTextSlice(block, from, from + width(rng))));
        } else {
            const uint64_t removed = width(rng);
            delta.push_delete(removed);
            at += removed;
        }
    }
    return delta;
}

// Units of the old text that the delta's items keep or remove.
uint64_t old_units_covered(const TextDeltaRope& delta) {
    // An insert covers nothing here; a replace item counts only by what it deletes.
    uint64_t covered = 0;
    for (const TextDeltaItem& item : delta) {
        if (const auto* retain = item.as_retain())
            covered += retain->len;
        else
            covered += item.as_replace()->delete_;
    }
    return covered;
}

void BM_ComposeLargeTextDeltas(benchmark::State& state) {
    std::mt19937_64 rng(42);
    const auto block = text_block(kTextLen);
    const TextDeltaRope first = random_delta(rng, block, kTextLen);
    // Text past the delta's last item stays as it is, so the new length is what the delta yields
    // plus the uncovered tail. Keeping 10, inserting 5 and deleting 3 gives 15 + 100,000 - 13 =
    // 100,002. The second delta must be made for this length, since it edits the first one's
    // result.
    const uint64_t after_first = first.data_len() + kTextLen - old_units_covered(first);
    const TextDeltaRope second = random_delta(rng, block, after_first);
    for (auto _ : state) {
        state.PauseTiming();
        // compose changes the rope in place, so each iteration needs its own copy of `first`, made
        // while the clock is stopped.
        TextDeltaRope composed = first;
        state.ResumeTiming();
        composed.compose(second);
        benchmark::DoNotOptimize(composed.data_len());
    }
    // Items of the two inputs, not of the composed result.
    state.counters["items"] = static_cast<double>(first.size() + second.size());
}
BENCHMARK(BM_ComposeLargeTextDeltas)->Unit(benchmark::kMillisecond);

void BM_PushJoiningCharacters(benchmark::State& state) {
    const auto block = text_block(kInserts);
    for (auto _ : state) {
        TextDeltaRope delta;
        // Each window starts where the last one ended in the same block, which is what lets them
        // join.
        for (uint32_t i = 0; i < kInserts; ++i)
            delta.push_insert(StringSlice::shared(ArenaTextSlice(block, i, i + 1)));
        benchmark::DoNotOptimize(delta.size());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kInserts));
}
BENCHMARK(BM_PushJoiningCharacters)->Unit(benchmark::kMillisecond);

void BM_PushOwnedCharacters(benchmark::State& state) {
    for (auto _ : state) {
        TextDeltaRope delta;
        // Each character arrives in a string of its own, with no common buffer whose window could
        // be widened.
        for (size_t i = 0; i < kInserts; ++i)
            delta.push_insert(StringSlice::owned(std::string(1, static_cast<char>('a' + i % 26))));
        benchmark::DoNotOptimize(delta.size());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kInserts));
}
BENCHMARK(BM_PushOwnedCharacters)->Unit(benchmark::kMillisecond);

void BM_PushCharactersOfAlternatingStyles(benchmark::State& state) {
    const auto block = text_block(kInserts);
    // Both styles are made once, outside the timed loop. Neighbouring windows touch in the block,
    // but their bold values differ, so they must stay separate items.
    const TextMeta styles[] = {style(true), style(false)};
    for (auto _ : state) {
        TextDeltaRope delta;
        for (uint32_t i = 0; i < kInserts; ++i)
            delta.push_insert(StringSlice::shared(ArenaTextSlice(block, i, i + 1)), styles[i % 2]);
        benchmark::DoNotOptimize(delta.size());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kInserts));
}
BENCHMARK(BM_PushCharactersOfAlternatingStyles)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn
