/*
 * Records mark changes on texts looked up by node. Both ways of inserting text go through one
 * helper, which inserts first, reads back what marks the new characters ended up with, and
 * corrects only the difference. Pasting then also strips comment anchors from the inserted range.
 * The Peer methods do their lookups and changes inside edit(), and the first failing step ends the
 * work with its error.
 */
#include "penloft/core/model/mark_edits.h"

#include <algorithm>

#include "penloft/core/model/peer.h"
#include "penloft/core/model/rope.h"
#include "penloft/core/model/text_runs.h"

namespace penloft::core {

using Unit = vorn::TextHandler::PosUnit;

Result<void> set_mark_range(const vorn::TextHandler& text, Mark mark, uint64_t start, uint64_t end,
                            bool set) {
    const uint64_t len = text.len();
    // Only the end is clamped: a start at or past the end of the text leaves an empty range,
    // caught by the next check.
    const uint64_t e = std::min(end, len);
    if (start >= e) return {};
    if (set) {
        TRY(text.mark(start, e, style_key(mark), vorn::VornValue::from_bool(true), Unit::Unicode));
    } else {
        TRY(text.unmark(start, e, style_key(mark), Unit::Unicode));
    }
    return {};
}

Result<std::pair<uint64_t, uint64_t>> insert_with_marks(const vorn::TextHandler& text, uint64_t pos,
                                                        std::string_view s,
                                                        std::span<const Mark> marks) {
    TRY(text.insert(pos, s, Unit::Unicode));
    // Counted in characters, not bytes, to match Unit::Unicode: "né" at 3 gives end 5, though it
    // is three bytes long.
    const uint64_t end = pos + utf8_char_count(s);
    // Read after the insertion, since the new characters may have taken on marks from the text
    // around them.
    const std::vector<MarkRange> ranges = mark_ranges_of_runs(text.to_delta());
    for (const Mark mark : all_marks) {
        const bool wanted = std::find(marks.begin(), marks.end(), mark) != marks.end();
        const auto of_mark = [&](auto&& test) {
            return std::any_of(ranges.begin(), ranges.end(), [&](const MarkRange& r) {
                return r.mark == mark && test(r);
            });
        };
        if (wanted) {
            // For an insertion over [3, 5), a range [0, 5) covers it, while [0, 4) does not and
            // the mark is set over the whole insertion.
            const bool covered = of_mark([&](const MarkRange& r) { return r.start <= pos && r.end >= end; });
            if (!covered) TRY(set_mark_range(text, mark, pos, end, true));
        } else {
            // Ranges are half-open, so a mark over [0, 3) only touches an insertion at 3 and needs
            // no removal.
            const bool overlaps = of_mark([&](const MarkRange& r) { return r.start < end && r.end > pos; });
            if (overlaps) TRY(set_mark_range(text, mark, pos, end, false));
        }
    }
    return std::pair(pos, end);
}

Result<void> Peer::insert_marked_text(const Ulid& node, uint64_t offset, std::string_view text,
                                      const std::vector<Mark>& marks) {
    return edit([&]() -> Result<void> {
        const vorn::TextHandler handler = TRY(text_lookup(node));
        TRY(insert_with_marks(handler, offset, text, marks));
        return {};
    });
}

Result<void> Peer::paste_marked_text(const Ulid& node, uint64_t offset, std::string_view text,
                                     const std::vector<Mark>& marks) {
    return edit([&]() -> Result<void> {
        const vorn::TextHandler handler = TRY(text_lookup(node));
        const auto [start, end] = TRY(insert_with_marks(handler, offset, text, marks));
        for (const CommentAnchor& anchor : anchors_of_runs(handler.to_delta())) {
            // Anchors that merely touch the pasted text are left alone; for the others only the
            // pasted part is unmarked, so the comment stays on the text around it.
            if (anchor.start >= end || anchor.end <= start) continue;
            TRY(handler.unmark(start, end, comment_style_key(anchor.comment), Unit::Unicode));
        }
        return {};
    });
}

Result<void> Peer::set_mark(const std::vector<TextSegment>& segments, Mark mark, bool set) {
    return edit([&]() -> Result<void> {
        for (const TextSegment& segment : segments) {
            const vorn::TextHandler handler = TRY(text_lookup(segment.node));
            TRY(set_mark_range(handler, mark, segment.start, segment.end, set));
        }
        return {};
    });
}

}  // namespace penloft::core
