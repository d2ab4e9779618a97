/*
 * Gathers the numbered paragraph styles of an RTF text and turns style names and outline levels
 * into heading levels. read_stylesheet goes through the tokens of the whole text once and keeps
 * only what stands directly inside an entry of the stylesheet group. The paragraph reader then
 * looks a style up by its number, tries its name with named_heading first and falls back on
 * outline levels through outline_heading.
 */
#include "penloft/core/rtf/stylesheet.h"

#include <algorithm>

#include "penloft/core/plain_text/chars.h"
#include "penloft/core/rtf/code_page.h"
#include "penloft/core/rtf/tokens.h"

namespace penloft::core::rtf {

std::optional<uint8_t> named_heading(std::string_view name) {
    constexpr std::string_view prefix = "heading";
    if (name.size() < prefix.size()) return std::nullopt;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != prefix[i]) return std::nullopt;
    // What follows the prefix may be spaced or signed: "Heading +2" gives 2, while "heading 1
    // Char" is no plain number and gives none.
    std::string_view rest = trim(name.substr(prefix.size()));
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
    // At most three digits reach std::stoi, so it cannot overflow and throw.
    if (rest.empty() || rest.size() > 3 ||
        !std::ranges::all_of(rest, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int level = std::stoi(std::string(rest));
    if (level < 1 || level > 6) return std::nullopt;
    return static_cast<uint8_t>(level);
}

std::string_view trim(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

Stylesheet read_stylesheet(std::string_view bytes) {
    Stylesheet styles;
    Tokenizer tokens(bytes);
    size_t depth = 0;
    // Plain flags rather than optionals: g++ 12 misreads optionals here as uninitialised.
    bool in_sheet = false;
    size_t sheet = 0;
    bool in_entry = false;
    StyleEntry entry;
    bool numbered = false;
    int64_t number = 0;
    for (Token t = tokens.next(); t.kind != Token::Kind::End; t = tokens.next()) {
        // Taken before the token changes the depth. In "{\rtf1{\stylesheet{\s1 heading 1;}}}" the
        // sheet is at depth 2 and its entry at 3, so only tokens met at 3 count: groups nested in
        // an entry add nothing to its name, number or outline level.
        const bool entry_level = in_sheet && in_entry && depth == sheet + 1;
        switch (t.kind) {
            case Token::Kind::GroupStart:
                if (in_sheet && depth == sheet) {
                    in_entry = true;
                    entry = {};
                    numbered = false;
                }
                ++depth;
                break;
            case Token::Kind::GroupEnd:
                if (entry_level) {
                    if (numbered)
                        styles[number] = {std::string(trim(entry.name)), entry.outline_level};
                    in_entry = false;
                } else if (in_sheet && depth == sheet) {
                    in_sheet = false;
                }
                if (depth > 0) --depth;
                break;
            case Token::Kind::Word:
                if (t.name == "stylesheet" && !in_sheet) {
                    in_sheet = true;
                    sheet = depth;
                    in_entry = false;
                } else if (entry_level && t.name == "s" && t.parameter) {
                    numbered = true;
                    number = *t.parameter;
                } else if (entry_level && t.name == "outlinelevel" && t.parameter) {
                    entry.outline_level = *t.parameter;
                }
                break;
            case Token::Kind::Character:
                // The ';' closes the entry's text and is no part of the name.
                if (entry_level && t.byte != ';') append_utf8(entry.name, windows_1252(t.byte));
                break;
            case Token::Kind::End:
                break;
        }
    }
    return styles;
}

std::optional<uint8_t> outline_heading(int64_t outline_level) {
    // 0 gives 1 and 5 gives 6; 8 would give 9 and is held at 6.
    if (outline_level < 0 || outline_level > 8) return std::nullopt;
    return static_cast<uint8_t>(std::min<int64_t>(outline_level + 1, 6));
}

}  // namespace penloft::core::rtf
