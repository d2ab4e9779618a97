// A tree state with one large family: local creates at random indexes under one parent, moves
// within it, the first move in a family made in one run, the index of every child, and the
// state bytes written and read back.
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "vorn/state/tree/tree_state_codec.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

constexpr PeerID kPeer = 7;
const ContainerIdx kIdx = ContainerIdx::from_type_and_slot(ContainerType::Tree, 0);

// A key for a child at `index` of the top level, as a tree handler makes one.
FractionalIndex key_at(TreeState& state, size_t index, TreeID target) {
    ChildPositions keys = state.generate_child_positions(TreeParent::root(), index, target);
    if (auto* key = std::get_if<FractionalIndex>(&keys)) return *key;
    return std::get<1>(keys).front().second;
}

// `n` top-level nodes created at random indexes by local ops.
TreeState family(size_t n, std::mt19937_64& rng) {
    TreeState state(kIdx, kPeer);
    for (Counter i = 0; i < static_cast<Counter>(n); ++i) {
        const TreeID target{kPeer, i};
        const size_t index = rng() % (static_cast<size_t>(i) + 1);
        const TreeOp op{TreeOp::Kind::Create, target, std::nullopt, key_at(state, index, target)};
        if (!state.apply_local_op(op, {kPeer, static_cast<Lamport>(i), i})) std::abort();
    }
    return state;
}

void BM_TreeCreatesUnderOneParent(benchmark::State& bench) {
    const auto n = static_cast<size_t>(bench.range(0));
    for (auto _ : bench) {
        std::mt19937_64 rng(1);
        benchmark::DoNotOptimize(family(n, rng));
    }
    bench.SetItemsProcessed(bench.iterations() * bench.range(0));
}
BENCHMARK(BM_TreeCreatesUnderOneParent)->Arg(16)->Arg(1'000)->Arg(20'000);

void BM_TreeMovesWithinOneParent(benchmark::State& bench) {
    const auto n = static_cast<size_t>(bench.range(0));
    std::mt19937_64 rng(2);
    TreeState state = family(n, rng);
    Counter counter = static_cast<Counter>(n);
    for (auto _ : bench) {
        const TreeID target{kPeer, static_cast<Counter>(rng() % n)};
        const TreeOp op{TreeOp::Kind::Move, target, std::nullopt, key_at(state, rng() % n, target)};
        if (!state.apply_local_op(op, {kPeer, static_cast<Lamport>(counter), counter}))
            std::abort();
        ++counter;
    }
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_TreeMovesWithinOneParent)->Arg(16)->Arg(20'000);

// A family of `n` made in one run, as opening a document makes it (one transaction: counters
// and lamports rising together), then one child moved to the end, its key made as a handler
// makes it: the first change lays the family out as a B-tree.
void BM_TreeFirstMoveInAFamilyMadeInOneRun(benchmark::State& bench) {
    const auto n = static_cast<size_t>(bench.range(0));
    const auto keys = FractionalIndex::generate_n_evenly(std::nullopt, std::nullopt, n);
    if (!keys) std::abort();
    std::vector<NewTreeChild> run;
    for (Counter i = 0; i < static_cast<Counter>(n); ++i)
        run.push_back(
            {{kPeer, i}, (*keys)[static_cast<size_t>(i)], {kPeer, static_cast<Lamport>(i), i}});
    for (auto _ : bench) {
        bench.PauseTiming();
        TreeState state(kIdx, kPeer);
        state.place_new_run(TreeParent::root(), run);
        bench.ResumeTiming();
        const TreeID target{kPeer, 0};
        const TreeOp op{TreeOp::Kind::Move, target, std::nullopt, key_at(state, n, target)};
        if (!state.apply_local_op(op, {kPeer, static_cast<Lamport>(n), static_cast<Counter>(n)}))
            std::abort();
        bench.PauseTiming();
        benchmark::DoNotOptimize(state);
        state = TreeState(kIdx, kPeer);
        bench.ResumeTiming();
    }
}
BENCHMARK(BM_TreeFirstMoveInAFamilyMadeInOneRun)
    ->Arg(20'000)
    ->Arg(400'000)
    ->Unit(benchmark::kMillisecond);

void BM_TreeIndexOfEveryChild(benchmark::State& bench) {
    const auto n = static_cast<size_t>(bench.range(0));
    std::mt19937_64 rng(3);
    const TreeState state = family(n, rng);
    for (auto _ : bench) {
        for (Counter i = 0; i < static_cast<Counter>(n); ++i)
            benchmark::DoNotOptimize(state.index_of_child({kPeer, i}));
    }
    bench.SetItemsProcessed(bench.iterations() * bench.range(0));
}
BENCHMARK(BM_TreeIndexOfEveryChild)->Arg(20'000);

void BM_TreeStateEncode(benchmark::State& bench) {
    std::mt19937_64 rng(4);
    const TreeState state = family(static_cast<size_t>(bench.range(0)), rng);
    for (auto _ : bench)
        benchmark::DoNotOptimize(encode_tree_state(state));
    bench.SetItemsProcessed(bench.iterations() * bench.range(0));
}
BENCHMARK(BM_TreeStateEncode)->Arg(20'000);

void BM_TreeStateDecode(benchmark::State& bench) {
    std::mt19937_64 rng(5);
    const Bytes bytes = encode_tree_state(family(static_cast<size_t>(bench.range(0)), rng));
    for (auto _ : bench) {
        auto state = decode_tree_state(bytes, kIdx, kPeer);
        if (!state) std::abort();
        benchmark::DoNotOptimize(state);
    }
    bench.SetItemsProcessed(bench.iterations() * bench.range(0));
    bench.SetBytesProcessed(bench.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_TreeStateDecode)->Arg(20'000);

}  // namespace
}  // namespace vorn
