// A tree state with one large family: local creates at random indexes under one parent, moves
// within it, the index of every child, and the state bytes written and read back.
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
