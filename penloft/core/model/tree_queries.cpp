/*
 * Walks and rebuilds node trees by recursion, looking at a node before what lies beneath it. The
 * two lookups stop at the first match. The rebuilding functions leave their input alone: they
 * gather new children and pass them to one helper that restores the node's kind. The collectors
 * only add to the caller's set, so one set can gather several subtrees.
 */
#include "penloft/core/model/tree_queries.h"

#include "penloft/core/model/clock.h"

namespace penloft::core {
namespace {

// A seq or an alt like `node` (an alt keeping its labels and name) with that ULID and children.
DocNode with_children(const DocNode& node, const Ulid& id, std::vector<DocNode> children) {
    // Whatever is not an alt becomes a seq, so callers must pass only nodes that have children; a
    // text or a marker would lose its content here.
    if (const auto* alt = node.get<AltNode>()) {
        return AltNode{id, std::move(children), alt->labels, alt->name};
    }
    return SeqNode{id, std::move(children)};
}

}  // namespace

const DocNode* find_node(const DocNode& root, const Ulid& id) {
    if (root.id() == id) return &root;
    if (const auto* children = root.children()) {
        for (const DocNode& child : *children) {
            if (const DocNode* found = find_node(child, id)) return found;
        }
    }
    return nullptr;
}

std::optional<ParentSlot> parent_of(const DocNode& root, const Ulid& id) {
    const auto* children = root.children();
    if (!children) return std::nullopt;
    for (size_t i = 0; i < children->size(); ++i) {
        const DocNode& child = (*children)[i];
        // The recursion below passes the child as the new root, so the slot names the direct
        // parent at any depth.
        if (child.id() == id) return ParentSlot{root.id(), i};
        if (auto found = parent_of(child, id)) return found;
    }
    return std::nullopt;
}

std::optional<DocNode> with_node_replaced(const DocNode& root, const Ulid& id,
                                          const DocNode& replacement) {
    // The replacement goes in as given and keeps its own ULID, which need not equal `id`.
    if (root.id() == id) return replacement;
    const auto* children = root.children();
    if (!children) return std::nullopt;
    std::vector<DocNode> rebuilt;
    rebuilt.reserve(children->size());
    bool replaced = false;
    for (const DocNode& child : *children) {
        std::optional<DocNode> next = with_node_replaced(child, id, replacement);
        // The loop goes on after a match, because the remaining siblings still have to be put into
        // `rebuilt`.
        replaced = replaced || next.has_value();
        rebuilt.push_back(next ? std::move(*next) : child);
    }
    if (!replaced) return std::nullopt;
    return with_children(root, root.id(), std::move(rebuilt));
}

DocNode copy_with_fresh_ulids(const DocNode& node, UlidRenames& renames) {
    const Ulid fresh = clock::new_ulid();
    renames[node.id()] = fresh;
    if (const auto* text = node.get<TextNode>()) return TextNode{fresh, text->text};
    if (const auto* marker = node.get<MarkerNode>()) return MarkerNode{fresh, marker->marker};
    std::vector<DocNode> copies;
    // Text and marker nodes have returned above, which is why children() is dereferenced without a
    // check.
    copies.reserve(node.children()->size());
    for (const DocNode& child : *node.children()) {
        copies.push_back(copy_with_fresh_ulids(child, renames));
    }
    return with_children(node, fresh, std::move(copies));
}

void collect_node_ids(const DocNode& node, UlidSet& ids) {
    ids.insert(node.id());
    if (const auto* children = node.children()) {
        for (const DocNode& child : *children)
            collect_node_ids(child, ids);
    }
}

void collect_alts(const DocNode& node, UlidSet& alts) {
    if (node.get<AltNode>()) alts.insert(node.id());
    if (const auto* children = node.children()) {
        for (const DocNode& child : *children)
            collect_alts(child, alts);
    }
}

}  // namespace penloft::core
