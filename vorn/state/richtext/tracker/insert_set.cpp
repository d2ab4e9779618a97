/*
 * Stores which leaf holds each stretch of atoms as one inline run, a vector of runs or a tree of
 * runs, and finds runs by adding up their lengths. No run stores its own offset: the small forms
 * are scanned with a running start, while the tree is searched by its cached sums. Small results
 * go through set_small, which picks between the inline and the vector form. Only replace builds
 * the tree, and nothing here turns a tree back into a small form.
 */
#include "vorn/state/richtext/tracker/insert_set.h"

#include <utility>

#include "vorn/common/fatal.h"

namespace vorn {

void debug_fmt(DebugOut& out, const LeafRun& run) {
    DebugStruct(out, "LeafRun").field("leaf", run.leaf).field("len", run.len).finish();
}

LeafRunTrait::Cache LeafRunTrait::combine(std::span<const Cache> children) {
    Cache sum = 0;
    for (const Cache c : children)
        sum += c;
    return sum;
}

// The right part is built first because it needs the old length: splitting a run of 10 at 4
// returns 6 atoms and leaves 4 in self. Both parts keep the same leaf.
LeafRun LeafRunTrait::split(LeafRun& self, uint64_t offset) {
    const auto at = static_cast<uint32_t>(offset);
    LeafRun right{self.leaf, self.len - at};
    self.len = at;
    return right;
}

namespace {

// Measure handed to find_by_measure: the cache already is an atom count, so searching by it is
// searching by atom offset.
uint64_t run_count_of(const uint64_t& cache) {
    return cache;
}

}  // namespace

InsertSet InsertSet::from_runs(std::vector<LeafRun> runs) {
    if (runs.empty()) fatal("an insert set holds at least one run");
    // The constructor needs a run, so the first one serves as a start value until set_small puts
    // in the full list.
    InsertSet set(runs.front());
    set.set_small(std::move(runs));
    return set;
}

void InsertSet::set_small(std::vector<LeafRun> runs) {
    // A single run is stored inline, so the vector form holds two or more runs as long as callers
    // pass at least one. extend_last relies on this when it calls back() without a check.
    if (runs.size() == 1) {
        repr_ = runs.front();
    } else {
        repr_ = std::move(runs);
    }
}

std::span<const LeafRun> InsertSet::small_runs() const {
    // The inline run is viewed as a span of length 1, which lets callers loop over both small
    // forms alike. The span points into repr_ and must not be used after repr_ is assigned.
    if (const auto* one = std::get_if<LeafRun>(&repr_)) return {one, 1};
    return std::get<std::vector<LeafRun>>(repr_);
}

size_t InsertSet::run_count() const {
    if (const auto* tree = std::get_if<std::unique_ptr<RunTree>>(&repr_)) return (*tree)->size();
    return small_runs().size();
}

std::vector<LeafRun> InsertSet::runs() const {
    if (const auto* tree = std::get_if<std::unique_ptr<RunTree>>(&repr_))
        return {(*tree)->begin(), (*tree)->end()};
    const std::span<const LeafRun> runs = small_runs();
    return {runs.begin(), runs.end()};
}

LeafIndex InsertSet::leaf_at(uint32_t offset) const {
    if (const auto* tree = std::get_if<std::unique_ptr<RunTree>>(&repr_)) {
        const std::optional<QueryResult> found = (*tree)->find_by_measure(offset, run_count_of);
        if (!found || !found->found) fatal("an insert set holds no atom at that offset");
        return (*tree)->elem(found->cursor.leaf).leaf;
    }
    uint64_t start = 0;
    for (const LeafRun& run : small_runs()) {
        // With runs (A, 3) and (B, 2), offset 3 fails 3 < 3, start becomes 3, and 3 < 5 gives B. A
        // run's end belongs to the next run.
        if (offset < start + run.len) return run.leaf;
        start += run.len;
    }
    fatal("an insert set holds no atom at that offset");
}

std::vector<LeafRunPiece> InsertSet::pieces(uint32_t from, uint32_t to) const {
    std::vector<LeafRunPiece> out;
    // Adds the part of the run inside [from, to) and returns the run's end, which is the start of
    // the next one. A run covering [3, 8) queried for [4, 6) yields [4, 6).
    auto take = [&](const LeafRun& run, uint32_t start) {
        const uint32_t end = start + run.len;
        if (end > from && start < to)
            out.push_back({run.leaf, std::max(start, from), std::min(end, to)});
        return end;
    };
    if (const auto* tree = std::get_if<std::unique_ptr<RunTree>>(&repr_)) {
        const std::optional<QueryResult> found = (*tree)->find_by_measure(from, run_count_of);
        if (!found) return out;
        // The cursor's offset counts from the run's beginning, so subtracting it gives the set
        // offset where that run starts: from 10 found at offset 2 means a start of 8.
        auto start = static_cast<uint32_t>(from - found->cursor.offset);
        for (auto it = (*tree)->iter_at(found->cursor.leaf); it != (*tree)->end() && start < to;
             ++it)
            start = take(*it, start);
        return out;
    }
    uint32_t start = 0;
    for (const LeafRun& run : small_runs()) {
        if (start >= to) break;
        start = take(run, start);
    }
    return out;
}

bool InsertSet::extend_last(LeafIndex leaf) {
    if (auto* one = std::get_if<LeafRun>(&repr_)) {
        if (one->leaf != leaf) return false;
        ++one->len;
        return true;
    }
    auto* many = std::get_if<std::vector<LeafRun>>(&repr_);
    // A tree is refused here as well, so a large set returns false and stays unchanged.
    if (!many || many->back().leaf != leaf) return false;
    ++many->back().len;
    return true;
}

void InsertSet::replace(uint32_t from, uint32_t to, uint32_t len, LeafIndex leaf) {
    if (from > to) fatal("assertion failed: from <= to");
    if (to > len) fatal("assertion failed: to <= self.rle_len()");
    if (from == to) return;
    // The size is tested before the update, and one replacement inside a run adds two runs, so a
    // set of 31 can reach 33 and stay small until the next call.
    if (is_small() && small_runs().size() >= kLargeAt) {
        const std::span<const LeafRun> runs = small_runs();
        // The runs are copied into the tree before the assignment destroys the storage that the
        // span points into.
        repr_ = std::make_unique<RunTree>(RunTree::from_elems({runs.begin(), runs.end()}));
    }
    if (auto* tree_ptr = std::get_if<std::unique_ptr<RunTree>>(&repr_)) {
        RunTree& tree = **tree_ptr;
        // Both cursors are taken before the drain changes the tree.
        const QueryResult start = *tree.find_by_measure(from, run_count_of);
        const QueryResult end = *tree.find_by_measure(to, run_count_of);
        tree.drain(start.cursor, end.cursor, [](LeafRun&&) {});
        if (tree.empty()) {
            tree.push_back({leaf, to - from});
        } else {
            // With the range gone, offset `from` is the seam where it began, so it is looked up
            // afresh in the changed tree.
            tree.insert(tree.find_by_measure(from, run_count_of)->cursor, {leaf, to - from});
        }
        return;
    }
    // One pass: what lies outside [from, to) keeps its leaf, the one run for the range goes
    // where the range begins.
    std::vector<LeafRun> out;
    bool placed = false;
    uint32_t start = 0;
    // Runs (A, 5), (B, 5) with [3, 7) going to C: A leaves (A, 3) and places (C, 4), then B leaves
    // (B, 3). The total stays 10.
    for (const LeafRun& run : small_runs()) {
        const uint32_t end = start + run.len;
        if (end <= from) {
            out.push_back(run);
        } else if (start >= to) {
            if (!placed) out.push_back({leaf, to - from});
            placed = true;
            out.push_back(run);
        } else {
            if (start < from) out.push_back({run.leaf, from - start});
            if (!placed) out.push_back({leaf, to - from});
            placed = true;
            if (end > to) out.push_back({run.leaf, end - to});
        }
        start = end;
    }
    // The result was built in a separate vector because the loop was still reading repr_ through
    // the span.
    set_small(std::move(out));
}

}  // namespace vorn
