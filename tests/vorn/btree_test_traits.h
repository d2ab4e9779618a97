// Three element kinds that between them use every part of the B-tree's trait: runs with an
// additive length cache and diffs, spans with a two-unit cache and no diffs, and sorted keys
// with a cache that does not add up (first, last, count).
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>

#include "vorn/btree/btree.h"

namespace vorn::btree_test {

// A run of `len` copies of `key`; neighbouring runs of one key merge.
struct KeyRun {
    uint32_t key = 0;
    uint64_t len = 0;
    bool operator==(const KeyRun&) const = default;
};

template <size_t Fanout>
struct KeyRunTrait {
    using Elem = KeyRun;
    using Cache = uint64_t;
    using CacheDiff = int64_t;
    static constexpr size_t max_children = Fanout;

    static Cache leaf_cache(const KeyRun& run) { return run.len; }
    static Cache combine(std::span<const Cache> children) {
        Cache sum = 0;
        for (Cache c : children)
            sum += c;
        return sum;
    }
    static uint64_t length(const KeyRun& run) { return run.len; }
    static CacheDiff cache_diff(const Cache& before, const Cache& after) {
        return static_cast<int64_t>(after - before);
    }
    static void apply_diff(Cache& cache, const CacheDiff& diff) {
        cache = static_cast<uint64_t>(static_cast<int64_t>(cache) + diff);
    }
    static bool can_merge(const KeyRun& left, const KeyRun& right) { return left.key == right.key; }
    static void merge_right(KeyRun& self, KeyRun&& next) { self.len += next.len; }
    static void merge_left(KeyRun& self, KeyRun&& prev) { self.len += prev.len; }
    static KeyRun split(KeyRun& self, uint64_t offset) {
        KeyRun right{self.key, self.len - offset};
        self.len = offset;
        return right;
    }
};

inline void PrintTo(const KeyRun& run, std::ostream* out) {
    *out << run.key << "x" << run.len;
}

// Ids [counter, counter + len) of one peer; only active spans count in `len`, and `changed`
// counts marked spans. Like the tracker's spans, inactive ones are positions of width zero.
struct Span {
    uint32_t peer = 0;
    uint32_t counter = 0;
    uint32_t len = 0;
    bool active = true;
    bool changed = false;
    bool operator==(const Span&) const = default;
};

inline void PrintTo(const Span& span, std::ostream* out) {
    *out << span.peer << "@" << span.counter << "+" << span.len << (span.active ? "" : " off")
         << (span.changed ? " changed" : "");
}

struct SpanCache {
    int64_t len = 0;
    int64_t changed = 0;
    bool operator==(const SpanCache&) const = default;
};

template <size_t Fanout>
struct SpanTrait {
    using Elem = Span;
    using Cache = SpanCache;
    static constexpr size_t max_children = Fanout;

    static Cache leaf_cache(const Span& span) {
        return {span.active ? span.len : 0, span.changed ? 1 : 0};
    }
    static Cache combine(std::span<const Cache> children) {
        Cache sum;
        for (const Cache& c : children) {
            sum.len += c.len;
            sum.changed += c.changed;
        }
        return sum;
    }
    static uint64_t length(const Span& span) { return span.len; }
    static bool can_merge(const Span& left, const Span& right) {
        return left.peer == right.peer && left.counter + left.len == right.counter &&
               left.active == right.active && left.changed == right.changed;
    }
    static void merge_right(Span& self, Span&& next) { self.len += next.len; }
    static void merge_left(Span& self, Span&& prev) {
        self.counter = prev.counter;
        self.len += prev.len;
    }
    static Span split(Span& self, uint64_t offset) {
        Span right = self;
        right.counter += static_cast<uint32_t>(offset);
        right.len -= static_cast<uint32_t>(offset);
        self.len = static_cast<uint32_t>(offset);
        return right;
    }
};

// A child under a parent, ordered by key then id; never merged or split.
struct Keyed {
    int key = 0;
    int id = 0;
    auto operator<=>(const Keyed&) const = default;
};

struct KeyedCache {
    std::optional<Keyed> first;
    std::optional<Keyed> last;
    uint64_t count = 0;
    bool operator==(const KeyedCache&) const = default;
};

template <size_t Fanout>
struct KeyedTrait {
    using Elem = Keyed;
    using Cache = KeyedCache;
    static constexpr size_t max_children = Fanout;

    static Cache leaf_cache(const Keyed& keyed) { return {keyed, keyed, 1}; }
    static Cache combine(std::span<const Cache> children) {
        Cache out{children.front().first, children.back().last, 0};
        for (const Cache& c : children)
            out.count += c.count;
        return out;
    }
    static uint64_t length(const Keyed&) { return 1; }
};

// The place of `target` among sorted children: the first child whose last key is not below
// it, then before (0) or after (1) the element reached.
struct SortedPlace {
    Keyed target;
    ChildPick find_child(std::span<const KeyedCache> children) const {
        for (size_t i = 0; i < children.size(); ++i)
            if (!(*children[i].last < target)) return {i, true};
        return {children.size() - 1, false};
    }
    LeafPick find_in_leaf(const Keyed& keyed) const { return {target < keyed ? 0u : 1u, true}; }
};

}  // namespace vorn::btree_test
