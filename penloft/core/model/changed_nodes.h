// Which nodes differ between two versions of one document whose shape is the same: only the
// texts, comment anchors and marks of text nodes may differ. Pure functions.
#pragma once

#include <optional>
#include <set>

#include "penloft/core/model/doc_node.h"
#include "penloft/core/model/document.h"
#include "penloft/core/model/ulid.h"

namespace penloft::core {

// The text nodes whose text, anchors or marks differ; none when the trees (ids, kinds, marker
// data, labels, names), the configurations or the comments differ.
std::optional<std::set<Ulid>> changed_nodes(const Document& a, const Document& b);

// Whether the two subtrees have the same shape; adds the text nodes whose text differs. Stops
// at the first difference of shape, leaving `changed` partly filled.
bool node_changes(const DocNode& a, const DocNode& b, std::set<Ulid>& changed);

// Whether two markers are alike: the same type and, for a section, the level; for an item,
// the ordered flag and the depth.
bool same_marker(const MarkerKind& a, const MarkerKind& b);

}  // namespace penloft::core
