// A comment as the comments pane lists it: its record with the words it covers, where they
// stand in the tree and where they show on the page. Plain value.
#pragma once

#include <string>
#include <vector>

#include "penloft/core/model/document.h"
#include "penloft/core/model/peer.h"
#include "penloft/core/model/projection.h"
#include "penloft/core/model/ulid.h"

namespace penloft::core {

struct AnchoredComment {
    Ulid id;
    Comment comment;
    // Its ranges on text nodes of the tree, by the node's place in a walk of every take, then
    // by start.
    std::vector<TextSegment> anchors;
    // The covered chars of each anchor, in anchor order.
    std::vector<std::string> quotes;
    // The projected ranges of the anchors that show, in anchor order.
    std::vector<OffsetRange> visible;
};

}  // namespace penloft::core
