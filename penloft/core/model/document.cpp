/*
 * Supplies the ordering and insertion of comment anchors, and the text forms of author kinds.
 */
#include "penloft/core/model/document.h"

#include <algorithm>
#include <tuple>

namespace penloft::core {

std::set<Ulid> comment_ids(std::span<const CommentAnchor> anchors) {
    std::set<Ulid> ids;
    for (const CommentAnchor& anchor : anchors)
        ids.insert(anchor.comment);
    return ids;
}

bool anchor_order(const CommentAnchor& a, const CommentAnchor& b) {
    return std::tie(a.start, a.end, a.comment) < std::tie(b.start, b.end, b.comment);
}

void add_comment_range(AnchorsMap& anchors, const Ulid& node, const Ulid& comment, uint64_t start,
                       uint64_t end) {
    const CommentAnchor anchor{comment, start, end};
    auto& list = anchors[node];
    // Inserting at the upper bound keeps the list sorted without a new sort, and puts an equal
    // anchor after those already there. As the list is filled at once, a newly created one does
    // not stay empty.
    list.insert(std::upper_bound(list.begin(), list.end(), anchor, anchor_order), anchor);
}

std::string_view author_kind_text(AuthorKind kind) {
    return kind == AuthorKind::Agent ? "agent" : "person";
}

std::optional<AuthorKind> parse_author_kind(std::string_view text) {
    if (text == "person") return AuthorKind::Person;
    if (text == "agent") return AuthorKind::Agent;
    // Matching is exact, so "Person" gives nothing.
    return std::nullopt;
}

}  // namespace penloft::core
