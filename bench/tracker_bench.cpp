// The sequence tracker: one peer typing a long text, one peer editing all over it, and the
// change between two concurrently edited versions read off by checking out back and forth.
#include <cstdint>
#include <random>

#include <benchmark/benchmark.h>

#include "vorn/encoding/version_ops.h"
#include "vorn/state/richtext/tracker/tracker.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

constexpr uint32_t kOps = 20'000;

// Atoms the current version shows besides the untouched placeholder at the end.
uint32_t shown(const Tracker& tracker) {
    return static_cast<uint32_t>(tracker.rope().len()) - Tracker::kPlaceholderLen;
}

void BM_TrackerTyping(benchmark::State& state) {
    for (auto _ : state) {
        Tracker tracker;
        for (uint32_t i = 0; i < kOps; ++i)
            tracker.insert({1, i, static_cast<Counter>(i)}, i, RichtextChunk::text(i, i + 1));
        benchmark::DoNotOptimize(tracker.rope().len());
    }
    state.SetItemsProcessed(state.iterations() * kOps);
}
BENCHMARK(BM_TrackerTyping)->Unit(benchmark::kMillisecond);

// Applies `count` random ops of `peer` at the tracker's current version: inserts of one to four
// atoms and deletes of one to three.
void edit(Tracker& tracker, std::mt19937& rng, PeerID peer, uint32_t count, uint32_t& text) {
    for (uint32_t i = 0; i < count; ++i) {
        const Counter counter = tracker.current_vv().get_or_zero(peer);
        const auto lamport = static_cast<Lamport>(counter);
        const uint32_t len = shown(tracker);
        if (len < 3 || rng() % 5 != 0) {
            const uint32_t n = 1 + rng() % 4;
            tracker.insert({peer, lamport, counter}, rng() % (len + 1),
                           RichtextChunk::text(text, text + n));
            text += n;
        } else {
            const uint32_t n = 1 + rng() % 3;
            const uint32_t pos = rng() % (len - n + 1);
            // Every atom here has an identity of its own, so the target names nothing.
            tracker.delete_({peer, counter}, {peer, 0}, pos, n, rng() % 2 == 0);
        }
    }
}

void BM_TrackerScatteredEdits(benchmark::State& state) {
    for (auto _ : state) {
        std::mt19937 rng(7);
        uint32_t text = 0;
        Tracker tracker;
        edit(tracker, rng, 1, kOps, text);
        benchmark::DoNotOptimize(tracker.rope().len());
    }
    state.SetItemsProcessed(state.iterations() * kOps);
}
BENCHMARK(BM_TrackerScatteredEdits)->Unit(benchmark::kMillisecond);

// A typed base, then two peers editing it concurrently; each iteration reads off the change
// from one peer's version to the other's.
void BM_TrackerCheckoutBackAndForth(benchmark::State& state) {
    const auto per_peer = static_cast<uint32_t>(state.range(0));
    std::mt19937 rng(11);
    uint32_t text = 0;
    Tracker tracker;
    for (uint32_t i = 0; i < 2000; ++i)
        tracker.insert({1, i, static_cast<Counter>(i)}, i, RichtextChunk::text(i, i + 1));
    text = 2000;
    const VersionVector base = tracker.current_vv();
    edit(tracker, rng, 2, per_peer, text);
    const VersionVector a = tracker.current_vv();
    tracker.checkout(base, false);
    edit(tracker, rng, 3, per_peer, text);
    const VersionVector b = tracker.current_vv();

    int64_t items = 0;
    for (auto _ : state) {
        tracker.checkout(a, false);
        tracker.checkout(b, true);
        CrdtRopeDiffIter iter = tracker.get_diff();
        while (std::optional<CrdtRopeDelta> item = iter.next()) {
            benchmark::DoNotOptimize(*item);
            ++items;
        }
    }
    state.counters["delta_items"] =
        benchmark::Counter(static_cast<double>(items), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TrackerCheckoutBackAndForth)->Arg(100)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorn
