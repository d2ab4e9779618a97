/*
 * Makes pasteable fragments from copied nodes or imported blocks, keeping the marks attached to
 * their nodes by id, and tells whether a subtree holds a marker.
 */
#include "penloft/core/format/fragment_paste.h"

#include <algorithm>

#include "penloft/core/model/tree_queries.h"

namespace penloft::core::fragment {

bool has_markers(const DocNode& node) {
    if (node.get<MarkerNode>()) return true;
    const auto* children = node.children();
    return children && std::ranges::any_of(*children, has_markers);
}

Fragment with_fresh_ids(const Fragment& fragment) {
    Fragment fresh;
    // One map serves all top nodes. The copying loop fills it, so it must finish before
    // configuration and marks are looked up.
    UlidRenames renames;
    fresh.nodes.reserve(fragment.nodes.size());
    for (const DocNode& node : fragment.nodes) {
        fresh.nodes.push_back(copy_with_fresh_ulids(node, renames));
    }
    for (const auto& [alt, take] : fragment.configuration) {
        const auto new_alt = renames.find(alt);
        const auto new_take = renames.find(take);
        // An entry naming a node outside the fragment has no new id to point to.
        if (new_alt != renames.end() && new_take != renames.end()) {
            fresh.configuration.emplace(new_alt->second, new_take->second);
        }
    }
    for (const auto& [node, ranges] : fragment.marks) {
        if (const auto renamed = renames.find(node); renamed != renames.end()) {
            fresh.marks.emplace(renamed->second, ranges);
        }
    }
    return fresh;
}

Fragment from_blocks(const std::vector<import::Block>& blocks) {
    if (blocks.empty()) return {};
    Document document = import::to_document(blocks);
    Fragment fragment;
    if (auto* seq = document.root.get<SeqNode>()) {
        // The children move out with their ids unchanged, so the document's marks, keyed by those
        // ids, still fit them.
        fragment.nodes = std::move(seq->children);
    } else {
        fragment.nodes.push_back(std::move(document.root));
    }
    fragment.marks = std::move(document.marks);
    return fragment;
}

}  // namespace penloft::core::fragment
