/*
 * Splits a loaded document's comments by whether an anchor names them, and joins both groups again
 * for callers that need them all.
 */
#include "penloft/core/format/loaded.h"

#include <set>

namespace penloft::core::file {

void set_apart_unanchored(Loaded& loaded) {
    std::set<Ulid> anchored;
    for (const auto& [node, list] : loaded.document.anchors)
        for (const CommentAnchor& anchor : list)
            anchored.insert(anchor.comment);
    for (auto it = loaded.document.comments.begin(); it != loaded.document.comments.end();) {
        if (anchored.contains(it->first)) {
            ++it;
            continue;
        }
        // Replaces a comment already set apart under the same id.
        loaded.unanchored_comments.insert_or_assign(it->first, std::move(it->second));
        it = loaded.document.comments.erase(it);
    }
}

std::map<Ulid, Comment> all_comments(const Loaded& loaded) {
    std::map<Ulid, Comment> comments = loaded.document.comments;
    // Insert skips ids already present, so the document's own comment wins over an unanchored one.
    comments.insert(loaded.unanchored_comments.begin(), loaded.unanchored_comments.end());
    return comments;
}

}  // namespace penloft::core::file
