// Keeps a session's document's comments and anchors in step while the document is patched node
// by node, so that a comment added, or text around one edited, costs what it touched rather
// than a read of every comment and every text. The session's thread only.
#pragma once

#include <set>
#include <unordered_map>
#include <vector>

#include "penloft/core/model/document.h"
#include "penloft/core/model/peer.h"
#include "penloft/core/model/ulid.h"

namespace penloft::core {

class CommentUpkeep {
public:
    // Follows `document` as a whole read gave it; `anchors_left_out` when that read left out
    // anchors naming comments without a readable entry.
    void reset(const Document& document, bool anchors_left_out);

    // The node's anchors as it reads now (none when it is gone): they replace its listed ones,
    // and the comments it gained or lost are settled later.
    void set_anchors(Document& document, const Ulid& node, std::vector<CommentAnchor> anchors);
    // The comment's entry changed.
    void touch(const Ulid& comment);
    // Lists every touched comment that some anchor names, as its entry reads now, and drops the
    // others. False when only a whole read gives the document: an anchored comment does not read,
    // or anchors left out by the last whole read may name a touched comment.
    [[nodiscard]] bool settle(Document& document, const Peer& peer);

private:
    // The nodes anchoring each listed comment.
    std::unordered_map<Ulid, std::set<Ulid>, UlidHash> nodes_of_;
    std::vector<Ulid> touched_;
    bool anchors_left_out_ = false;
};

}  // namespace penloft::core
