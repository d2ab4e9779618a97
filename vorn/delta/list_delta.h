// The list instance of the delta rope: each Replace inserts a run of at most 8 list values held
// inline, and items carry whether they come from a move. Generic over the value type so that a
// list delta of plain values and one of values or child-container handles share one code.
// Plain values; one thread at a time.
#pragma once

#include <concepts>
#include <cstdint>
#include <ranges>
#include <vector>

#include "vorn/common/debug.h"
#include "vorn/delta/array_vec.h"
#include "vorn/delta/delta_builder.h"
#include "vorn/delta/delta_rope.h"

namespace vorn {

// The attribute of list delta items.
struct ListDeltaMeta {
    bool from_move = false;
    bool operator==(const ListDeltaMeta&) const = default;
};

// ListDeltaMeta { from_move: false }
void debug_fmt(DebugOut& out, const ListDeltaMeta& meta);

// A later retain marks a moved item as moved; it never clears the mark.
inline void compose_attributes(ListDeltaMeta& into, const ListDeltaMeta& over) {
    into.from_move = into.from_move || over.from_move;
}

inline constexpr size_t kListDeltaRunCapacity = 8;

// A list delta's value type: copied into and out of runs, which keep spare slots default.
template <class V>
concept ListDeltaValue = std::copyable<V> && std::default_initializable<V>;

template <ListDeltaValue V>
using ListValueRun = ArrayVec<V, kListDeltaRunCapacity>;

// Runs join, and take values in place, while they stay within 8 values.
template <ListDeltaValue V>
struct ListValuePolicy {
    using Value = ListValueRun<V>;

    static Value empty() { return {}; }
    static uint64_t length(const Value& run) { return run.size(); }
    static Value split_off(Value& run, uint64_t at) { return run.split_off(at); }
    static bool can_merge(const Value& left, const Value& right) {
        return right.size() <= left.room();
    }
    static void merge(Value& left, Value&& right) { left.insert(left.size(), right); }
    static bool try_insert(Value& into, uint64_t at, const Value& values) {
        if (values.size() > into.room()) return false;
        into.insert(at, values);
        return true;
    }
    static bool equal(const Value& a, const Value& b) { return a == b; }
};

template <ListDeltaValue V>
using ListDeltaRope = DeltaRope<ListValuePolicy<V>, ListDeltaMeta>;
template <ListDeltaValue V>
using ListDeltaItem = DeltaItem<ListValuePolicy<V>, ListDeltaMeta>;
template <ListDeltaValue V>
using ListDeltaRopeBuilder = DeltaRopeBuilder<ListValuePolicy<V>, ListDeltaMeta>;

// Cuts a sequence of values into runs of 8 (the last one shorter), in order.
template <ListDeltaValue V, std::ranges::input_range R>
std::vector<ListValueRun<V>> list_values_to_delta_runs(R&& values) {
    std::vector<ListValueRun<V>> runs;
    for (auto&& value : values) {
        if (runs.empty() || runs.back().room() == 0) runs.emplace_back();
        runs.back().push_back(V(std::forward<decltype(value)>(value)));
    }
    return runs;
}

}  // namespace vorn
