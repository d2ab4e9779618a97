// Comments: adding, replying, resolving and reopening, each one step; and the listing of
// comments with the words they cover, in document order and in the order they show.
#include <algorithm>
#include <map>
#include <unordered_map>

#include "penloft/core/model/clock.h"
#include "penloft/core/session/session.h"

namespace penloft::core {

namespace {

// A text node holding anchors, with its place in a pre-order walk of every take.
struct NumberedText {
    size_t number = 0;
    // Points into the walked tree, so it holds only while that tree is unchanged.
    const TextNode* node = nullptr;
};

// `next` is shared through the whole recursion and counts every node, not just texts, so a smaller
// number means earlier in the document. Only texts that have anchors are recorded.
void number_texts(const DocNode& node, const AnchorsMap& anchors, size_t& next,
                  std::unordered_map<Ulid, NumberedText, UlidHash>& found) {
    const size_t number = next++;
    if (const auto* text = node.get<TextNode>()) {
        if (anchors.contains(text->id)) found.emplace(text->id, NumberedText{number, text});
    } else if (const auto* children = node.children()) {
        for (const DocNode& child : *children)
            number_texts(child, anchors, next, found);
    }
}

struct Placed {
    size_t number = 0;
    TextSegment anchor;
};

// The anchor must lie wholly within one shown run of its node; otherwise it has no visible range.
std::optional<OffsetRange> shown_range(const Projection& projection, const TextSegment& anchor) {
    for (const TextEntry& entry : projection.texts) {
        if (entry.node != anchor.node || entry.local.start > anchor.start ||
            anchor.end > entry.local.end) {
            continue;
        }
        // A run with local 5..20 shown at 105..120 gives a shift of 100, so anchor 8..12 shows at
        // 108..112. If the global start is the smaller, the unsigned shift wraps and the additions
        // wrap it back. The `max` turns an anchor whose end precedes its start into an empty
        // range.
        const uint64_t shift = entry.global.start - entry.local.start;
        return OffsetRange{anchor.start + shift, std::max(anchor.start, anchor.end) + shift};
    }
    return std::nullopt;
}

// Both comments must have a visible range, as `front()` is read unchecked. The id breaks ties,
// which keeps the order fixed.
bool first_shown_before(const AnchoredComment& a, const AnchoredComment& b) {
    return std::pair(a.visible.front().start, a.id) < std::pair(b.visible.front().start, b.id);
}

}  // namespace

// An empty list is refused before `commit`, so it opens no step.
SessionResult<Ulid> Session::add_comment(const std::vector<TextSegment>& pieces,
                                         const Author& author, std::string body) {
    if (pieces.empty()) return std::unexpected(SessionError::NothingToComment{});
    const Ulid id = clock::new_ulid();
    const Comment record{author, clock::now(), std::move(body), {}, std::nullopt};
    commit(StepKind::Comment);
    TRY(peer_.add_comment(id, pieces, record));
    refresh_projection();
    return id;
}

// With no selection, or one that covers no text, there are no segments and the call ends in
// NothingToComment.
SessionResult<Ulid> Session::add_comment_at(const Author& author, std::string body) {
    return add_comment(selection_segments(), author, std::move(body));
}

SessionResult<Ulid> Session::reply(const Ulid& comment, const Author& author, std::string body) {
    if (!document_.comments.contains(comment)) {
        return std::unexpected(SessionError::NoComment{comment});
    }
    const Reply record{clock::new_ulid(), author, clock::now(), std::move(body)};
    commit(StepKind::Reply);
    TRY(peer_.add_reply(comment, record));
    refresh_projection();
    return record.id;
}

// True when the comment was resolved now; false when it already was, in which case no step is
// opened and the first resolution stays.
SessionResult<bool> Session::resolve_comment(const Ulid& comment, const Author& by) {
    const auto found = document_.comments.find(comment);
    if (found == document_.comments.end()) {
        return std::unexpected(SessionError::NoComment{comment});
    }
    if (found->second.resolved) return false;
    const Resolution resolution{by, clock::now()};
    commit(StepKind::Resolve);
    TRY(peer_.resolve_comment(comment, resolution));
    refresh_projection();
    return true;
}

SessionResult<bool> Session::reopen_comment(const Ulid& comment) {
    const auto found = document_.comments.find(comment);
    if (found == document_.comments.end()) {
        return std::unexpected(SessionError::NoComment{comment});
    }
    if (!found->second.resolved) return false;
    commit(StepKind::Reopen);
    TRY(peer_.reopen_comment(comment));
    refresh_projection();
    return true;
}

// Numbers the anchored texts, groups the anchors by comment, then joins each group with its
// record, its quoted words and its visible ranges. The result is in document order, including
// comments whose text is not shown at present.
std::vector<AnchoredComment> Session::comments() const {
    std::vector<AnchoredComment> listed;
    if (document_.comments.empty() && document_.anchors.empty()) return listed;
    std::unordered_map<Ulid, NumberedText, UlidHash> texts;
    size_t next = 0;
    number_texts(document_.root, document_.anchors, next, texts);

    std::map<Ulid, std::vector<Placed>> placed;
    for (const auto& [node, anchors] : document_.anchors) {
        const auto text = texts.find(node);
        // Anchors on nodes the walk did not find are skipped, so every node in `placed` has an
        // entry in `texts` and the `at` calls below cannot throw.
        if (text == texts.end()) continue;
        for (const CommentAnchor& anchor : anchors) {
            placed[anchor.comment].push_back(
                Placed{text->second.number, {node, anchor.start, anchor.end}});
        }
    }
    const auto shown = projection();
    for (const auto& [id, record] : document_.comments) {
        const auto anchors = placed.find(id);
        // A comment with no anchor left in the tree is not listed. That also guarantees at least
        // one anchor per entry, which `first_place` relies on.
        if (anchors == placed.end()) continue;
        std::vector<Placed>& order = anchors->second;
        std::ranges::sort(order, [](const Placed& a, const Placed& b) {
            return std::pair(a.number, a.anchor.start) < std::pair(b.number, b.anchor.start);
        });
        AnchoredComment entry{id, record, {}, {}, {}};
        for (const Placed& at : order) {
            const Rope& text = texts.at(at.anchor.node).node->text;
            entry.anchors.push_back(at.anchor);
            entry.quotes.emplace_back(text.slice(at.anchor.start, at.anchor.end));
            // Hidden anchors add nothing here, so `visible` can be shorter than `anchors` and the
            // two must not be matched by index.
            if (const auto range = shown_range(*shown, at.anchor)) entry.visible.push_back(*range);
        }
        listed.push_back(std::move(entry));
    }
    // By first anchor; the comments were taken in id order, which a stable sort keeps on ties.
    const auto first_place = [&](const AnchoredComment& c) {
        return std::pair(texts.at(c.anchors.front().node).number, c.anchors.front().start);
    };
    std::ranges::stable_sort(listed, [&](const AnchoredComment& a, const AnchoredComment& b) {
        return first_place(a) < first_place(b);
    });
    return listed;
}

// Builds the whole listing to find one entry, so avoid calling it in a loop; take `comments()`
// once instead.
std::optional<AnchoredComment> Session::comment(const Ulid& comment) const {
    for (AnchoredComment& entry : comments()) {
        if (entry.id == comment) return std::move(entry);
    }
    return std::nullopt;
}

std::vector<AnchoredComment> Session::open_comments_in_view() const {
    std::vector<AnchoredComment> walk = comments();
    // Comments without a visible range must go before the sort, whose comparison reads the first
    // one.
    std::erase_if(walk, [](const AnchoredComment& c) {
        return c.comment.resolved.has_value() || c.visible.empty();
    });
    std::ranges::sort(walk, first_shown_before);
    return walk;
}

std::optional<AnchoredComment> Session::next_comment(uint64_t position) const {
    for (AnchoredComment& entry : open_comments_in_view()) {
        // Strictly after: a comment starting at `position` itself is passed over, so stepping on
        // from the start of one comment moves ahead. There is no wrap to the first comment.
        if (entry.visible.front().start > position) return std::move(entry);
    }
    return std::nullopt;
}

std::optional<AnchoredComment> Session::previous_comment(uint64_t position) const {
    std::vector<AnchoredComment> walk = open_comments_in_view();
    // Walks backwards, so the first match is the nearest comment starting strictly before
    // `position`.
    for (auto it = walk.rbegin(); it != walk.rend(); ++it) {
        if (it->visible.front().start < position) return std::move(*it);
    }
    return std::nullopt;
}

}  // namespace penloft::core
