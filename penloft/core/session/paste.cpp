// Paste: a fragment or plain text in place of the selection, as one step that one undo takes
// back. Content from outside is checked before anything changes.
#include <algorithm>
#include <utility>

#include "penloft/core/format/fragment_paste.h"
#include "penloft/core/import/line_ends.h"
#include "penloft/core/model/rope.h"
#include "penloft/core/session/session.h"
#include "vorn/common/bytes.h"

namespace penloft::core {

namespace {

struct Segment {
    std::string_view text;
    std::vector<Mark> marks;
};

// The text cut where a mark range starts or ends, each piece with the marks covering it whole.
std::vector<Segment> segments_of(const TextNode& node, const MarksMap& marks) {
    const uint64_t length = node.text.char_count();
    const std::vector<MarkRange>& ranges = node_marks(marks, node.id);
    std::vector<uint64_t> bounds = {0, length};
    for (const MarkRange& range : ranges) {
        for (const uint64_t bound : {range.start, range.end}) {
            if (bound <= length) bounds.push_back(bound);
        }
    }
    std::ranges::sort(bounds);
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    std::vector<Segment> segments;
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        Segment segment{node.text.slice(bounds[i], bounds[i + 1]), {}};
        for (const Mark mark : all_marks) {
            const bool covered = std::ranges::any_of(ranges, [&](const MarkRange& r) {
                return r.mark == mark && r.start <= bounds[i] && r.end >= bounds[i + 1];
            });
            if (covered) segment.marks.push_back(mark);
        }
        segments.push_back(std::move(segment));
    }
    return segments;
}

}  // namespace

SessionResult<void> Session::in_paste_step(const std::function<SessionResult<void>()>& edit) {
    TRY(give_peer_its_document());
    commit(StepKind::Paste);
    const bool outermost = !in_compound_;
    in_compound_ = true;
    SessionResult<void> done = edit();
    in_compound_ = !outermost;
    // The next keystroke starts a step of its own.
    if (outermost) end_merging();
    return done;
}

SessionResult<void> Session::paste(const Fragment& outside) {
    if (outside.nodes.empty()) return {};
    // A fragment from another process may name nodes twice or mark past its texts.
    auto checked = checked_fragment(outside);
    if (!checked) return std::unexpected(SessionError::UnfitPaste{std::move(checked).error()});
    const Fragment& fragment = *checked;
    if (caret_ && std::ranges::any_of(fragment.nodes, fragment::has_markers) &&
        !enclosing_alts(caret_->node).empty()) {
        return std::unexpected(SessionError::ParagraphBreakInAlt{});
    }
    return in_paste_step([&]() -> SessionResult<void> {
        const CaretPosition at = TRY(insertion_point());
        const bool texts_only = std::ranges::all_of(
            fragment.nodes, [](const DocNode& node) { return node.get<TextNode>() != nullptr; });
        if (texts_only) return paste_texts(at, fragment);
        return paste_nodes_at(at, fragment::with_fresh_ids(fragment));
    });
}

SessionResult<void> Session::paste_texts(CaretPosition at, const Fragment& fragment) {
    for (const DocNode& node : fragment.nodes) {
        for (const Segment& segment : segments_of(*node.get<TextNode>(), fragment.marks)) {
            TRY(peer_.insert_marked_text(at.node, at.offset, segment.text, segment.marks));
            after_text_edit(at.node, at.offset, 0, segment.text);
            at.offset += utf8_char_count(segment.text);
        }
    }
    configuration_snapshot_.reset();
    alt_context_.reset();
    caret_ = at;
    typing_marks_ = TypingMarks{at.node, at.offset, {}};
    return {};
}

SessionResult<void> Session::paste_nodes_at(const CaretPosition& at, const Fragment& fragment) {
    const Ulid after = TRY(peer_.paste_nodes(at.node, at.offset, fragment.nodes,
                                             fragment.configuration, fragment.marks));
    refresh_projection();
    configuration_snapshot_.reset();
    alt_context_.reset();
    caret_ = CaretPosition{after, 0};
    return {};
}

SessionResult<void> Session::paste_text(std::string_view outside) {
    if (!vorn::is_utf8(
            vorn::ByteSpan(reinterpret_cast<const uint8_t*>(outside.data()), outside.size()))) {
        return std::unexpected(SessionError::UnfitPaste{"the text is not UTF-8"});
    }
    if (outside.empty()) return {};
    const std::string text = import::normalize_line_ends(outside);
    if (text.find('\n') == std::string::npos) {
        TRY(replace_selection(text));
        typed_run_ = 0;
        return {};
    }
    if (caret_ && !enclosing_alts(caret_->node).empty()) {
        return std::unexpected(SessionError::ParagraphBreakInAlt{});
    }
    return in_paste_step([&]() -> SessionResult<void> { return paste_lines(text); });
}

SessionResult<void> Session::paste_lines(std::string_view text) {
    // Each piece of text after the first follows a break of the given kind.
    std::vector<std::pair<MarkerKind, std::string_view>> pieces;
    for (const std::string_view paragraph : import::split_paragraphs(text)) {
        MarkerKind kind = MarkerKind::para();
        size_t start = 0;
        for (size_t end = paragraph.find('\n'); end != std::string_view::npos;
             start = end + 1, end = paragraph.find('\n', start)) {
            pieces.emplace_back(kind, paragraph.substr(start, end - start));
            kind = MarkerKind::line_break();
        }
        pieces.emplace_back(kind, paragraph.substr(start));
    }
    // The first piece replaces the selection. A first break at the document's very end goes
    // after everything there; anywhere else the caret is in a plain text, so the later lines go
    // in as one edit there and the document is read once at the end instead of after each break.
    TRY(replace_selection(pieces.front().second));
    if (pieces.size() == 1) return {};
    size_t first_line = 1;
    if (shown_caret(*projection()) == projection()->len) {
        TRY(break_at_caret(pieces[1].first));
        TRY(replace_selection(pieces[1].second));
        first_line = 2;
    }
    if (pieces.size() == first_line) return {};
    typing_marks_.reset();
    const auto rest =
        peer_.break_into_lines(caret_->node, caret_->offset, std::span(pieces).subspan(first_line));
    if (rest) {
        const uint64_t typed = utf8_char_count(pieces.back().second);
        caret_ = CaretPosition{*rest, typed};
        for (size_t i = first_line; i < pieces.size(); ++i)
            typed_run_ += utf8_char_count(pieces[i].second);
    }
    refresh_projection();
    if (!rest) return std::unexpected(rest.error());
    return {};
}

}  // namespace penloft::core
