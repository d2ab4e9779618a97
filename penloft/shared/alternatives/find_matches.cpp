/*
 * Finds a query in a text by testing one character index after another, and brings an earlier
 * result up to date after an edit. Matcher holds the query and the rules, and CharWindow decodes
 * only as much text as the tests ask for. change_of folds a series of splices into one change;
 * refind_matches keeps the matches before it, scans across it, and shifts the old matches once its
 * scan is in step with the old one.
 */
#include "penloft/shared/alternatives/find_matches.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "penloft/shared/text/utf8.h"

namespace penloft::shared {

namespace {

// A full lower-case mapping is at most three characters long.
struct Lowered {
    // Unused places must stay zero, because the equality below compares all three.
    std::array<char32_t, 3> chars{};
    uint8_t size = 0;
    bool operator==(const Lowered&) const = default;
};

// ASCII is lowered without calling ICU: 'A' (65) becomes 97. When ICU reports a failure the
// character stands as its own lowering.
Lowered full_lower(char32_t c) {
    if (c < 0x80) return {{c >= 'A' && c <= 'Z' ? c + 32 : c, 0, 0}, 1};
    UChar source[2];
    int32_t length = 0;
    U16_APPEND_UNSAFE(source, length, static_cast<UChar32>(c));
    UChar lowered[8];
    UErrorCode error = U_ZERO_ERROR;
    const int32_t written = u_strToLower(lowered, 8, source, length, "", &error);
    if (U_FAILURE(error)) return {{c, 0, 0}, 1};
    Lowered out;
    for (int32_t at = 0; at < written && out.size < out.chars.size();) {
        UChar32 point = 0;
        U16_NEXT(lowered, at, written, point);
        out.chars[out.size++] = static_cast<char32_t>(point);
    }
    return out;
}

std::u32string chars_of(std::string_view text) {
    std::u32string chars;
    chars.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const DecodedChar decoded = char_at(text, at);
        chars.push_back(decoded.c);
        at += decoded.length;
    }
    return chars;
}

// The characters of a text from one index on, decoded as the scan asks for them.
class CharWindow {
public:
    // `first_byte` must be the byte at which character `first_char` begins; nothing here checks
    // that the two agree.
    CharWindow(std::string_view text, uint64_t first_char, uint64_t first_byte)
        : text_(text), first_(first_char), next_byte_(first_byte) {}

    // The character at `index` (not before the first one); none past the end.
    std::optional<char32_t> at(uint64_t index) {
        while (index - first_ >= chars_.size()) {
            if (next_byte_ >= text_.size()) return std::nullopt;
            const DecodedChar decoded = char_at(text_, next_byte_);
            chars_.push_back(decoded.c);
            next_byte_ += decoded.length;
        }
        return chars_[index - first_];
    }

private:
    // Only a view, so the text must outlive the window.
    std::string_view text_;
    // The index in the text of chars_[0].
    uint64_t first_;
    uint64_t next_byte_;
    std::u32string chars_;
};

class Matcher {
public:
    // lowered_ runs parallel to query_ and is empty in a case-sensitive search, so it may be read
    // only after case_sensitive has been ruled out.
    Matcher(std::string_view query, FindOptions options)
        : query_(chars_of(query)), options_(options) {
        if (!options.case_sensitive) {
            for (const char32_t c : query_)
                lowered_.push_back(full_lower(c));
        }
    }

    uint64_t length() const { return query_.size(); }

    bool matches_at(CharWindow& window, uint64_t index) const {
        for (size_t k = 0; k < query_.size(); ++k) {
            const std::optional<char32_t> c = window.at(index + k);
            if (!c) return false;
            // Equal characters need no lowering, which is the costlier test.
            if (*c == query_[k]) continue;
            if (options_.case_sensitive || full_lower(*c) != lowered_[k]) return false;
        }
        if (!options_.whole_word) return true;
        // Only the characters just before and just after the match are judged; the start of the
        // text needs no check before it.
        return !(index > 0 && word_char_at(window, index - 1)) &&
               !word_char_at(window, index + query_.size());
    }

private:
    // The word rule looks at a character's two neighbours.
    static bool word_char_at(CharWindow& window, uint64_t index) {
        // Copies out the character and its neighbours, so that the rule needs no more of the text:
        // index 5 gives characters 4, 5 and 6 with `at` 1, and index 0 gives 0 and 1 with `at` 0.
        std::u32string around;
        uint64_t at = index;
        if (index > 0) {
            around.push_back(*window.at(index - 1));
            at = 1;
        } else {
            at = 0;
        }
        for (uint64_t k = index; k <= index + 1; ++k) {
            if (const auto c = window.at(k)) {
                around.push_back(*c);
            } else {
                break;
            }
        }
        return core::words::is_word_char_at(around, at);
    }

    std::u32string query_;
    std::vector<Lowered> lowered_;
    FindOptions options_;
};

// A match at an index reads the characters from two before it to two after it.
constexpr uint64_t reach = 2;

}  // namespace

