/*
 * Counts words as transitions from a non-word character to a word character, and words the status
 * label from the totals. The range count judges each character in place, looking around it for a
 * section separator, while the whole-text count first rewrites separators as line feeds and then
 * needs only the white space test. Both must agree on what a separator is, or counts summed over
 * ranges would drift from the whole.
 */
#include "penloft/shared/words/count.h"

#include <unicode/uchar.h>

#include "penloft/core/fatal.h"
#include "penloft/shared/text/utf8.h"
#include "penloft/shared/words/format_count.h"

namespace penloft::shared::words {

namespace {

constexpr std::string_view section_separator = "---\n\n";

bool on_boundary(std::string_view text, size_t offset) {
    return offset == text.size() || (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

}  // namespace

bool is_white_space(char32_t c) {
    // ASCII is settled without the Unicode lookup; tab to carriage return covers the line feed,
    // vertical tab and form feed between them.
    if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool is_word_char(std::string_view text, size_t offset, char32_t c) {
    if (is_white_space(c)) return false;
    if (c != U'-') return true;
    // The hyphen may be the first, second or third of a separator, so starts 0, 1 and 2 bytes back
    // are tried. In "----\n\n" the first hyphen is a word character and the other three are the
    // separator's.
    for (size_t back = 0; back <= 2 && back <= offset; ++back) {
        if (text.substr(offset - back).starts_with(section_separator)) return false;
    }
    return true;
}

uint64_t count_range(std::string_view text, size_t start, size_t end) {
    if (start > end || end > text.size() || !on_boundary(text, start) || !on_boundary(text, end))
        fatal("a word count range lies on character boundaries inside its text");
    bool in_word = false;
    // The character before the range tells whether a word is already running: in "one two", [0, 2)
    // counts 1 and [2, 7) counts only "two", which adds up to 2.
    if (start > 0) {
        const DecodedChar before = char_before(text, start);
        in_word = is_word_char(text, start - before.length, before.c);
    }
    uint64_t words = 0;
    for (size_t at = start; at < end;) {
        const DecodedChar decoded = char_at(text, at);
        const bool word = is_word_char(text, at, decoded.c);
        if (word && !in_word) ++words;
        in_word = word;
        at += decoded.length;
    }
    return words;
}

uint64_t count(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        if (text.substr(at).starts_with(section_separator)) {
            // The line feeds stay so that words on either side of a separator remain apart:
            // "a---\n\nb" holds two.
            plain += "\n\n";
            at += section_separator.size();
        } else {
            plain += text[at++];
        }
    }
    uint64_t words = 0;
    bool in_word = false;
    for (size_t at = 0; at < plain.size();) {
        const DecodedChar decoded = char_at(plain, at);
        const bool word = !is_white_space(decoded.c);
        if (word && !in_word) ++words;
        in_word = word;
        at += decoded.length;
    }
    return words;
}

std::optional<std::string> count_label(uint64_t total, bool has_selection,
                                       uint64_t selection_count) {
    if (total == 0) return std::nullopt;
    const std::string noun = total == 1 ? " word" : " words";
    // An empty selection, or one without words, shows the total alone.
    if (has_selection && selection_count != 0)
        return format_count(selection_count) + " of " + format_count(total) + noun;
    return format_count(total) + noun;
}

}  // namespace penloft::shared::words
