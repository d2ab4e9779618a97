// NodePaths: where each node of a plain node tree sat when it was recorded, so that a lookup in
// a later tree of the same shape (as after edits of texts only) reaches the node in steps of its
// depth, not in a search of the whole tree. Plain value; any thread.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "penloft/core/model/doc_node.h"
#include "penloft/core/model/ulid.h"

namespace penloft::core {

class NodePaths {
public:
    // Records nothing: every lookup searches.
    NodePaths() = default;
    // Of two nodes carrying one ULID, records the first that find_node meets.
    explicit NodePaths(const DocNode& root);

    // The node of any tree `root` carrying that ULID: the one at the recorded place when it
    // still carries it, else find_node's answer. The same as find_node's while no two nodes
    // carry the ULID, or while every node stays where it was recorded. Valid while `root` is.
    const DocNode* find(const DocNode& root, const Ulid& id) const;

private:
    static constexpr size_t no_parent = static_cast<size_t>(-1);
    // A node's parent, as its position in `places_`, and its index among the parent's children.
    struct Place {
        size_t parent = no_parent;
        size_t index = 0;
    };

    void record(const DocNode& node, size_t parent, size_t index);
    const DocNode* at_place(const DocNode& root, size_t place) const;

    std::vector<Place> places_;
    std::unordered_map<Ulid, size_t, UlidHash> by_id_;
};

}  // namespace penloft::core
