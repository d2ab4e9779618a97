// Whether the tree ops an import merged name nodes of their own tree that come before them: a
// move or delete of a node, or a node placed under a parent, that its tree never created, or
// created in another tree, or only later, is what a damaged change carries. A document that
// holds part of the history would apply it otherwise than a fresh replay does. The caller
// holds the op log's lock.
#pragma once

#include "vorn/encoding/version_ops.h"
#include "vorn/oplog/oplog.h"

namespace vorn {

// Checks the ops of the `applied` spans, which the op log holds; one look-up per node named.
bool tree_ops_name_earlier_nodes(OpLog& oplog, const VersionRange& applied);

}  // namespace vorn
