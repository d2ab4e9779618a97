/*
 * Lays comments out as nested maps and lists in the document's containers. write_comment builds a
 * whole entry and shares write_author and append_reply with the code that later changes one, so
 * both produce the same layout. A failing step returns at once and leaves earlier writes in the
 * open transaction, which the caller has to settle.
 */
#include "penloft/core/model/comment_writer.h"

#include <algorithm>

#include "penloft/core/model/text_runs.h"

namespace penloft::core {

using vorn::VornValue;

namespace {

Result<vorn::MapHandler> insert_child_map(const vorn::MapHandler& map, std::string_view key) {
    // Later writes go through the handler that the insertion returns, not through the detached map
    // passed in.
    const vorn::Handler child = TRY(map.insert_container(key, vorn::Handler(vorn::MapHandler::new_detached())));
    return *child.as_map();
}

}  // namespace

Result<void> write_author(const vorn::MapHandler& map, std::string_view key, const Author& author) {
    const vorn::MapHandler child = TRY(insert_child_map(map, key));
    TRY(child.insert("name", VornValue::from_str(author.name)));
    TRY(child.insert("kind", VornValue::from_str(author_kind_text(author.kind))));
    return {};
}

Result<void> append_reply(const vorn::ListHandler& replies, const Reply& reply) {
    const vorn::Handler child =
        TRY(replies.insert_container(replies.len(), vorn::Handler(vorn::MapHandler::new_detached())));
    const vorn::MapHandler& map = *child.as_map();
    TRY(map.insert("id", VornValue::from_str(reply.id.to_string())));
    TRY(write_author(map, "author", reply.author));
    TRY(map.insert("at", VornValue::from_str(rfc3339_text(reply.at))));
    TRY(map.insert("body", VornValue::from_str(reply.body)));
    return {};
}

Result<void> write_comment(const vorn::MapHandler& comments, const Ulid& id, const Comment& comment) {
    const vorn::MapHandler entry = TRY(insert_child_map(comments, id.to_string()));
    TRY(write_author(entry, "author", comment.author));
    TRY(entry.insert("at", VornValue::from_str(rfc3339_text(comment.at))));
    TRY(entry.insert("body", VornValue::from_str(comment.body)));
    // The list is created even without replies, because Peer::add_reply expects to find it and
    // does not make one.
    const vorn::Handler replies =
        TRY(entry.insert_container("replies", vorn::Handler(vorn::ListHandler::new_detached())));
    for (const Reply& reply : comment.replies) TRY(append_reply(*replies.as_list(), reply));
    // The key is written only for a resolved comment, so its presence is itself the resolved
    // state.
    if (comment.resolved) {
        const vorn::MapHandler resolved = TRY(insert_child_map(entry, "resolved"));
        TRY(write_author(resolved, "by", comment.resolved->by));
        TRY(resolved.insert("at", VornValue::from_str(rfc3339_text(comment.resolved->at))));
    }
    return {};
}

Result<void> mark_comment_range(const vorn::TextHandler& text, const Ulid& comment, uint64_t start,
                                uint64_t end) {
    // Clamping comes before the emptiness test, so a range wholly past the end is skipped too. In
    // a text of length 10, [8, 15) becomes [8, 10), while [12, 15) ends up with its end before its
    // start and succeeds without a mark.
    end = std::min(end, text.len());
    if (start >= end) return {};
    TRY(text.mark(start, end, comment_style_key(comment), VornValue::from_bool(true),
                  vorn::TextHandler::PosUnit::Unicode));
    return {};
}

}  // namespace penloft::core
