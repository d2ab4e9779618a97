/*
 * Tells whether a container diff changes nothing, and folds a later diff into an earlier one. Both
 * visit the variant's active alternative, and with no catch-all handler a kind added to either
 * variant needs its own case here. An unknown container's diff counts as empty, yet composing two
 * of them is fatal, so a caller has to keep those away from compose even though they change
 * nothing.
 */
#include "vorn/state/diff.h"

#include "vorn/common/fatal.h"
#include "vorn/common/overloaded.h"

namespace vorn {

bool is_empty(const CounterDiff& diff) {
    return diff.amount.is_zero();
}

bool is_empty(const InnerDiff& diff) {
    return std::visit(Overloaded{
                          [](const Delta& d) { return d.vec.empty(); },
                          [](const richtext::RichtextDiff& d) { return d.empty(); },
                          [](const MapDelta& d) { return d.updated.empty(); },
                          [](const TreeDelta& d) { return d.diff.empty(); },
                          [](const MovableListInnerDelta& d) { return d.empty(); },
                          [](const CounterDiff& d) { return is_empty(d); },
                          [](UnknownDiff) { return true; },
                      },
                      diff);
}

bool is_empty(const ResolvedDiff& diff) {
    return std::visit(Overloaded{
                          [](const ListDeltaRope<VornValue>& d) { return d.delta_len() == 0; },
                          [](const TextDeltaRope& d) { return d.delta_len() == 0; },
                          [](const ResolvedMapDelta& d) { return d.updated.empty(); },
                          [](const TreeDiff& d) { return d.diff.empty(); },
                          [](const CounterDiff& d) { return is_empty(d); },
                          [](UnknownDiff) { return true; },
                      },
                      diff);
}

namespace {

void merge_map_delta(ResolvedMapDelta& into, ResolvedMapDelta later) {
    for (auto& [key, value] : later.updated) {
        // try_emplace is given an lvalue and copies it, so `value` is still whole for the move
        // below when the key already exists.
        auto [at, inserted] = into.updated.try_emplace(key, value);
        if (!inserted && at->second.idlp < value.idlp) at->second = std::move(value);
    }
}

}  // namespace

void compose(ResolvedDiff& diff, ResolvedDiff later) {
    // Equal indexes are what let each std::get below name the same alternative as `diff` without
    // throwing.
    if (diff.index() != later.index()) fatal("composing diffs of different kinds");
    std::visit(Overloaded{
                   [&](ListDeltaRope<VornValue>& d) {
                       d.compose(std::get<ListDeltaRope<VornValue>>(later));
                   },
                   [&](TextDeltaRope& d) { d.compose(std::get<TextDeltaRope>(later)); },
                   [&](ResolvedMapDelta& d) {
                       merge_map_delta(d, std::move(std::get<ResolvedMapDelta>(later)));
                   },
                   [&](TreeDiff& d) {
                       auto& items = std::get<TreeDiff>(later).diff;
                       // Items are appended in their order with no merging: two items followed by
                       // three leave five, even where a later one undoes an earlier one.
                       d.diff.insert(d.diff.end(), std::make_move_iterator(items.begin()),
                                     std::make_move_iterator(items.end()));
                   },
                   [&](CounterDiff& d) { d.amount.add(std::get<CounterDiff>(later).amount); },
                   [](UnknownDiff&) { fatal("composing diffs of an unknown container"); },
               },
               diff);
}

}  // namespace vorn
