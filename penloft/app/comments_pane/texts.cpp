/*
 * Works through UTF-8 one decoded character at a time, so a cut or a trim falls between characters
 * and not inside one.
 */
#include "penloft/app/comments_pane/texts.h"

#include "penloft/core/plain_text/chars.h"
#include "penloft/shared/text/utf8.h"
#include "penloft/shared/words/count.h"

namespace penloft::app::comments_pane {

std::string cut_text(std::string_view text, size_t max_chars) {
    std::string out;
    size_t offset = 0;
    for (size_t kept = 0; offset < text.size(); ++kept) {
        // Reached only while text is left, so a text of exactly the limit gets no ellipsis: with a
        // limit of 3, "abc" stays whole and "abcd" becomes "abc…".
        if (kept == max_chars) {
            out += "…";
            return out;
        }
        const shared::DecodedChar decoded = shared::char_at(text, offset);
        core::append_utf8(out, decoded.c);
        offset += decoded.length;
    }
    return out;
}

std::string_view trim_white_space(std::string_view text) {
    size_t start = 0;
    while (start < text.size()) {
        const shared::DecodedChar decoded = shared::char_at(text, start);
        if (!shared::words::is_white_space(decoded.c)) break;
        start += decoded.length;
    }
    size_t end = text.size();
    // Stops at `start`, so text made up of white space alone gives an empty view.
    while (end > start) {
        const shared::DecodedChar decoded = shared::char_before(text, end);
        if (!shared::words::is_white_space(decoded.c)) break;
        end -= decoded.length;
    }
    return text.substr(start, end - start);
}

}  // namespace penloft::app::comments_pane