std::vector<CharRange> find_matches(std::string_view text, std::string_view query,
                                    FindOptions options) {
    const Matcher matcher(query, options);
    // Must come before the scan, whose index of a match's last character would wrap around for a
    // length of 0.
    if (matcher.length() == 0) return {};
    CharWindow window(text, 0, 0);
    std::vector<CharRange> matches;
    // Goes on while a whole query still fits. "aa" in "aaaa" is tested at 0 and 2, giving [0, 2)
    // and [2, 4), and at 4 the text has run out.
    for (uint64_t i = 0; window.at(i + matcher.length() - 1);) {
        if (matcher.matches_at(window, i)) {
            matches.push_back({i, i + matcher.length()});
            i += matcher.length();
        } else {
            ++i;
        }
    }
    return matches;
}

std::optional<TextChange> change_of(std::span<const spans::TextSplice> splices) {
    std::optional<TextChange> combined;
    for (const spans::TextSplice& splice : splices) {
        if (splice.kind != 1) continue;
        const TextChange next{splice.position, splice.removed, char_count(splice.inserted)};
        if (!combined) {
            combined = next;
            continue;
        }
        // In the text between the two changes: what the first wrote and the second removed.
        const uint64_t low = std::min(combined->position, next.position);
        // `low` and `high` bound both changes in the middle text. Going back before the first
        // change, `high` loses what that inserted and regains what it removed; going past the
        // second it does the reverse. {5, 2, 3} then {10, 4, 1} gives low 5 and high 14, so 8
        // removed and 6 inserted.
        const uint64_t high =
            std::max(combined->position + combined->inserted, next.position + next.removed);
        combined = TextChange{low, high - combined->inserted + combined->removed - low,
                              high - next.removed + next.inserted - low};
    }
    return combined;
}

std::vector<CharRange> refind_matches(const DocumentText& text, std::string_view query,
                                      FindOptions options, std::span<const CharRange> before,
                                      const TextChange& change) {
    const Matcher matcher(query, options);
    const uint64_t m = matcher.length();
    if (m == 0) return {};
    const uint64_t p = change.position;
    // Matches whose reach ends before the change stand as they were.
    const auto kept_end =
        std::ranges::find_if(before, [&](const CharRange& match) { return match.end + reach > p; });
    std::vector<CharRange> matches(before.begin(), kept_end);
    // The first index whose test can read the change: with p 20 and m 3 it is 16, which reads up
    // to character 20. Earlier indexes past the last kept match failed before and read the same
    // characters now, so they are skipped.
    const uint64_t first_reaching = p > m + reach ? p - m - reach + 1 : 0;
    uint64_t i = std::max<uint64_t>(matches.empty() ? 0 : matches.back().end, first_reaching);

    // The whole-word test at `i` looks back two characters, so the window has to begin that much
    // earlier.
    const uint64_t window_start = i > reach ? i - reach : 0;
    CharWindow window(text.text, window_start, text.byte_of_char(window_start));
    const uint64_t changed_end = p + change.inserted;
    while (window.at(i + m - 1)) {
        // From here on even the two characters before `i` lie past the change, so a test here
        // reads only text that both versions share.
        if (i >= changed_end + reach) {
            // Past the change the scan meets the old one again at any place the old scan tested:
            // one not strictly inside an old match.
            const uint64_t old_i = i - change.inserted + change.removed;
            // With 2 characters removed and 5 inserted at 10, index 17 was 14 in the old text. An
            // old match [12, 15) would have made the old scan jump over 14, so this scan goes on;
            // index 18, old 15, is a place where both scans stand.
            const auto next = std::ranges::lower_bound(before, old_i, {}, &CharRange::start);
            const bool tested = next == before.begin() || std::prev(next)->end <= old_i;
            if (tested) {
                // From a shared place both scans find the same matches, so the rest only move by
                // the change in length. Adding before subtracting keeps the unsigned sums from
                // wrapping.
                for (auto it = next; it != before.end(); ++it)
                    matches.push_back({it->start + change.inserted - change.removed,
                                       it->end + change.inserted - change.removed});
                return matches;
            }
        }
        if (matcher.matches_at(window, i)) {
            matches.push_back({i, i + m});
            i += m;
        } else {
            ++i;
        }
    }
    // Reached when the text ends before the two scans meet.
    return matches;
}

namespace alternatives {

bool same_text(std::string_view a, std::string_view b, bool case_sensitive) {
    const std::u32string left = chars_of(a);
    const std::u32string right = chars_of(b);
    // Lengths are compared before lowering, so a character whose lowering has two characters does
    // not equal two separate ones.
    if (left.size() != right.size()) return false;
    for (size_t k = 0; k < left.size(); ++k) {
        if (left[k] == right[k]) continue;
        if (case_sensitive || full_lower(left[k]) != full_lower(right[k])) return false;
    }
    return true;
}

}  // namespace alternatives

}  // namespace penloft::shared
