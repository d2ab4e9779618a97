// Shared pieces of the map state tests: short builders for registers and values, and a check
// of every invariant that ties a map state's entries to its child index and live count.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "vorn/common/arena.h"
#include "vorn/common/debug.h"
#include "vorn/oplog/common_ancestors.h"
#include "vorn/state/map/map_state.h"

namespace vorn::map_test {

using Mode = VersionMoveMode;

inline const ContainerIdx kMapIdx = ContainerIdx::from_type_and_slot(ContainerType::Map, 1);

inline VornValue i64(int64_t v) {
    return VornValue::from_i64(v);
}
inline VornValue str(std::string_view text) {
    return VornValue::from_str(text);
}
// A normal child container named by the op (peer 9, counter).
inline ContainerID child(Counter counter, ContainerType type = ContainerType::Text) {
    return ContainerID::normal(9, counter, type);
}
inline VornValue ref(const ContainerID& id) {
    return VornValue::from_container(id);
}

// A register written (or, without a value, deleted) by (lamport, peer).
inline MapValue reg(std::optional<VornValue> value, Lamport lamp, PeerID peer) {
    return MapValue{std::move(value), lamp, peer};
}
inline MapValue tomb(Lamport lamp, PeerID peer) {
    return MapValue{std::nullopt, lamp, peer};
}

inline InternalString key(std::string_view text) {
    return InternalString(text);
}

// A map root registered in a fresh arena, for the diff conversions that look the map up.
struct ArenaMap {
    SharedArena arena;
    ContainerID id = ContainerID::root(InternalString("m"), ContainerType::Map);
    ContainerIdx idx = arena.register_container(id);
};

// Keys ascend by bytes; the live count and the child index agree with the entries (every child
// held is indexed under a key that holds it, and nothing else is); each collection is in the
// form its size calls for.
inline void expect_consistent(const MapState& state) {
    std::optional<std::string> previous;
    uint64_t live = 0;
    HashSet<ContainerID> children;
    for (const MapEntry& entry : state.entries()) {
        if (previous) {
            EXPECT_LT(*previous, entry.key.str());
        }
        previous = entry.key.str();
        if (!entry.value.value) continue;
        ++live;
        if (entry.value.value->kind() != VornValue::Kind::Container) continue;
        const ContainerID& id = entry.value.value->as_container();
        children.insert(id);
        const InternalString* indexed = state.child_keys().get(id);
        ASSERT_NE(indexed, nullptr) << debug(id);
        const MapValue* holder = state.get_entry(indexed->as_str());
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(holder->value, entry.value.value) << debug(id);
    }
    EXPECT_EQ(state.live_count(), live);
    EXPECT_EQ(state.child_keys().size(), children.size());
    EXPECT_EQ(state.entries().is_btree(), state.entries().size() > MapEntries::kMaxArrayLen);
    EXPECT_EQ(state.child_keys().is_hash_map(), children.size() > MapChildKeys::kMaxArrayLen);
}

}  // namespace vorn::map_test
