// A peer's comment operations: each commits, or leaves the document as it was.
#include "penloft/core/model/comment_writer.h"
#include "penloft/core/model/peer.h"

namespace penloft::core {

using vorn::VornValue;

bool Peer::comments_empty() const { return comments().len() == 0; }

// A missing key, a plain value and a container that is not a map all give the same Malformed
// error, so the operations that use this can write to the result without further checks.
Result<vorn::MapHandler> Peer::comment_map(const Ulid& comment) const {
    const auto entry = comments().get(comment.to_string());
    const vorn::Handler* handler = entry ? entry->as_handler() : nullptr;
    if (!handler || !handler->as_map()) return std::unexpected(Error::Malformed{"comment"});
    return *handler->as_map();
}

Result<void> Peer::add_comment(const Ulid& comment, const std::vector<TextSegment>& ranges,
                               const Comment& content) {
    return edit([&]() -> Result<void> {
        // Anchors go in before the entry, so a node that text_lookup cannot find fails the edit
        // before the comment is written. Empty ranges are no failure: a comment whose ranges are
        // all empty still gets its entry.
        for (const TextSegment& range : ranges) {
            const vorn::TextHandler text = TRY(text_lookup(range.node));
            TRY(mark_comment_range(text, comment, range.start, range.end));
        }
        return write_comment(comments(), comment, content);
    });
}

Result<void> Peer::add_reply(const Ulid& comment, const Reply& reply) {
    return edit([&]() -> Result<void> {
        const vorn::MapHandler entry = TRY(comment_map(comment));
        const auto replies = entry.get("replies");
        const vorn::Handler* list = replies ? replies->as_handler() : nullptr;
        // The list comes from write_comment, so its absence means a damaged entry and is reported,
        // not repaired.
        if (!list || !list->as_list()) return std::unexpected(Error::Malformed{"replies"});
        return append_reply(*list->as_list(), reply);
    });
}

Result<void> Peer::resolve_comment(const Ulid& comment, const Resolution& resolution) {
    return edit([&]() -> Result<void> {
        const vorn::MapHandler entry = TRY(comment_map(comment));
        // The same "by" and "at" layout that write_comment gives a resolved comment; the two must
        // stay in step.
        const vorn::Handler resolved =
            TRY(entry.insert_container("resolved", vorn::Handler(vorn::MapHandler::new_detached())));
        TRY(write_author(*resolved.as_map(), "by", resolution.by));
        TRY(resolved.as_map()->insert("at", VornValue::from_str(rfc3339_text(resolution.at))));
        return {};
    });
}

Result<void> Peer::reopen_comment(const Ulid& comment) {
    return edit([&]() -> Result<void> {
        const vorn::MapHandler entry = TRY(comment_map(comment));
        // Removing the key is all that reopening takes; who resolved the comment, and when, goes
        // with it.
        TRY(entry.delete_("resolved"));
        return {};
    });
}

}  // namespace penloft::core
