// NodeLookup: from a node to the innermost outline entry covering it. It keeps no ids of its
// own: each node is a reference to its place among the covered nodes of an entry, sorted by the
// node found there, as an outline of many short paragraphs covers hundreds of thousands of nodes
// whose ids its entries hold already. Asked with the entries it was made from, or equal ones;
// plain value, any thread once built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "penloft/core/model/ulid.h"
#include "penloft/shared/outline/entry.h"

namespace penloft::shared::outline {

class NodeLookup {
public:
    NodeLookup() = default;
    // Of the entries covering one node, the one with the highest index stays.
    explicit NodeLookup(std::span<const OutlineEntry> entries);

    // The index of the entry covering `node`, else none; none as well for entries other than
    // the ones it was made from where they fall short of its references.
    std::optional<size_t> find(std::span<const OutlineEntry> entries, const core::Ulid& node) const;
    bool contains(std::span<const OutlineEntry> entries, const core::Ulid& node) const {
        return find(entries, node).has_value();
    }
    bool empty() const { return places_.empty(); }
    size_t size() const { return places_.size(); }

private:
    struct Place {
        uint32_t entry = 0;
        // Among the entry's covered nodes.
        uint32_t covered = 0;
    };
    // What an outline of many short paragraphs keeps per covered node.
    static_assert(sizeof(Place) == 8);
    std::vector<Place> places_;
};

}  // namespace penloft::shared::outline
