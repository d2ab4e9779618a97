// Parting nodes that carry one ULID, so that every id names one node again.
#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

#include <xxhash.h>

#include "penloft/core/model/attributes.h"
#include "penloft/core/model/peer.h"

namespace penloft::core {

namespace {

// A peer that mends the same node later, or at the same time, must write the same id, or
// the two writes would leave carets and edits naming an id that lost.
Ulid parted_ulid(const Ulid& shared, vorn::TreeID node) {
    const std::array<uint64_t, 4> words{shared.hi, shared.lo, node.peer,
                                        static_cast<uint64_t>(static_cast<uint32_t>(node.counter))};
    const XXH128_hash_t hash = XXH3_128bits(words.data(), sizeof(words));
    // The shared id's milliseconds stay, so the new id sorts as the node's age.
    constexpr uint64_t random_bits = 0xFFFF;
    return Ulid{(shared.hi & ~random_bits) | (hash.high64 & random_bits), hash.low64};
}

}  // namespace

Result<bool> Peer::part_shared_ulids() {
    return edit([&]() -> Result<bool> {
        const vorn::TreeHandler nodes = tree();
        std::unordered_map<Ulid, std::vector<vorn::TreeID>, UlidHash> carriers;
        for (const vorn::TreeID node : nodes.nodes()) {
            const auto deleted = nodes.is_node_deleted(node);
            if (!deleted || *deleted) continue;
            if (const auto id = read_ulid_attribute(TRY(nodes.meta_map(node))))
                carriers[*id].push_back(node);
        }
        bool parted = false;
        for (auto& [shared, group] : carriers) {
            if (group.size() < 2) continue;
            std::sort(group.begin(), group.end());
            const auto kept_parent = nodes.parent_of(group.front());
            for (size_t i = 1; i < group.size(); ++i) {
                const Ulid fresh = parted_ulid(shared, group[i]);
                const vorn::MapHandler meta = TRY(nodes.meta_map(group[i]));
                TRY(meta.insert("ulid", vorn::VornValue::from_str(fresh.to_string())));
                parted = true;
                // The choice point keeps the take it had in use, unless that is the kept node.
                const auto parent = nodes.parent_of(group[i]);
                const auto alt = parent ? parent->as_node() : std::nullopt;
                if (!alt || parent == kept_parent) continue;
                const vorn::MapHandler alt_meta = TRY(nodes.meta_map(*alt));
                const auto active = read_string_attribute(alt_meta, "active");
                if (kind_or_kindless(alt_meta) != "alt" || !active) continue;
                if (const auto chosen = Ulid::parse(*active); chosen && *chosen == shared)
                    TRY(alt_meta.insert("active", vorn::VornValue::from_str(fresh.to_string())));
            }
        }
        return parted;
    });
}

}  // namespace penloft::core
