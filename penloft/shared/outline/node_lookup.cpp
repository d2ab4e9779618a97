/*
 * Turns the covered nodes of the entries into a sorted array of places, each an entry index and a
 * position within that entry's covered nodes. Ids are present only while the constructor sorts;
 * afterwards a search reads them back through the caller's entries. That works only while the
 * entries order their covered nodes as they did at construction.
 */
#include "penloft/shared/outline/node_lookup.h"

#include <algorithm>
#include <limits>

#include "penloft/core/fatal.h"

namespace penloft::shared::outline {

namespace {

struct Keyed {
    core::Ulid node;
    uint32_t entry = 0;
    uint32_t covered = 0;
};

uint32_t narrow(size_t n) {
    if (n > std::numeric_limits<uint32_t>::max())
        penloft::fatal("an outline's entries are counted in 32 bits");
    return static_cast<uint32_t>(n);
}

}  // namespace

NodeLookup::NodeLookup(std::span<const OutlineEntry> entries) {
    // Sorted with their ids beside them, which the lookup then drops: a sort that read each id
    // through its entry would wander the whole outline.
    std::vector<Keyed> keyed;
    // Counted first so that the array is allocated once, at its full size.
    size_t count = 0;
    for (const OutlineEntry& entry : entries)
        count += entry.nodes.covered().size();
    keyed.reserve(count);
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto covered = entries[i].nodes.covered();
        for (size_t c = 0; c < covered.size(); ++c)
            keyed.push_back({covered[c], narrow(i), narrow(c)});
    }
    // Parents come before their children, so the higher index is the deeper entry. A node covered
    // by entries 2 and 5 sorts 5 first, and unique then drops 2.
    std::ranges::sort(keyed, [](const Keyed& a, const Keyed& b) {
        return a.node != b.node ? a.node < b.node : a.entry > b.entry;
    });
    const auto repeated =
        std::ranges::unique(keyed, [](const Keyed& a, const Keyed& b) { return a.node == b.node; });
    keyed.erase(repeated.begin(), repeated.end());
    places_.reserve(keyed.size());
    for (const Keyed& k : keyed)
        places_.push_back({k.entry, k.covered});
}

std::optional<size_t> NodeLookup::find(std::span<const OutlineEntry> entries,
                                       const core::Ulid& node) const {
    // Both halves of a place are checked, as other entries may be fewer or cover fewer nodes.
    const auto node_at = [&](const Place& place) -> std::optional<core::Ulid> {
        if (place.entry >= entries.size()) return std::nullopt;
        const auto covered = entries[place.entry].nodes.covered();
        if (place.covered >= covered.size()) return std::nullopt;
        return covered[place.covered];
    };
    size_t low = 0;
    size_t high = places_.size();
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        const auto held = node_at(places_[mid]);
        if (!held) return std::nullopt;
        if (*held < node)
            low = mid + 1;
        else
            high = mid;
    }
    // An empty optional never equals a node, so a place out of reach counts as a miss here too.
    if (low == places_.size() || node_at(places_[low]) != node) return std::nullopt;
    return places_[low].entry;
}

}  // namespace penloft::shared::outline
