// Queries and rebuilds on a plain node tree: find a node, its parent, a tree with one node
// replaced, a subtree copied under fresh ULIDs, the ULIDs and alts of a subtree. Every search
// visits every take of every alt, not only the take in use. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "penloft/core/model/doc_node.h"
#include "penloft/core/model/ulid.h"

namespace penloft::core {

using UlidSet = std::unordered_set<Ulid, UlidHash>;
// From a node's old ULID to the one its copy carries.
using UlidRenames = std::unordered_map<Ulid, Ulid, UlidHash>;

// The node with that ULID under `root` (the root included), depth first; valid while the tree
// is. None when no node has it.
const DocNode* find_node(const DocNode& root, const Ulid& id);

// Where a node sits: its parent (a seq or an alt) and its index among the parent's children.
struct ParentSlot {
    Ulid parent;
    size_t index = 0;
    bool operator==(const ParentSlot&) const = default;
};

// None for the root itself and for a ULID no node has.
std::optional<ParentSlot> parent_of(const DocNode& root, const Ulid& id);

// A new tree equal to `root` but for the node with that ULID, which becomes `replacement`; none
// when no node has that ULID.
std::optional<DocNode> with_node_replaced(const DocNode& root, const Ulid& id,
                                          const DocNode& replacement);

// A deep copy in which every node has a new ULID from the clock; each (old, new) pair is added
// to `renames`. Texts share their buffers with the original.
DocNode copy_with_fresh_ulids(const DocNode& node, UlidRenames& renames);

// Adds the ULIDs of every node of the subtree, the node itself included.
void collect_node_ids(const DocNode& node, UlidSet& ids);
// Adds the ULIDs of every alt of the subtree.
void collect_alts(const DocNode& node, UlidSet& alts);

}  // namespace penloft::core
