// Reading one node of a peer's tree the way the whole document is read, for callers that patch
// a document already read instead of reading it all again. Main thread only, as the peer.
#pragma once

#include "penloft/core/model/peer.h"

namespace penloft::core {

// The node as Peer::document() reads it, a seq or an alt without its children; a text's marks
// go into `marks` and, when given, its comment anchors into `anchors`.
[[nodiscard]] Result<DocNode> read_node_alone(const Peer& peer, vorn::TreeID node, MarksMap& marks,
                                              AnchorsMap* anchors);

}  // namespace penloft::core
