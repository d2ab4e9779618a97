/*
 * Cuts a label to a number of characters, decoding UTF-8 one character at a time and cleaning each
 * as it is copied. Both functions advance by the decoder's reported length, so their counts agree.
 */
#include "penloft/app/history_pane/label_fit.h"

#include "ui/text/utf8.h"

namespace penloft::app::history_pane {

namespace {

constexpr std::string_view kEllipsis = "\u2026";
constexpr std::string_view kReplacement = "\uFFFD";

void append_scalar(std::string& out, std::string_view text, const ui::Utf8Char& read, size_t at) {
    // Malformed bytes become a valid U+FFFD, while one really present in the text is copied as it
    // is.
    if (read.code_point == 0xFFFD && text.substr(at, read.length) != kReplacement) {
        out += kReplacement;
    } else if (read.code_point == '\n' || read.code_point == '\r') {
        out += ' ';
    } else {
        out += text.substr(at, read.length);
    }
}

}  // namespace

size_t char_count(std::string_view text) {
    size_t count = 0;
    for (size_t at = 0; at < text.size(); at += ui::decode_utf8_char(text, at).length)
        ++count;
    return count;
}

std::string fit_label(std::string_view text, size_t room) {
    std::string out;
    if (room == 0) return out;
    // Only the characters that can show are read, however long the name.
    size_t kept = 0;
    size_t at = 0;
    size_t cut_at = std::string::npos;
    while (at < text.size()) {
        // Remembers where the ellipsis would go, since only a further character shows that it is
        // needed. With room 3, "abc" is returned whole, but "abcd" is cut back to "ab" and becomes
        // "ab…".
        if (kept == room - 1) cut_at = out.size();
        if (kept == room) {
            out.resize(cut_at);
            out += kEllipsis;
            return out;
        }
        const ui::Utf8Char read = ui::decode_utf8_char(text, at);
        append_scalar(out, text, read, at);
        at += read.length;
        ++kept;
    }
    return out;
}

}  // namespace penloft::app::history_pane
