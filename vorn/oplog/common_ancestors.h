// The common-ancestor search over the version graph: where two versions meet, and how the
// state at one can be brought to the other. Walks the graph backwards from both versions at
// once, newest operations first, with explicit heaps and stacks. Runs under the op log's lock
// and changes nothing but the graph's lazily loaded nodes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vorn/common/debug.h"
#include "vorn/common/ids.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/version.h"
#include "vorn/oplog/dag_search_order.h"
#include "vorn/oplog/vorn_dag.h"

namespace vorn {

// How the diff moves the state from one version to another. The search gives every mode but
// Import.
enum class VersionMoveMode : uint8_t {
    Checkout = 0,
    Import = 1,
    ImportGreaterUpdates = 2,
    Linear = 3
};

std::string to_string(VersionMoveMode mode);
void debug_fmt(DebugOut& out, VersionMoveMode mode);

struct CommonAncestors {
    Frontiers frontiers;
    VersionMoveMode mode = VersionMoveMode::Checkout;
};

// The latest versions contained in both a (where the caller stands) and b (where it goes).
CommonAncestors find_common_ancestors(VornDag& dag, const Frontiers& a, const Frontiers& b);

// One slice per ID of f, each its node cut to end at the ID; none when an ID has no node.
std::optional<std::vector<NodeSlice>> dag_ancestors_frontier_nodes(VornDag& dag,
                                                                   const Frontiers& f);
// The parents of a slice: its deps' slices and, when the deps skip it, its own peer's
// predecessor. None when a dep has no node.
std::optional<std::vector<NodeSlice>> dag_ancestors_expand(VornDag& dag, const NodeSlice& slice);
// Whether every ID of the set lies in the history of f.
bool dag_frontiers_include_ids(VornDag& dag, const Frontiers& f, const HashSet<ID>& ids);
// The last operation that every path from a and from b passes through; empty when none.
Frontiers dag_find_convergence_point(VornDag& dag, const Frontiers& a, const Frontiers& b);
// Whether the graph lacks the ID's node or the node of one of that node's deps.
bool dag_lacks_node_or_deps(VornDag& dag, ID id);

}  // namespace vorn
