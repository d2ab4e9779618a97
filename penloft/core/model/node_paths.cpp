/*
 * Walks a tree in preorder and notes each node as its parent's place and its index among the
 * children. A lookup follows these notes from the root of the tree given and compares the ULID it
 * arrives at. On a mismatch, or a ULID never recorded, it searches the whole tree.
 */
#include "penloft/core/model/node_paths.h"

#include "penloft/core/model/tree_queries.h"

namespace penloft::core {

namespace {

size_t count_nodes(const DocNode& node) {
    size_t count = 1;
    if (const auto* children = node.children()) {
        for (const DocNode& child : *children)
            count += count_nodes(child);
    }
    return count;
}

}  // namespace

NodePaths::NodePaths(const DocNode& root) {
    // Sized up front: growing the map rehashes every node recorded so far.
    const size_t count = count_nodes(root);
    places_.reserve(count);
    by_id_.reserve(count);
    record(root, no_parent, 0);
}

void NodePaths::record(const DocNode& node, size_t parent, size_t index) {
    const size_t place = places_.size();
    places_.push_back({parent, index});
    // Keeps the first place of a repeated ULID; `places_` still grows, so `place` stays right as
    // the parent of what follows.
    by_id_.try_emplace(node.id(), place);
    if (const auto* children = node.children()) {
        for (size_t i = 0; i < children->size(); ++i)
            record((*children)[i], place, i);
    }
}

const DocNode* NodePaths::at_place(const DocNode& root, size_t place) const {
    const Place& at = places_[place];
    if (at.parent == no_parent) return &root;
    const DocNode* parent = at_place(root, at.parent);
    // A null from any level above passes down, so a tree that lost a branch ends in the search.
    const auto* children = parent ? parent->children() : nullptr;
    if (!children || at.index >= children->size()) return nullptr;
    return &(*children)[at.index];
}

const DocNode* NodePaths::find(const DocNode& root, const Ulid& id) const {
    if (const auto recorded = by_id_.find(id); recorded != by_id_.end()) {
        const DocNode* node = at_place(root, recorded->second);
        if (node && node->id() == id) return node;
    }
    return find_node(root, id);
}

}  // namespace penloft::core
