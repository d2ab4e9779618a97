/*
 * Sorts entry indices once by the ids they point to, then answers a query by binary search. The
 * ids are read through the caller's entries, so a search relies on those entries being in the same
 * id order as at construction. Indices are checked against the given span before they are
 * followed.
 */
#include "penloft/shared/outline/id_lookup.h"

#include <algorithm>
#include <limits>

#include "penloft/core/fatal.h"

namespace penloft::shared::outline {

IdLookup::IdLookup(std::span<const OutlineEntry> entries) {
    if (entries.size() > std::numeric_limits<uint32_t>::max())
        penloft::fatal("an outline's entries are counted in 32 bits");
    order_.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        order_[i] = static_cast<uint32_t>(i);
    const auto id_of = [&](uint32_t index) { return entries[index].id.view(); };
    // With one id at indices 3 and 7, 7 sorts first; the unique pass below keeps the first of a
    // run, so 7 stays.
    std::ranges::sort(order_, [&](uint32_t a, uint32_t b) {
        const auto order = id_of(a) <=> id_of(b);
        return order != 0 ? order < 0 : a > b;
    });
    const auto repeated =
        std::ranges::unique(order_, [&](uint32_t a, uint32_t b) { return id_of(a) == id_of(b); });
    order_.erase(repeated.begin(), repeated.end());
}

std::optional<size_t> IdLookup::find(std::span<const OutlineEntry> entries,
                                     std::string_view id) const {
    size_t low = 0;
    size_t high = order_.size();
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (order_[mid] >= entries.size()) return std::nullopt;
        if (entries[order_[mid]].id.view() < id)
            low = mid + 1;
        else
            high = mid;
    }
    // A miss leaves low at the first greater id or past the end, so the id is compared once more.
    if (low == order_.size() || order_[low] >= entries.size() ||
        entries[order_[low]].id.view() != id)
        return std::nullopt;
    return order_[low];
}

}  // namespace penloft::shared::outline
