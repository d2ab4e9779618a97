/*
 * Scans the text once, a character at a time, copying whole words with one space between them
 * until the limit is passed.
 */
#include "penloft/shared/export/shorten_words.h"

#include <string>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace penloft::shared::export_ {

namespace {

constexpr std::string_view ellipsis = "\u2026";

// Bytes that do not decode count as part of a word.
bool white_space_at(std::string_view text, size_t& next) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    auto offset = static_cast<int32_t>(next);
    UChar32 c;
    // Moves the offset on by at least one byte and sets c negative for ill-formed input, so both
    // scans below make progress.
    U8_NEXT(bytes, offset, static_cast<int32_t>(text.size()), c);
    next = static_cast<size_t>(offset);
    return c >= 0 && u_isUWhiteSpace(c);
}

}  // namespace

SharedText shorten_words(std::string_view text, size_t max_words) {
    std::string out;
    size_t words = 0;
    size_t position = 0;
    while (position < text.size()) {
        size_t next = position;
        if (white_space_at(text, next)) {
            position = next;
            continue;
        }
        size_t end = next;
        while (end < text.size()) {
            size_t after = end;
            if (white_space_at(text, after)) break;
            end = after;
        }
        // Tested only once a further word is found, so white space after the last kept word brings
        // no ellipsis. With a limit of 0, a text that has a word becomes "…" alone.
        if (words == max_words) {
            if (!out.ends_with(ellipsis)) out += ellipsis;
            break;
        }
        if (words > 0) out += ' ';
        out.append(text.substr(position, end - position));
        ++words;
        position = end;
    }
    return SharedText(out);
}

}  // namespace penloft::shared::export_
