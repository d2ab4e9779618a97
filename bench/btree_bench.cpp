// The B-tree over 100,000 elements with a length cache: inserts at random positions, finds by
// position, appends, range removals and bulk building, each beside a std::vector doing the
// same where a vector can.
#include <algorithm>
#include <random>
#include <span>
#include <vector>

#include <benchmark/benchmark.h>

#include "vorn/btree/btree.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

// Measures a B-tree whose nodes cache the total length below them, beside a plain vector given
// similar work. PieceTrait tells the tree how to sum, merge and split pieces, and length_of turns
// a cache into the measure that finds go by. Fixed seeds make pieces() return the same input on
// every call and let runs repeat their positions.
constexpr size_t kElems = 100'000;

// Runs of text-like lengths; a run merges with a following run of its key.
struct Piece {
    uint32_t key = 0;
    uint32_t len = 0;
};

// The cache is a sum of lengths. Over pieces of 3, 5 and 2 a parent holds 10, and a find for
// position 6 passes the first piece and lands 3 into the second.
struct PieceTrait {
    using Elem = Piece;
    using Cache = uint64_t;
    using CacheDiff = int64_t;

    static Cache leaf_cache(const Piece& piece) { return piece.len; }
    static Cache combine(std::span<const Cache> children) {
        Cache sum = 0;
        for (Cache c : children)
            sum += c;
        return sum;
    }
    static uint64_t length(const Piece& piece) { return piece.len; }
    static CacheDiff cache_diff(const Cache& before, const Cache& after) {
        // The unsigned subtraction may wrap, and the cast turns it back into a signed change: from
        // 10 to 7 gives -3.
        return static_cast<int64_t>(after - before);
    }
    static void apply_diff(Cache& cache, const CacheDiff& diff) {
        cache = static_cast<uint64_t>(static_cast<int64_t>(cache) + diff);
    }
    // Only the key decides, so neighbours of one key merge whatever their lengths are; the sum has
    // to fit in 32 bits.
    static bool can_merge(const Piece& left, const Piece& right) { return left.key == right.key; }
    static void merge_right(Piece& self, Piece&& next) { self.len += next.len; }
    // A piece holds no content, only a length, so merging from the left is the same sum as from
    // the right.
    static void merge_left(Piece& self, Piece&& prev) { self.len += prev.len; }
    static Piece split(Piece& self, uint64_t offset) {
        // Built before self.len is cut, since it needs the old length. A piece of 10 split at 4
        // keeps 4 and returns 6; an offset beyond the length would wrap.
        Piece right{self.key, self.len - static_cast<uint32_t>(offset)};
        self.len = static_cast<uint32_t>(offset);
        return right;
    }
};

using Tree = BTree<PieceTrait>;

// The measure handed to find_by_measure and sum_before; the cache already is a length, so it
// passes through unchanged.
uint64_t length_of(uint64_t cache) {
    return cache;
}

// Distinct keys, so nothing merges and every insert adds a leaf.
std::vector<Piece> pieces() {
    // The fixed seed gives each benchmark equal input. Lengths run from 1 to 16, so no piece is
    // empty.
    std::mt19937_64 rng(0xB7);
    std::vector<Piece> out;
    for (uint32_t i = 0; i < kElems; ++i)
        out.push_back({i, static_cast<uint32_t>(1 + rng() % 16)});
    return out;
}

void BM_BTreeInsertAtRandomPositions(benchmark::State& state) {
    const std::vector<Piece> input = pieces();
    for (auto _ : state) {
        // Seeded anew in each iteration, so all of them insert at the same places.
        std::mt19937_64 rng(1);
        Tree tree;
        // The first piece goes in directly, so that each find below has a tree with something in
        // it.
        tree.push_back(input[0]);
        for (size_t i = 1; i < input.size(); ++i) {
            // The + 1 allows the position at the very end, where a piece is appended. Positions
            // count length and not pieces, so they may fall inside a piece.
            const uint64_t pos = rng() % (tree.root_cache() + 1);
            tree.insert(tree.find_by_measure(pos, length_of)->cursor, input[i]);
        }
        // Handing the result over keeps the compiler from dropping the work that produced it.
        benchmark::DoNotOptimize(tree.root_cache());
    }
    state.SetItemsProcessed(state.iterations() * kElems);
}
BENCHMARK(BM_BTreeInsertAtRandomPositions)->Unit(benchmark::kMillisecond);

