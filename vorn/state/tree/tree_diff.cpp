/*
 * Writes the debug text of both forms of a tree change, the delta given to the tree state and the
 * diff reported for events. Actions are visited by their variant alternative, and each alternative
 * prints under its own name. Structs go through DebugStruct, field by field and closed by
 * finish(); TreeDelta alone lays out its text by hand.
 */
#include "vorn/state/tree/tree_diff.h"

#include <string>

#include "vorn/common/overloaded.h"

namespace vorn {

void debug_fmt(DebugOut& out, const TreeDeltaAction& action) {
    using A = TreeDeltaAction;
    // There is no catch-all, so a new alternative in the variant fails to compile until it gets a
    // branch here.
    std::visit(Overloaded{
                   [&](const A::Create& a) {
                       DebugStruct(out, "Create")
                           .field("parent", a.parent)
                           .field("position", a.position)
                           .finish();
                   },
                   [&](const A::UnCreate&) { out.write("UnCreate"); },
                   [&](const A::Move& a) {
                       DebugStruct(out, "Move")
                           .field("parent", a.parent)
                           .field("position", a.position)
                           .finish();
                   },
                   [&](const A::Delete& a) {
                       DebugStruct(out, "Delete")
                           .field("parent", a.parent)
                           .field("position", a.position)
                           .finish();
                   },
                   [&](const A::MoveInDelete& a) {
                       DebugStruct(out, "MoveInDelete")
                           .field("parent", a.parent)
                           .field("position", a.position)
                           .finish();
                   },
               },
               action.variant());
}

void debug_fmt(DebugOut& out, const TreeDeltaItem& item) {
    DebugStruct(out, "TreeDeltaItem")
        .field("target", item.target)
        .field("action", item.action)
        .field("last_effective_move_op_id", item.last_effective_move_op_id)
        .finish();
}

void debug_fmt(DebugOut& out, const TreeDelta& delta) {
    // The line break comes before any item, so an empty delta still prints on two lines, the
    // second being "]}".
    out.write("TreeDelta{ diff: [\n");
    for (const TreeDeltaItem& item : delta.diff) {
        std::string compact;
        // Each item is written to a string of its own with the alternate layout off, which keeps
        // it on one line whatever `out` asks for; the hex setting is carried over.
        DebugOut item_out(compact, false, out.hex());
        debug_fmt(item_out, item);
        // The separator follows the last item as well, so a single item is still followed by a
        // comma, a space and a line break before the closing bracket.
        out.write("\t").write(compact).write(", \n");
    }
    out.write("]}");
}

void debug_fmt(DebugOut& out, const TreeDiffAction& action) {
    using A = TreeDiffAction;
    std::visit(Overloaded{
                   [&](const A::Create& a) {
                       DebugStruct(out, "Create")
                           .field("parent", a.parent)
                           .field("index", a.index)
                           .field("position", a.position)
                           .finish();
                   },
                   [&](const A::Move& a) {
                       // A move carries both the new place and the old one, so the two parents and
                       // two indexes are told apart by the old_ prefix.
                       DebugStruct(out, "Move")
                           .field("parent", a.parent)
                           .field("index", a.index)
                           .field("position", a.position)
                           .field("old_parent", a.old_parent)
                           .field("old_index", a.old_index)
                           .finish();
                   },
                   [&](const A::Delete& a) {
                       // Only the old place is held by this alternative; unlike the delta's Delete
                       // it has no new parent or position.
                       DebugStruct(out, "Delete")
                           .field("old_parent", a.old_parent)
                           .field("old_index", a.old_index)
                           .finish();
                   },
               },
               action.variant());
}

void debug_fmt(DebugOut& out, const TreeDiffItem& item) {
    DebugStruct(out, "TreeDiffItem")
        .field("target", item.target)
        .field("action", item.action)
        .finish();
}

void debug_fmt(DebugOut& out, const TreeDiff& diff) {
    // Unlike TreeDelta, this writes straight to `out`, so the caller's layout settings apply.
    DebugStruct(out, "TreeDiff").field("diff", diff.diff).finish();
}

}  // namespace vorn
