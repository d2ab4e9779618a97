// The per-container diff records shared by the document state and the diff calculator:
// InnerDiff is what a calculator computes, ResolvedDiff what the states report for events,
// CalcContainerDiff one container's entry of a batch, DiffBatch a batch as the document state
// applies and records it. Plain values.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "vorn/common/container_idx.h"
#include "vorn/common/exact_sum.h"
#include "vorn/common/internal_string.h"
#include "vorn/common/version.h"
#include "vorn/delta/list_delta.h"
#include "vorn/delta/seq_delta.h"
#include "vorn/delta/text_delta.h"
#include "vorn/diff_calc/diff_calc_records.h"
#include "vorn/state/map/map_diff.h"
#include "vorn/state/movable_list/movable_list_diff.h"
#include "vorn/state/richtext/richtext_elem_delta.h"
#include "vorn/state/tree/tree_diff.h"

namespace vorn {

// The diff of a container whose kind this version does not know: it never changes anything.
struct UnknownDiff {
    bool operator==(const UnknownDiff&) const = default;
};

// A counter's change: the amount added, exact.
struct CounterDiff {
    ExactSum amount;
    bool operator==(const CounterDiff&) const = default;
};

// Alternatives in their fixed order: ListRaw, RichtextRaw, Map, Tree, MovableList, Counter,
// Unknown.
using InnerDiff = std::variant<Delta, richtext::RichtextDiff, MapDelta, TreeDelta,
                               MovableListInnerDelta, CounterDiff, UnknownDiff>;

// Alternatives in their fixed order: list (also a movable list's), text, map, tree, counter,
// unknown.
using ResolvedDiff = std::variant<ListDeltaRope<VornValue>, TextDeltaRope, ResolvedMapDelta,
                                  TreeDiff, CounterDiff, UnknownDiff>;

// A counter amount is empty where it is exactly zero: an amount however small still counts,
// for the replica that made it counts it too; NaN is not empty.
bool is_empty(const CounterDiff& diff);
bool is_empty(const InnerDiff& diff);
bool is_empty(const ResolvedDiff& diff);
// Folds `later`, a later diff of the same container, into `diff`: sequences compose, map keys
// keep the write with the greater id (the earlier on a tie), tree items append, counters add.
// Two kinds, or an unknown container's diffs, are a fatal error.
void compose(ResolvedDiff& diff, ResolvedDiff later);

struct NoDiff {
    bool operator==(const NoDiff&) const = default;
};
// The diff slot of a batch entry: none (a container that only came into view), the
// calculator's form, or the resolved form that applying a batch leaves behind.
using DiffPayload = std::variant<NoDiff, InnerDiff, ResolvedDiff>;

struct CalcContainerDiff {
    DiffPayload diff;
    ContainerIdx idx;
    // The container came into view during the computation: its whole state is reported.
    bool revived = false;
    DiffCalcMode mode = DiffCalcMode::Checkout;
};

enum class EventTrigger : uint8_t { Local = 0, Import = 1, Checkout = 2 };

struct DiffBatch {
    InternalString origin;
    Frontiers new_version;
    std::vector<CalcContainerDiff> container_diffs;
    EventTrigger trigger = EventTrigger::Local;
};

}  // namespace vorn