// The vector inserts whole elements at random element indexes, without finding a position by
// length: a lower bound for what a vector would need.
void BM_VectorInsertAtRandomIndexes(benchmark::State& state) {
    const std::vector<Piece> input = pieces();
    for (auto _ : state) {
        std::mt19937_64 rng(1);
        std::vector<Piece> vec;
        for (const Piece& piece : input)
            vec.insert(vec.begin() + static_cast<ptrdiff_t>(rng() % (vec.size() + 1)), piece);
        benchmark::DoNotOptimize(vec.data());
    }
    state.SetItemsProcessed(state.iterations() * kElems);
}
BENCHMARK(BM_VectorInsertAtRandomIndexes)->Unit(benchmark::kMillisecond);

void BM_BTreeFindByLength(benchmark::State& state) {
    const Tree tree = Tree::from_elems(pieces());
    // Seeded once, outside the loop, so each iteration looks up new positions.
    std::mt19937_64 rng(2);
    for (auto _ : state) {
        // Each position is below the total length and so lies inside some piece.
        for (size_t i = 0; i < kElems; ++i)
            benchmark::DoNotOptimize(tree.find_by_measure(rng() % tree.root_cache(), length_of));
    }
    state.SetItemsProcessed(state.iterations() * kElems);
}
BENCHMARK(BM_BTreeFindByLength)->Unit(benchmark::kMillisecond);

// Binary search over prefix sums: the best a vector does, and only while nothing changes.
void BM_VectorFindByPrefixSums(benchmark::State& state) {
    // Each entry is the position just past its piece: lengths 3, 5 and 2 give 3, 8 and 10.
    std::vector<uint64_t> ends;
    uint64_t total = 0;
    for (const Piece& piece : pieces())
        ends.push_back(total += piece.len);
    std::mt19937_64 rng(2);
    for (auto _ : state) {
        // The first end greater than the position names its piece. With ends 3, 8 and 10, position
        // 3 belongs to the second piece, which a lower bound would miss.
        for (size_t i = 0; i < kElems; ++i)
            benchmark::DoNotOptimize(std::upper_bound(ends.begin(), ends.end(), rng() % total));
    }
    state.SetItemsProcessed(state.iterations() * kElems);
}
BENCHMARK(BM_VectorFindByPrefixSums)->Unit(benchmark::kMillisecond);

void BM_BTreePathIndex(benchmark::State& state) {
    const Tree tree = Tree::from_elems(pieces());
    // Collected once; the tree is const, so the leaf handles stay good for the whole run.
    std::vector<LeafIndex> leaves;
    for (auto it = tree.begin(); it != tree.end(); ++it)
        leaves.push_back(it.leaf());
    std::mt19937_64 rng(3);
    for (auto _ : state) {
        // The reverse of a find: from a leaf to the length in front of it. With lengths 3, 5 and 2
        // the third leaf gives 8.
        for (size_t i = 0; i < kElems; ++i)
            benchmark::DoNotOptimize(tree.sum_before(leaves[rng() % leaves.size()], length_of));
    }
    state.SetItemsProcessed(state.iterations() * kElems);
}
BENCHMARK(BM_BTreePathIndex)->Unit(benchmark::kMillisecond);

