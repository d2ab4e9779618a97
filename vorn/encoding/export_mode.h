// ExportMode: what an export of a document writes. A plain value; any thread.
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "vorn/common/debug.h"
#include "vorn/common/ids.h"
#include "vorn/common/version.h"

namespace vorn {

struct ExportMode {
    // The whole history and the state.
    struct Snapshot {
        bool operator==(const Snapshot&) const = default;
    };
    // Every change that `from` does not cover.
    struct Updates {
        VersionVector from;
        bool operator==(const Updates&) const = default;
    };
    // The changes inside the spans.
    struct UpdatesInRange {
        std::vector<IdSpan> spans;
        bool operator==(const UpdatesInRange&) const = default;
    };
    // History from that version on.
    struct ShallowSnapshot {
        Frontiers frontiers;
        bool operator==(const ShallowSnapshot&) const = default;
    };
    // The state at that version (the latest when absent) without history.
    struct StateOnly {
        std::optional<Frontiers> frontiers;
        bool operator==(const StateOnly&) const = default;
    };
    // The document as it was at that version.
    struct SnapshotAt {
        Frontiers version;
        bool operator==(const SnapshotAt&) const = default;
    };
    // The order is the discriminant.
    using Variant =
        std::variant<Snapshot, Updates, UpdatesInRange, ShallowSnapshot, StateOnly, SnapshotAt>;

    Variant value;
    bool operator==(const ExportMode&) const = default;

    static ExportMode snapshot() { return {Snapshot{}}; }
    static ExportMode updates(VersionVector from) { return {Updates{std::move(from)}}; }
    static ExportMode updates_in_range(std::vector<IdSpan> spans) {
        return {UpdatesInRange{std::move(spans)}};
    }
};

void debug_fmt(DebugOut& out, const ExportMode& mode);

}  // namespace vorn
