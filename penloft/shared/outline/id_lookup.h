// IdLookup: from an entry id to its entry. It keeps no ids of its own: entry indices sorted by
// the ids their entries hold, as an outline of many short paragraphs has hundreds of thousands.
// Asked with the entries it was made from, or equal ones; plain value, any thread once built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "penloft/shared/outline/entry.h"

namespace penloft::shared::outline {

class IdLookup {
public:
    IdLookup() = default;
    // Of the entries with one id, the one with the highest index stays.
    explicit IdLookup(std::span<const OutlineEntry> entries);

    // The index of the entry with `id`, else none; none as well for entries other than the
    // ones it was made from where they fall short of its indices.
    std::optional<size_t> find(std::span<const OutlineEntry> entries, std::string_view id) const;
    bool contains(std::span<const OutlineEntry> entries, std::string_view id) const {
        return find(entries, id).has_value();
    }
    bool empty() const { return order_.empty(); }
    size_t size() const { return order_.size(); }

private:
    std::vector<uint32_t> order_;
};

}  // namespace penloft::shared::outline
