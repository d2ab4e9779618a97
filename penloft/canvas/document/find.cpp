// Find and replace: the matches of the find bar's query in the main column's own text, kept in
// step with every refresh, and replacing them through the session.
#include <algorithm>

#include "penloft/canvas/document/document_view.h"
#include "penloft/shared/alternatives/find_matches.h"
#include "penloft/shared/text/utf8.h"

namespace penloft::canvas::document {

namespace {

// Larger than any real match index, so the range test in has_current fails for it.
constexpr uint64_t kNoMatch = std::numeric_limits<uint64_t>::max();

// Both tests are needed before indexing matches: the status can be NoMatch while matches remain,
// as replace_current_match may leave it.
bool has_current(const FindState& find) {
    return find.status == FindStatus::Current && find.current < find.matches.size();
}

// After a replacement at `start` that left `length` characters: the first match after the new
// text, else the last one before it.
std::optional<size_t> match_after(std::span<const CharRange> matches, uint64_t start,
                                  uint64_t length) {
    // Matches within the new text are passed over, so replacing "a" with "aa" does not pick its
    // own result next. With start 10 and length 5, the first candidate starts at 15 or later.
    for (size_t i = 0; i < matches.size(); ++i)
        if (matches[i].start >= start + length) return i;
    // The test comes before the decrement, so the unsigned index stops at zero and an empty list
    // is never read.
    for (size_t i = matches.size(); i-- > 0;)
        if (matches[i].end <= start) return i;
    return std::nullopt;
}

}  // namespace

void DocumentView::set_find_query(std::optional<FindQuery> query, ui::Context<DocumentView>& cx) {
    // A new query starts as NoMatch, not Closed, because recompute_matches returns at once on
    // Closed.
    find_.status = query ? FindStatus::NoMatch : FindStatus::Closed;
    find_.query = std::move(query);
    find_.matches.clear();
    find_.current = kNoMatch;
    recompute_matches();
    reveal_->match = find_.status == FindStatus::Current;
    cx.notify();
}

void DocumentView::recompute_matches() {
    if (find_.status == FindStatus::Closed || !find_.query) return;
    const FindQuery& query = *find_.query;
    find_.matches.clear();
    for (const auto& found : shared::find_matches(shown()->text, query.needle,
                                                  {query.match_case, query.whole_word}))
        find_.matches.push_back({found.start, found.end});
    if (find_.matches.empty()) {
        find_.current = kNoMatch;
        find_.status = FindStatus::NoMatch;
        return;
    }
    // The first match ending at or after the caret becomes current, so a caret at a match's end
    // still belongs to it. With matches 2-5 and 9-12, caret 5 picks the first, 6 the second, and
    // 20 falls back to the last.
    const uint64_t caret = session_.caret_offset(*session_.projection());
    const auto at = std::ranges::find_if(find_.matches,
                                         [&](const CharRange& match) { return match.end >= caret; });
    find_.current = at == find_.matches.end() ? find_.matches.size() - 1
                                              : uint64_t(at - find_.matches.begin());
    find_.status = FindStatus::Current;
}

void DocumentView::select_current_match(ui::Context<DocumentView>& cx) {
    if (has_current(find_)) {
        const CharRange match = find_.matches[find_.current];
        // Matches are offsets of the main column's text.
        column_ = Column{};
        // The caret goes to the match's start and anchor_path_ is taken there, before the move to
        // the end. If the start cannot take the caret nothing more moves, but the search still
        // closes.
        if (set_caret(match.start, true)) {
            anchor_path_ = caret_cursor();
            move_caret_to(match.end, false, true, false, cx);
        }
    }
    set_find_query(std::nullopt, cx);
}

void DocumentView::replace_current_match(std::string_view replacement,
                                         ui::Context<DocumentView>& cx) {
    if (!has_current(find_)) return;
    // Copied, because the refresh below rebuilds the matches and the old start is needed after it.
    const CharRange match = find_.matches[find_.current];
    // The marked range holds character offsets, which the replacement can shift.
    marked_range_.reset();
    const core::OffsetRange range{match.start, match.end};
    for (const core::SessionError& error : session_.replace_ranges({&range, 1}, replacement))
        report_session_failure("replace", error);
    refresh(cx);
    cx.emit(ViewEvent::Replaced);
    if (find_.status == FindStatus::Closed) return;

    // The refresh chose a current match by the caret; this choice goes by the replaced place
    // instead. The length is in characters, as the matches are.
    const auto chosen = match_after(find_.matches, match.start, shared::char_count(replacement));
    if (!chosen) {
        // No match lies outside the new text, so there is none to step to, even if the new text
        // contains the query.
        if (find_.status != FindStatus::Current) return;
        find_.status = FindStatus::NoMatch;
        find_.current = 0;
    } else if (find_.status == FindStatus::Current && find_.current == *chosen) {
        return;
    } else {
        find_.status = FindStatus::Current;
        find_.current = *chosen;
    }
    reveal_->match = find_.status == FindStatus::Current;
    cx.notify();
}

void DocumentView::replace_all_matches(std::string_view replacement,
                                       ui::Context<DocumentView>& cx) {
    if (find_.status == FindStatus::Closed || find_.matches.empty()) return;
    marked_range_.reset();
    // All ranges are measured in the text as it stands and handed over in one call, so none has to
    // be adjusted here for the replacements before it.
    std::vector<core::OffsetRange> ranges;
    for (const CharRange& match : find_.matches)
        ranges.push_back({match.start, match.end});
    for (const core::SessionError& error : session_.replace_ranges(ranges, replacement))
        report_session_failure("replace", error);
    refresh(cx);
    cx.emit(ViewEvent::Replaced);
}

}  // namespace penloft::canvas::document
