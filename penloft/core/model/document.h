// Document: the plain, engine-free value of a writer's document: its tree of nodes, the take
// in use of each choice point, the marks of each text, and the comments with their anchors.
// Everything that shows, exports, saves or copies a document works on this value.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "penloft/core/model/doc_node.h"
#include "penloft/core/model/marks.h"
#include "penloft/core/model/ulid.h"
#include "penloft/core/model/utc_time.h"

namespace penloft::core {

enum class AuthorKind : uint8_t { Person = 0, Agent = 1 };

struct Author {
    std::string name;
    AuthorKind kind = AuthorKind::Person;
    bool operator==(const Author&) const = default;
};

struct Reply {
    Ulid id;
    Author author;
    UtcTime at;
    std::string body;
    bool operator==(const Reply&) const = default;
};

struct Resolution {
    Author by;
    UtcTime at;
    bool operator==(const Resolution&) const = default;
};

// A comment thread; its ULID is its key in Document::comments.
struct Comment {
    Author author;
    UtcTime at;
    std::string body;
    // Oldest first.
    std::vector<Reply> replies;
    // Absent while the comment is open.
    std::optional<Resolution> resolved;
    bool operator==(const Comment&) const = default;
};

// A commented stretch [start, end) of a text node's characters.
struct CommentAnchor {
    Ulid comment;
    uint64_t start = 0;
    uint64_t end = 0;
    bool operator==(const CommentAnchor&) const = default;
};

// By (start, end, comment).
bool anchor_order(const CommentAnchor& a, const CommentAnchor& b);
// The comments that the anchors name.
std::set<Ulid> comment_ids(std::span<const CommentAnchor> anchors);

// From an alt's ULID to the ULID of its take in use.
using AltConfiguration = std::unordered_map<Ulid, Ulid, UlidHash>;
// From a text node's ULID to its anchors, sorted by anchor_order; no list is empty.
using AnchorsMap = std::map<Ulid, std::vector<CommentAnchor>>;

// Puts the range into the node's list in anchor_order; ranges are neither merged nor checked
// against the node's text.
void add_comment_range(AnchorsMap& anchors, const Ulid& node, const Ulid& comment, uint64_t start,
                       uint64_t end);

struct Document {
    // The top node.
    DocNode root;
    AltConfiguration configuration;
    std::map<Ulid, Comment> comments;
    AnchorsMap anchors;
    MarksMap marks;

    bool operator==(const Document&) const = default;
};

// Author kind texts: "person", "agent".
std::string_view author_kind_text(AuthorKind kind);
std::optional<AuthorKind> parse_author_kind(std::string_view text);

}  // namespace penloft::core
