// Writing comments into a peer's "comments" map and their anchors onto texts. Each call records
// into the open transaction and commits nothing.
#pragma once

#include <cstdint>
#include <string_view>

#include "penloft/core/model/document.h"
#include "penloft/core/model/result.h"
#include "vorn/handler/handler.h"

namespace penloft::core {

// The comment's entry, keyed by its ULID text: a map of "author", "at", "body", "replies" and,
// while resolved, "resolved".
[[nodiscard]] Result<void> write_comment(const vorn::MapHandler& comments, const Ulid& id,
                                         const Comment& comment);
// A child map {"name", "kind"} under `key`.
[[nodiscard]] Result<void> write_author(const vorn::MapHandler& map, std::string_view key,
                                        const Author& author);
// A child map {"id", "author", "at", "body"} at the end of the list.
[[nodiscard]] Result<void> append_reply(const vorn::ListHandler& replies, const Reply& reply);
// Anchors the comment on [start, end), clamped to the text; an empty range is skipped.
[[nodiscard]] Result<void> mark_comment_range(const vorn::TextHandler& text, const Ulid& comment,
                                              uint64_t start, uint64_t end);

}  // namespace penloft::core
