/*
 * Writes a movable-list diff and its parts as debug text through the DebugStruct and DebugTuple
 * builders, with the whole delta relying on the printers for its steps and elements.
 */
#include "vorn/state/movable_list/movable_list_diff.h"

#include <map>

#include "vorn/common/overloaded.h"

namespace vorn {

void debug_fmt(DebugOut& out, const ElementDelta& delta) {
    DebugStruct(out, "ElementDelta")
        .field("pos", delta.pos)
        .field("value_id", delta.value_id)
        .field("value", delta.value)
        .field("value_updated", delta.value_updated)
        .finish();
}

void debug_fmt(DebugOut& out, const MovableListDeltaItem& item) {
    using I = MovableListDeltaItem;
    std::visit(Overloaded{
                   [&](const I::Retain& r) { DebugTuple(out, "Retain").field(r.len).finish(); },
                   [&](const I::Insert& i) { DebugTuple(out, "Insert").field(i.ids).finish(); },
                   [&](const I::Delete& d) { DebugTuple(out, "Delete").field(d.len).finish(); },
               },
               item.variant());
}

void debug_fmt(DebugOut& out, const MovableListInnerDelta& delta) {
    // A hash map yields its entries in no fixed order; copying them into a map sorted by id lets
    // equal deltas print equal text.
    const std::map<IdLp, ElementDelta> ordered(delta.elements.begin(), delta.elements.end());
    DebugStruct(out, "MovableListInnerDelta")
        .field("list", delta.list)
        .field("elements", ordered)
        .finish();
}

}  // namespace vorn
