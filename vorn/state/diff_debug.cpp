/*
 * Writes diff records as debug text by visiting the active alternative and wrapping its content in
 * a label. A batch entry's payload nests the other two forms, so a calculator's counter diff reads
 * Internal(Counter(1.5)) and a resolved one External(Counter(1.5)). That outer label matters for
 * maps, trees and counters, whose own label is the same in both forms.
 */
#include "vorn/state/diff_debug.h"

#include "vorn/common/overloaded.h"

namespace vorn {

void debug_fmt(DebugOut& out, const InnerDiff& diff) {
    std::visit(Overloaded{
                   [&](const Delta& d) { DebugTuple(out, "ListRaw").field(d).finish(); },
                   [&](const richtext::RichtextDiff& d) {
                       DebugTuple(out, "RichtextRaw").field(d).finish();
                   },
                   [&](const MapDelta& d) { DebugTuple(out, "Map").field(d).finish(); },
                   [&](const TreeDelta& d) { DebugTuple(out, "Tree").field(d).finish(); },
                   [&](const MovableListInnerDelta& d) {
                       DebugTuple(out, "MovableList").field(d).finish();
                   },
                   [&](const CounterDiff& d) {
                       // The exact amount is rounded to a double for printing, so two amounts that
                       // differ can read the same here.
                       DebugTuple(out, "Counter").field(d.amount.value()).finish();
                   },
                   [&](UnknownDiff) { out.write("Unknown"); },
               },
               diff);
}

// A movable list's resolved diff reads as List, since ResolvedDiff holds it in the list
// alternative and has no separate kind for it.
void debug_fmt(DebugOut& out, const ResolvedDiff& diff) {
    std::visit(
        Overloaded{
            [&](const ListDeltaRope<VornValue>& d) { DebugTuple(out, "List").field(d).finish(); },
            [&](const TextDeltaRope& d) { DebugTuple(out, "Text").field(d).finish(); },
            [&](const ResolvedMapDelta& d) { DebugTuple(out, "Map").field(d).finish(); },
            [&](const TreeDiff& d) { DebugTuple(out, "Tree").field(d).finish(); },
            [&](const CounterDiff& d) {
                DebugTuple(out, "Counter").field(d.amount.value()).finish();
            },
            [&](UnknownDiff) { out.write("Unknown"); },
        },
        diff);
}

void debug_fmt(DebugOut& out, const DiffPayload& diff) {
    std::visit(Overloaded{
                   [&](NoDiff) { out.write("None"); },
                   [&](const InnerDiff& d) { DebugTuple(out, "Internal").field(d).finish(); },
                   [&](const ResolvedDiff& d) { DebugTuple(out, "External").field(d).finish(); },
               },
               diff);
}

void debug_fmt(DebugOut& out, const DiffCalcVersionInfo& info) {
    DebugStruct(out, "DiffCalcVersionInfo")
        .field("from_vv", info.from_vv)
        .field("to_vv", info.to_vv)
        .field("from_frontiers", info.from_frontiers)
        .field("to_frontiers", info.to_frontiers)
        .field("replay_base_vv", info.replay_base_vv)
        .finish();
}

}  // namespace vorn
