// The little CSS that marks come from: class rules of a page's style elements and the
// declarations of a rule or a style attribute. Malformed parts are skipped without a word.
// Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace penloft::core::html {

struct ClassRule {
    // As written; compared byte for byte.
    std::string class_name;
    // The text between the rule's braces, untrimmed.
    std::string declarations;
    // ASCII lower case; none for any element.
    std::optional<std::string> tag;
    bool operator==(const ClassRule&) const = default;
};

// Comments removed, then only selectors of the form "tag.class" or ".class" kept, in order.
std::vector<ClassRule> parse_rules(std::string_view stylesheet);

// Property and value pairs in text order, both trimmed and ASCII lower-cased, the value without
// trailing "!important"; pieces without ":" are left out.
std::vector<std::pair<std::string, std::string>> parse_declarations(std::string_view text);

}  // namespace penloft::core::html
