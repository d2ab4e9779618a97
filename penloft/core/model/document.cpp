#include "penloft/core/model/document.h"

#include <tuple>

namespace penloft::core {

bool anchor_order(const CommentAnchor& a, const CommentAnchor& b) {
    return std::tie(a.start, a.end, a.comment) < std::tie(b.start, b.end, b.comment);
}

std::string_view author_kind_text(AuthorKind kind) {
    return kind == AuthorKind::Agent ? "agent" : "person";
}

std::optional<AuthorKind> parse_author_kind(std::string_view text) {
    if (text == "person") return AuthorKind::Person;
    if (text == "agent") return AuthorKind::Agent;
    return std::nullopt;
}

}  // namespace penloft::core
