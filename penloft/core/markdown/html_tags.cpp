/*
 * Handles inline HTML in two separate ways: one function takes a single tag and tells which mark
 * it opens or closes, the other strips tags from a text and decodes a few entities. Both compare
 * plain ASCII, so the bytes of other characters pass through the text unchanged.
 */
#include "penloft/core/markdown/html_tags.h"

#include <array>
#include <utility>

#include "penloft/core/markdown/char_class.h"

namespace penloft::core::markdown {

namespace {

bool is_ascii_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::optional<Mark> mark_of_tag(std::string_view name) {
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower == "em") return Mark::Emphasis;
    if (lower == "strong") return Mark::Strong;
    if (lower == "u") return Mark::Underline;
    if (lower == "del") return Mark::Deleted;
    return std::nullopt;
}

}  // namespace

std::optional<HtmlMark> html_mark(std::string_view html) {
    if (html.size() < 2 || html.front() != '<' || html.back() != '>') return std::nullopt;
    const bool closing = html.size() >= 3 && html[1] == '/';
    // "</em >" leaves "em " inside, which splits into the name "em" and the rest " ".
    const std::string_view inside = html.substr(closing ? 2 : 1, html.size() - (closing ? 3 : 2));
    size_t name_end = 0;
    // The name is taken whole before it is looked up, so "<ul>" is not mistaken for "<u>".
    while (name_end < inside.size() && is_ascii_alnum(inside[name_end]))
        ++name_end;
    const std::string_view name = inside.substr(0, name_end);
    const std::string_view rest = inside.substr(name_end);
    if (name.empty()) return std::nullopt;
    if (closing) {
        if (!is_blank(rest)) return std::nullopt;
    } else if (!rest.empty()) {
        constexpr std::string_view tag_space = "\t\n\f\r ";
        // White space has to part the name from attributes, which rules out "<em-x>" and "<em/>";
        // the slash at the end rules out "<em />".
        if (tag_space.find(rest.front()) == std::string_view::npos || rest.back() == '/')
            return std::nullopt;
    }
    const std::optional<Mark> mark = mark_of_tag(name);
    if (!mark) return std::nullopt;
    return HtmlMark{*mark, closing};
}

std::string html_to_text(std::string_view html) {
    std::string bare;
    // Tags go before entities are decoded, so that "&lt;em&gt;" comes out as the text "<em>" and
    // is not stripped as a tag.
    for (size_t i = 0; i < html.size();) {
        if (html[i] == '<') {
            const size_t close = html.find('>', i);
            if (close == std::string_view::npos) break;
            i = close + 1;
        } else {
            bare += html[i++];
        }
    }
    static constexpr std::array<std::pair<std::string_view, char>, 5> entities = {{
        {"&amp;", '&'},
        {"&lt;", '<'},
        {"&gt;", '>'},
        {"&quot;", '"'},
        {"&#39;", '\''},
    }};
    std::string text;
    text.reserve(bare.size());
    // One pass from left to right that does not read its own output again: "&amp;lt;" gives
    // "&lt;", not "<".
    for (size_t i = 0; i < bare.size();) {
        bool decoded = false;
        if (bare[i] == '&') {
            for (const auto& [entity, c] : entities) {
                // Near the end the piece compared is shorter than the entity, so a cut-off "&am"
                // does not match and is kept.
                if (std::string_view(bare).substr(i, entity.size()) == entity) {
                    text += c;
                    i += entity.size();
                    decoded = true;
                    break;
                }
            }
        }
        if (!decoded) text += bare[i++];
    }
    return text;
}

}  // namespace penloft::core::markdown
