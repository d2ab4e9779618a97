/*
 * Cuts CSS text up by searching for its delimiters, without a tokenizer. The rule parser strips
 * comments first, so that braces and commas inside them cannot split a rule, then takes one brace
 * pair at a time and tests each selector in front of it. Declarations stay raw text in a rule
 * until they are passed to the declaration parser.
 */
#include "penloft/core/html/styles.h"

#include "penloft/core/plain_text/chars.h"

namespace penloft::core::html {

namespace {

// An unclosed comment takes the rest of the text with it. The text on either side of a removed
// comment is joined with nothing between.
std::string without_comments(std::string_view text) {
    std::string kept;
    while (true) {
        const size_t open = text.find("/*");
        if (open == std::string_view::npos) {
            kept += text;
            return kept;
        }
        kept += text.substr(0, open);
        // Starts after the opener, so that the opener's star cannot also serve as the closer's.
        const size_t close = text.find("*/", open + 2);
        if (close == std::string_view::npos) return kept;
        text.remove_prefix(close + 2);
    }
}

// True for empty text, which a selector without a tag relies on; the class name is tested for
// emptiness separately.
bool is_name(std::string_view text) {
    for (const char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_'))
            return false;
    return true;
}

// Splits at the first dot: "P.Note" gives tag "p" and class "Note". A space, ">", ":" or second
// dot fails the name test, so compound selectors are refused whole.
std::optional<ClassRule> accepted(std::string_view selector, std::string_view declarations) {
    const size_t dot = selector.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string_view tag = selector.substr(0, dot);
    const std::string_view class_name = selector.substr(dot + 1);
    if (class_name.empty() || !is_name(tag) || !is_name(class_name)) return std::nullopt;
    return ClassRule{std::string(class_name), std::string(declarations),
                     tag.empty() ? std::nullopt : std::optional(lower_ascii(tag))};
}

}  // namespace

std::vector<ClassRule> parse_rules(std::string_view stylesheet) {
    const std::string text = without_comments(stylesheet);
    std::string_view rest = text;
    std::vector<ClassRule> rules;
    while (true) {
        const size_t open = rest.find('{');
        if (open == std::string_view::npos) break;
        const size_t close = rest.find('}', open + 1);
        if (close == std::string_view::npos) break;
        std::string_view selectors = rest.substr(0, open);
        const std::string_view declarations = rest.substr(open + 1, close - open - 1);
        rest.remove_prefix(close + 1);
        // Each selector is judged alone and gets its own copy of the declarations: "p.a, h1, .b"
        // gives two rules.
        while (true) {
            const size_t comma = selectors.find(',');
            if (auto rule = accepted(trim_white_space(selectors.substr(0, comma)), declarations))
                rules.push_back(std::move(*rule));
            if (comma == std::string_view::npos) break;
            selectors.remove_prefix(comma + 1);
        }
    }
    return rules;
}

std::vector<std::pair<std::string, std::string>> parse_declarations(std::string_view text) {
    constexpr std::string_view important = "!important";
    std::vector<std::pair<std::string, std::string>> pairs;
    while (true) {
        const size_t semicolon = text.find(';');
        const std::string_view piece = text.substr(0, semicolon);
        const size_t colon = piece.find(':');
        if (colon != std::string_view::npos) {
            std::string value = lower_ascii(trim_white_space(piece.substr(colon + 1)));
            // Cutting "red !important" leaves "red " with its space, hence the second trim below.
            while (value.ends_with(important))
                value.resize(value.size() - important.size());
            pairs.emplace_back(lower_ascii(trim_white_space(piece.substr(0, colon))),
                               std::string(trim_white_space(value)));
        }
        // Must come before the removal: npos + 1 wraps to 0, and the loop would never end.
        if (semicolon == std::string_view::npos) break;
        text.remove_prefix(semicolon + 1);
    }
    return pairs;
}

}  // namespace penloft::core::html
