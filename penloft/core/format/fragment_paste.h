// What paste needs of a fragment: whether a node holds markers, a copy under fresh ids, and the
// fragment that blocks read from HTML or RTF make. Pure functions; any thread.
#pragma once

#include <vector>

#include "penloft/core/format/fragment.h"
#include "penloft/core/import/block.h"
#include "penloft/core/model/doc_node.h"

namespace penloft::core::fragment {

// Whether the subtree holds a marker, the node itself included.
bool has_markers(const DocNode& node);

// Every node under a fresh ULID; configuration entries whose alt and take both were renamed,
// and marks of renamed nodes, follow under the new ids; the rest is dropped.
Fragment with_fresh_ids(const Fragment& fragment);

// The root's children (the root itself when it is no seq) of the document the blocks make,
// with its marks and no configuration; no blocks give no nodes.
Fragment from_blocks(const std::vector<import::Block>& blocks);

}  // namespace penloft::core::fragment
