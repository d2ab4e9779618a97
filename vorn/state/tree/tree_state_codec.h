// The stored bytes of a tree state: every node, live and deleted, with its parent, its key and
// the op that last placed it. Sibling order is not stored; it follows from the keys and op
// ids. Functions keep no state; any thread.
//
//   peer table   LEB128 count k, then k peers as u64 little-endian
//   columnar     4 fields:
//     node ids   2 columns: peer index (u64 delta-RLE), counter (i32 delta-RLE)
//     nodes      5 columns: parent (u64 delta-RLE: 0 top level, 1 deleted root, r + 2 the
//                node of row r), move peer index (u64 delta-RLE), move counter (i32
//                delta-RLE), move lamport - move counter (i32 delta-RLE, wrapping), key index
//                (u64 plain)
//     positions  byte string: the distinct keys in ascending order, columnar [common prefix
//                with the previous key (u64 RLE), rest (plain byte strings)]
//     reserved   byte string, written empty
// Nodes are listed family by family: the top level's children in order, then, child by child,
// each child's descendants the same way; then the deleted root's family likewise.
#pragma once

#include <cstddef>

#include "vorn/common/bytes.h"
#include "vorn/common/container_idx.h"
#include "vorn/common/errors.h"
#include "vorn/common/ids.h"
#include "vorn/common/result.h"
#include "vorn/state/tree/tree_state.h"

namespace vorn {

// The deepest tree a decoder accepts: values and walks over the tree nest this deep.
inline constexpr size_t kMaxTreeDepth = 1024;

Bytes encode_tree_state(const TreeState& state);

// A new state for the container and the document's current peer. Failures are DecodeErrors,
// "Decode tree state failed: " and the cause, or the position arena's own texts; besides the
// causes every state decoder knows, a repeated node id ("duplicate node id"), children that do
// not ascend ("children out of order"), a node below itself ("parent cycle") and a node deeper
// than kMaxTreeDepth ("tree too deep").
[[nodiscard]] Result<TreeState, VornError> decode_tree_state(ByteSpan bytes, ContainerIdx idx,
                                                             PeerID peer);

}  // namespace vorn
