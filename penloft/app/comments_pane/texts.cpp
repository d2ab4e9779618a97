#include "penloft/app/comments_pane/texts.h"

#include "penloft/shared/text/utf8.h"
#include "penloft/shared/words/count.h"

namespace penloft::app::comments_pane {

namespace {

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

std::string cut_text(std::string_view text, size_t max_chars) {
    std::string out;
    size_t offset = 0;
    for (size_t kept = 0; offset < text.size(); ++kept) {
        if (kept == max_chars) {
            out += "…";
            return out;
        }
        const shared::DecodedChar decoded = shared::char_at(text, offset);
        append_utf8(out, decoded.c);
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
    while (end > start) {
        const shared::DecodedChar decoded = shared::char_before(text, end);
        if (!shared::words::is_white_space(decoded.c)) break;
        end -= decoded.length;
    }
    return text.substr(start, end - start);
}

}  // namespace penloft::app::comments_pane
