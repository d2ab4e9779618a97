/*
 * Compares two documents and collects the ids of text nodes whose content differs, giving no
 * answer once their structure does. The cheap comparison of configuration and comments comes
 * first, then node_changes and children_change recurse through both trees in step, and last the
 * anchor and mark maps are compared. All of them fill one shared set. A false from any depth
 * passes straight up, and changed_nodes then drops the partly filled set.
 */
#include "penloft/core/model/changed_nodes.h"

#include <algorithm>
#include <vector>

namespace penloft::core {
namespace {

// Children are paired by index, so two swapped siblings meet with unequal ids and count as a
// difference of shape.
bool children_change(const std::vector<DocNode>& a, const std::vector<DocNode>& b,
                     std::set<Ulid>& changed) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!node_changes(a[i], b[i], changed)) return false;
    }
    return true;
}

// Adds every key whose list differs between the two maps, a missing list counting as empty.
template <class Map>
void add_differing_lists(const Map& a, const Map& b, std::set<Ulid>& changed) {
    // Static, so that the lambda can return a reference to it for a missing key; a local temporary
    // would dangle.
    static const typename Map::mapped_type none;
    const auto list = [](const Map& map, const Ulid& key) -> const typename Map::mapped_type& {
        const auto it = map.find(key);
        return it == map.end() ? none : it->second;
    };
    std::vector<Ulid> keys;
    for (const auto& [key, _] : a)
        keys.push_back(key);
    for (const auto& [key, _] : b)
        keys.push_back(key);
    // unique drops only adjacent duplicates, hence the sort: keys A, B and B, C become A, B, B, C
    // and then A, B, C.
    std::ranges::sort(keys);
    const auto [last, end] = std::ranges::unique(keys);
    keys.erase(last, end);
    for (const Ulid& key : keys) {
        if (list(a, key) != list(b, key)) changed.insert(key);
    }
}

}  // namespace

bool same_marker(const MarkerKind& a, const MarkerKind& b) {
    if (a.type != b.type) return false;
    switch (a.type) {
        case MarkerKind::Type::Section:
            return a.level == b.level;
        case MarkerKind::Type::Item:
            return a.ordered == b.ordered && a.depth == b.depth;
        case MarkerKind::Type::Para:
        case MarkerKind::Type::Break:
            return true;
    }
    return true;
}

bool node_changes(const DocNode& a, const DocNode& b, std::set<Ulid>& changed) {
    // Equal variant indexes are what make the unchecked b.get dereferences below valid.
    if (a.variant().index() != b.variant().index() || a.id() != b.id()) return false;
    if (const auto* text = a.get<TextNode>()) {
        if (text->text.str() != b.get<TextNode>()->text.str()) changed.insert(text->id);
        return true;
    }
    if (const auto* marker = a.get<MarkerNode>()) {
        return same_marker(marker->marker, b.get<MarkerNode>()->marker);
    }
    if (const auto* seq = a.get<SeqNode>()) {
        return children_change(seq->children, b.get<SeqNode>()->children, changed);
    }
    const auto& alt = *a.get<AltNode>();
    const auto& other = *b.get<AltNode>();
    return alt.labels == other.labels && alt.name == other.name &&
           children_change(alt.children, other.children, changed);
}

std::optional<std::set<Ulid>> changed_nodes(const Document& a, const Document& b) {
    if (a.configuration != b.configuration || a.comments != b.comments) return std::nullopt;
    std::set<Ulid> changed;
    if (!node_changes(a.root, b.root, changed)) return std::nullopt;
    add_differing_lists(a.anchors, b.anchors, changed);
    add_differing_lists(a.marks, b.marks, changed);
    return changed;
}

}  // namespace penloft::core
