// The records of a map change. MapValue is one key's last-writer-wins register; MapDelta is
// what the diff calculator hands the map state, ResolvedMapDelta what the map state reports
// for events. Plain values; copying one shares its keys and value payloads.
#pragma once

#include <optional>

#include "vorn/common/debug.h"
#include "vorn/common/ids.h"
#include "vorn/common/internal_string.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/value.h"
#include "vorn/common/optional_value.h"

namespace vorn {

struct MapValue {
    // None: the key is deleted (a tombstone). The lamport right after it fills its last word.
    [[no_unique_address]] OptionalValue value;
    Lamport lamp = 0;
    PeerID peer = 0;

    // The write that set the entry; writes compare by lamport, then peer.
    IdLp idlp() const { return {lamp, peer}; }
    bool operator==(const MapValue&) const = default;
};

// Every key of every map holds one.
static_assert(sizeof(MapValue) <= 32);

struct MapDelta {
    // Per key the register at the target version; none removes the key (no write to it is
    // visible there), which only a checkout may ask.
    HashMap<InternalString, std::optional<MapValue>> updated;
    bool operator==(const MapDelta&) const = default;
};

struct ResolvedMapValue {
    // None for a deleted or removed key. A child container is its Container value, already
    // registered in the document's arena; a mergeable child's marker is shown as that child.
    std::optional<VornValue> value;
    IdLp idlp;
    bool operator==(const ResolvedMapValue&) const = default;
};

struct ResolvedMapDelta {
    HashMap<InternalString, ResolvedMapValue> updated;
    bool operator==(const ResolvedMapDelta&) const = default;
};

// MapValue { value: Some(I64(1)), lamp: 3, peer: 7 }
void debug_fmt(DebugOut& out, const MapValue& value);
// MapDelta { updated: {InternalString("a"): Some(MapValue { .. })} }, in the table's order.
void debug_fmt(DebugOut& out, const MapDelta& delta);
// ResolvedMapValue { value: Some(Value(I64(1))), idlp: L4@7 }
void debug_fmt(DebugOut& out, const ResolvedMapValue& value);
// ResolvedMapDelta { updated: {InternalString("a"): ResolvedMapValue { .. }} }, in the
// table's order.
void debug_fmt(DebugOut& out, const ResolvedMapDelta& delta);

}  // namespace vorn
