/*
 * Prints an ExportMode for debugging by visiting the alternative it holds and writing that
 * alternative's name with its contents.
 */
#include "vorn/encoding/export_mode.h"

#include "vorn/common/overloaded.h"

namespace vorn {

void debug_fmt(DebugOut& out, const ExportMode& mode) {
    // The handlers take concrete types with no generic fallback, so an alternative that none of
    // them accepts stops the build instead of printing nothing. DebugStruct labels its field with
    // a name, while DebugTuple gives the frontiers without one.
    std::visit(Overloaded{
                   [&](const ExportMode::Snapshot&) { DebugStruct(out, "Snapshot").finish(); },
                   [&](const ExportMode::Updates& m) {
                       DebugStruct(out, "Updates").field("from", m.from).finish();
                   },
                   [&](const ExportMode::UpdatesInRange& m) {
                       DebugStruct(out, "UpdatesInRange").field("spans", m.spans).finish();
                   },
                   [&](const ExportMode::ShallowSnapshot& m) {
                       DebugTuple(out, "ShallowSnapshot").field(m.frontiers).finish();
                   },
                   [&](const ExportMode::StateOnly& m) {
                       DebugTuple(out, "StateOnly").field(m.frontiers).finish();
                   },
                   [&](const ExportMode::SnapshotAt& m) {
                       DebugStruct(out, "SnapshotAt").field("version", m.version).finish();
                   },
               },
               mode.value);
}

}  // namespace vorn
