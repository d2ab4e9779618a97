/*
 * Estimates how deep markup nests by scanning its tags with a counter, without building a tree or
 * matching end tags to start tags by name. A start tag raises the counter, an end tag lowers it,
 * and the names in never_nests leave it alone. The HTML reader compares the result with
 * deepest_markup before it calls the parser.
 */
#include "penloft/core/html/nesting.h"

#include <algorithm>
#include <array>
#include <string>

#include "penloft/core/html/styles.h"
#include "penloft/core/plain_text/chars.h"

namespace penloft::core::html {

namespace {

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Void elements hold nothing; the others here are closed by their next sibling of a kind.
bool never_nests(std::string_view name) {
    static constexpr std::array<std::string_view, 30> names = {
        "area",  "base",   "br",       "col", "embed", "hr", "img",  "input", "link", "meta",
        "param", "source", "track",    "wbr", "p",     "li", "dt",   "dd",    "tr",   "td",
        "th",    "option", "optgroup", "rb",  "rt",    "rp", "html", "head",  "body", "colgroup"};
    return std::ranges::find(names, name) != names.end();
}

bool holds_raw_text(std::string_view name) {
    return name == "script" || name == "style" || name == "title" || name == "textarea";
}

}  // namespace

size_t nesting_depth(std::string_view markup) {
    size_t depth = 0;
    size_t deepest = 0;
    size_t pos = 0;
    while ((pos = markup.find('<', pos)) != std::string_view::npos) {
        ++pos;
        if (markup.substr(pos).starts_with("!--")) {
            const size_t end = markup.find("-->", pos + 3);
            // An unclosed comment swallows the rest of the markup, which ends the scan.
            pos = end == std::string_view::npos ? markup.size() : end + 3;
            continue;
        }
        const bool closing = pos < markup.size() && markup[pos] == '/';
        if (closing) ++pos;
        // A "<" without a name after it, as in "a < b" or a doctype, is no element; the search
        // goes on from here.
        if (pos >= markup.size() || !is_letter(markup[pos])) continue;
        const size_t name_start = pos;
        while (pos < markup.size() && markup[pos] != '>' && markup[pos] != '/' &&
               markup[pos] != ' ' && markup[pos] != '\t' && markup[pos] != '\n' &&
               markup[pos] != '\r' && markup[pos] != '\f')
            ++pos;
        const std::string name = lower_ascii(markup.substr(name_start, pos - name_start));
        // Past the tag, minding quoted attribute values.
        // "/>" closes nothing in HTML outside foreign content, so it is not looked at.
        char quote = 0;
        // A ">" inside quotes does not end the tag: with title="x>y" the scan runs on to the ">"
        // after the closing quote.
        for (; pos < markup.size(); ++pos) {
            const char c = markup[pos];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                ++pos;
                break;
            }
        }
        if (never_nests(name)) continue;
        if (closing) {
            // An end tag without a start tag must not take the unsigned depth below 0, where it
            // would wrap to a huge value.
            if (depth > 0) --depth;
            continue;
        }
        // A b inside a p inside a div gives 2, as the p is not counted.
        deepest = std::max(deepest, ++depth);
        // Its text holds no tags; its end tag comes next.
        if (holds_raw_text(name)) {
            const size_t end = markup.find("</", pos);
            pos = end == std::string_view::npos ? markup.size() : end;
        }
    }
    return deepest;
}

}  // namespace penloft::core::html
