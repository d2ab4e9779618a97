/*
 * Walks two document trees in lockstep and notes which node of one stands where a node of the
 * other does. match_nodes and the helpers for children and alts call each other down the trees and
 * stop at the first difference. match_documents then uses the collected pairs to carry node ids
 * across, so that maps keyed by node can be compared although the ids differ. A pair is added
 * before its nodes are compared, so after a mismatch the list holds a part of the walk, which
 * match_documents drops.
 */
#include "penloft/core/storage/match.h"

#include <algorithm>

#include "penloft/core/model/changed_nodes.h"

namespace penloft::core::storage {

namespace {

bool match_children(const std::vector<DocNode>& a, const std::vector<DocNode>& b,
                    const AltConfiguration& a_configuration,
                    const AltConfiguration& b_configuration, NodePairs& pairs) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!match_nodes(a[i], b[i], a_configuration, b_configuration, pairs)) return false;
    return true;
}

// A position past a label list is no label.
std::optional<std::string> label_at(const AltNode& alt, size_t i) {
    return i < alt.labels.size() ? alt.labels[i] : std::nullopt;
}

bool match_alts(const AltNode& a, const AltNode& b, const AltConfiguration& a_configuration,
                const AltConfiguration& b_configuration, NodePairs& pairs) {
    if (a.name != b.name || a.children.size() != b.children.size()) return false;
    // Labels are compared position by position, not list to list: with two children, a list of one
    // label equals the same list with an empty label after it.
    for (size_t i = 0; i < a.children.size(); ++i)
        if (label_at(a, i) != label_at(b, i)) return false;
    // Ids differ between the documents, so takes are compared by position. An alt without an entry
    // matches one whose entry names its first child: both give 0.
    if (active_take_index(a, a_configuration) != active_take_index(b, b_configuration))
        return false;
    return match_children(a.children, b.children, a_configuration, b_configuration, pairs);
}

// Looks up without inserting and answers by reference, so the fallback is static and outlives the
// call. A node without an entry thereby equals one whose entry is empty.
template <class Map>
const typename Map::mapped_type& entry_or_empty(const Map& map, const Ulid& node) {
    static const typename Map::mapped_type empty;
    const auto found = map.find(node);
    return found == map.end() ? empty : found->second;
}

// The walk over the pairs sees paired nodes alone; comparing sizes first catches a surplus entry
// under an id outside the tree.
template <class Map>
bool same_per_node(const Map& a, const Map& b, const NodePairs& pairs) {
    if (a.size() != b.size()) return false;
    return std::all_of(pairs.begin(), pairs.end(), [&](const auto& pair) {
        return entry_or_empty(a, pair.first) == entry_or_empty(b, pair.second);
    });
}

}  // namespace

bool match_nodes(const DocNode& a, const DocNode& b, const AltConfiguration& a_configuration,
                 const AltConfiguration& b_configuration, NodePairs& pairs) {
    pairs.emplace_back(a.id(), b.id());
    if (const auto* text = a.get<TextNode>()) {
        const auto* other = b.get<TextNode>();
        return other && text->text == other->text;
    }
    if (const auto* marker = a.get<MarkerNode>()) {
        const auto* other = b.get<MarkerNode>();
        return other && same_marker(marker->marker, other->marker);
    }
    if (const auto* seq = a.get<SeqNode>()) {
        const auto* other = b.get<SeqNode>();
        return other &&
               match_children(seq->children, other->children, a_configuration, b_configuration,
                              pairs);
    }
    // Text, marker and sequence are ruled out by now, so `a` is dereferenced as an alt without a
    // test. A further node kind needs its own branch above.
    const auto* other = b.get<AltNode>();
    return other && match_alts(*a.get<AltNode>(), *other, a_configuration, b_configuration, pairs);
}

std::optional<NodePairs> match_documents(const Document& a, const Document& b) {
    NodePairs pairs;
    if (!match_nodes(a.root, b.root, a.configuration, b.configuration, pairs)) return std::nullopt;
    if (a.comments != b.comments || !same_per_node(a.anchors, b.anchors, pairs) ||
        !same_per_node(a.marks, b.marks, pairs))
        return std::nullopt;
    return pairs;
}

// With children x, y, z and an entry naming y the answer is 1. An alt without children also gives
// 0, so the result alone does not prove that there is a child to index.
size_t active_take_index(const AltNode& alt, const AltConfiguration& configuration) {
    const auto entry = configuration.find(alt.id);
    if (entry == configuration.end()) return 0;
    const auto take = std::find_if(alt.children.begin(), alt.children.end(),
                                   [&](const DocNode& child) { return child.id() == entry->second; });
    return take == alt.children.end() ? 0 : static_cast<size_t>(take - alt.children.begin());
}

}  // namespace penloft::core::storage