// Typing: each append continues the last piece half of the time.
void BM_BTreePushWithMerges(benchmark::State& state) {
    for (auto _ : state) {
        Tree tree;
        // Keys run 0, 0, 1, 1, 2, 2, so every second push merges and the tree ends with 50,000
        // pieces of length 2.
        for (uint32_t i = 0; i < kElems; ++i)
            tree.push({i / 2, 1});
        benchmark::DoNotOptimize(tree.root_cache());
    }
    state.SetItemsProcessed(state.iterations() * kElems);
}
BENCHMARK(BM_BTreePushWithMerges)->Unit(benchmark::kMillisecond);

void BM_BTreePushBack(benchmark::State& state) {
    const std::vector<Piece> input = pieces();
    for (auto _ : state) {
        Tree tree;
        for (const Piece& piece : input)
            tree.push_back(piece);
        benchmark::DoNotOptimize(tree.root_cache());
    }
    state.SetItemsProcessed(state.iterations() * kElems);
}
BENCHMARK(BM_BTreePushBack)->Unit(benchmark::kMillisecond);

void BM_BTreeBuildFromList(benchmark::State& state) {
    const std::vector<Piece> input = pieces();
    for (auto _ : state) {
        Tree tree = Tree::from_elems(input);
        benchmark::DoNotOptimize(tree.root_cache());
    }
    state.SetItemsProcessed(state.iterations() * kElems);
}
BENCHMARK(BM_BTreeBuildFromList)->Unit(benchmark::kMillisecond);

void BM_VectorPushBack(benchmark::State& state) {
    const std::vector<Piece> input = pieces();
    for (auto _ : state) {
        // No room is reserved, so the time includes the vector's moves to larger storage.
        std::vector<Piece> vec;
        for (const Piece& piece : input)
            vec.push_back(piece);
        benchmark::DoNotOptimize(vec.data());
    }
    state.SetItemsProcessed(state.iterations() * kElems);
}
BENCHMARK(BM_VectorPushBack)->Unit(benchmark::kMillisecond);

// Ranges of 100 elements at random places until the sequence is gone.
void BM_BTreeRemoveRanges(benchmark::State& state) {
    const std::vector<Piece> input = pieces();
    for (auto _ : state) {
        state.PauseTiming();
        Tree tree = Tree::from_elems(input);
        std::mt19937_64 rng(4);
        state.ResumeTiming();
        // Each round removes at least the piece it found, so the loop ends.
        while (!tree.empty()) {
            const uint64_t pos = rng() % tree.root_cache();
            // Only the leaf is kept from the cursor, so the removal starts at a whole piece even
            // when the position falls inside it.
            const LeafIndex first = tree.find_by_measure(pos, length_of)->cursor.leaf;
            // The end is exclusive. Near the tail next_leaf runs out, the walk stops early and an
            // empty end stands for the end of the sequence.
            std::optional<LeafIndex> end = first;
            for (int i = 0; i < 100 && end; ++i)
                end = tree.next_leaf(*end);
            tree.remove_range(first, end, [](Piece&&) {});
        }
    }
    state.SetItemsProcessed(state.iterations() * kElems);
}
BENCHMARK(BM_BTreeRemoveRanges)->Unit(benchmark::kMillisecond);

void BM_VectorEraseRanges(benchmark::State& state) {
    const std::vector<Piece> input = pieces();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Piece> vec = input;
        std::mt19937_64 rng(4);
        state.ResumeTiming();
        while (!vec.empty()) {
            // The index counts elements, while the tree picks by length and so favours long
            // pieces; the same seed does not give the same ranges.
            const size_t first = rng() % vec.size();
            // The end is held to the vector's size: with 250 elements and first at 200, the last
            // 50 go.
            vec.erase(vec.begin() + static_cast<ptrdiff_t>(first),
                      vec.begin() + static_cast<ptrdiff_t>(std::min(vec.size(), first + 100)));
        }
    }
    state.SetItemsProcessed(state.iterations() * kElems);
}
BENCHMARK(BM_VectorEraseRanges)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn
