// InsertSet: the rope leaves that hold the atoms of one recorded insert, as runs of (leaf,
// count) in atom order. A few runs sit in a small form with one run inline; an update that meets
// 32 runs or more first moves them into a B-tree summed by count. Plain value (move-only), one
// thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <variant>
#include <vector>

#include "vorn/btree/btree.h"

namespace vorn {

struct LeafRun {
    LeafIndex leaf;
    uint32_t len = 0;
    bool operator==(const LeafRun&) const = default;
};

void debug_fmt(DebugOut& out, const LeafRun& run);

struct LeafRunTrait {
    using Elem = LeafRun;
    using Cache = uint64_t;
    using CacheDiff = int64_t;

    static Cache leaf_cache(const LeafRun& run) { return run.len; }
    static Cache combine(std::span<const Cache> children);
    static uint64_t length(const LeafRun& run) { return run.len; }
    static CacheDiff cache_diff(const Cache& before, const Cache& after) {
        return static_cast<int64_t>(after - before);
    }
    static void apply_diff(Cache& cache, const CacheDiff& diff) {
        cache = static_cast<uint64_t>(static_cast<int64_t>(cache) + diff);
    }
    static LeafRun split(LeafRun& self, uint64_t offset);
};

// One piece of a run cut to a queried range: the leaf and the set offsets [from, to).
struct LeafRunPiece {
    LeafIndex leaf;
    uint32_t from = 0;
    uint32_t to = 0;
    bool operator==(const LeafRunPiece&) const = default;
};

class InsertSet {
public:
    // Runs at which an update turns a small set large.
    static constexpr size_t kLargeAt = 32;

    explicit InsertSet(LeafRun run) : repr_(run) {}
    // A small set of these runs (at least one).
    static InsertSet from_runs(std::vector<LeafRun> runs);

    bool is_small() const { return !std::holds_alternative<std::unique_ptr<RunTree>>(repr_); }
    size_t run_count() const;
    std::vector<LeafRun> runs() const;

    // The leaf of the atom at `offset`; an offset past the runs is a fatal error.
    LeafIndex leaf_at(uint32_t offset) const;
    // The runs overlapping [from, to), cut to it, in order.
    std::vector<LeafRunPiece> pieces(uint32_t from, uint32_t to) const;
    // Grows the last run by one atom when the set is small and that run lies in `leaf`.
    bool extend_last(LeafIndex leaf);
    // Hands the atoms [from, to) of a set of `len` atoms to `leaf` as one run. Neighbouring runs
    // of one leaf are not joined.
    void replace(uint32_t from, uint32_t to, uint32_t len, LeafIndex leaf);

private:
    using RunTree = BTree<LeafRunTrait>;

    std::span<const LeafRun> small_runs() const;
    void set_small(std::vector<LeafRun> runs);

    std::variant<LeafRun, std::vector<LeafRun>, std::unique_ptr<RunTree>> repr_;
};

}  // namespace vorn
