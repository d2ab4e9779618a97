// Whether the ops an import merged name what comes before them: a tree op's nodes must be
// earlier creations of its own tree, and an op on a container that is no root must come after
// the op that made that container. A move of a node its tree never created, or ops written to
// a container no op made, are what a damaged change carries, and a document holding part of
// the history applies them otherwise than a fresh replay does. The caller holds the op log's
// lock.
#pragma once

#include "vorn/encoding/version_ops.h"
#include "vorn/oplog/oplog.h"

namespace vorn {

// Checks the ops of the `applied` spans, which the op log holds: one look-up per node named
// and per container written to.
bool ops_name_earlier_ids(OpLog& oplog, const VersionRange& applied);

}  // namespace vorn
