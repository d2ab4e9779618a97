/*
 * Maintains an index from each comment to the nodes that anchor it, and uses it to patch the
 * document's comment list. Anchor changes go into the document at once, while comments that gained
 * or lost a node are queued. Settling then rereads or drops just the queued ones. The index must
 * first be filled from a full read.
 */
#include "penloft/core/session/comment_upkeep.h"

#include <algorithm>
#include <utility>

#include "penloft/core/model/node_reader.h"

namespace penloft::core {

void CommentUpkeep::reset(const Document& document, bool anchors_left_out) {
    nodes_of_.clear();
    touched_.clear();
    anchors_left_out_ = anchors_left_out;
    for (const auto& [node, anchors] : document.anchors) {
        for (const CommentAnchor& anchor : anchors)
            nodes_of_[anchor.comment].insert(node);
    }
}

void CommentUpkeep::set_anchors(Document& document, const Ulid& node,
                                std::vector<CommentAnchor> anchors) {
    const auto listed = document.anchors.find(node);
    const std::set<Ulid> before =
        listed == document.anchors.end() ? std::set<Ulid>() : comment_ids(listed->second);
    const std::set<Ulid> after = comment_ids(anchors);
    // Comments present both before and after are not queued: a moved anchor changes neither their
    // entry nor whether they are listed.
    for (const Ulid& comment : before) {
        if (after.contains(comment)) continue;
        nodes_of_[comment].erase(node);
        touch(comment);
    }
    for (const Ulid& comment : after) {
        if (before.contains(comment)) continue;
        nodes_of_[comment].insert(node);
        touch(comment);
    }
    if (anchors.empty()) {
        if (listed != document.anchors.end()) document.anchors.erase(listed);
    } else {
        document.anchors[node] = std::move(anchors);
    }
}

void CommentUpkeep::touch(const Ulid& comment) {
    if (std::ranges::find(touched_, comment) == touched_.end()) touched_.push_back(comment);
}

bool CommentUpkeep::settle(Document& document, const Peer& peer) {
    // The queue is emptied even when this returns false, and some comments may already be updated
    // by then, so the caller must follow with a whole read.
    const std::vector<Ulid> touched = std::exchange(touched_, {});
    if (touched.empty()) return true;
    // Such a comment may now read, and its anchors on nodes nobody touched be listed again.
    if (anchors_left_out_) return false;
    for (const Ulid& comment : touched) {
        const auto nodes = nodes_of_.find(comment);
        if (nodes == nodes_of_.end() || nodes->second.empty()) {
            if (nodes != nodes_of_.end()) nodes_of_.erase(nodes);
            document.comments.erase(comment);
            continue;
        }
        auto entry = read_comment_alone(peer, comment);
        if (!entry) return false;
        document.comments.insert_or_assign(comment, std::move(*entry));
    }
    return true;
}

}  // namespace penloft::core
