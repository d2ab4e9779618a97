/*
 * Edits a settings text by splicing at byte offsets from its parsed tree, so comments and layout
 * outside the splice survive. set_member() picks the case: no value yet, null, an existing key, an
 * empty object, or a new last member. `tree` must come from exactly this `text`, and `value_json`
 * is inserted as it stands, so it must already be valid JSON.
 */
#include "penloft/app/settings/jsonc/edit.h"

#include <algorithm>

#include "ui/core/fatal.h"

namespace penloft::app::settings::jsonc {
namespace {

constexpr std::string_view kIndentStep = "  ";

std::string member_text(std::string_view key, std::string_view value_json) {
    return quoted(key) + ": " + std::string(value_json);
}

std::string object_of(std::string_view key, std::string_view value_json) {
    return "{\n" + std::string(kIndentStep) + member_text(key, value_json) + "\n}";
}

// The search starts one before `at`, so a break at `at` itself does not count: in "a\nbc", offset
// 3 gives 2.
size_t line_start(std::string_view text, size_t at) {
    const size_t newline = text.find_last_of("\r\n", at == 0 ? 0 : at - 1);
    return at == 0 || newline == std::string_view::npos ? 0 : newline + 1;
}

std::string_view indentation_at(std::string_view text, size_t at) {
    const size_t start = line_start(text, at);
    size_t end = start;
    while (end < at && (text[end] == ' ' || text[end] == '\t')) ++end;
    return text.substr(start, end - start);
}

// The line break the text uses at `at`, so that an added line matches its neighbours.
std::string_view line_break_at(std::string_view text, size_t at) {
    if (text.substr(at).starts_with("\r\n")) return "\r\n";
    if (text.substr(at).starts_with("\r")) return "\r";
    return "\n";
}

bool has_line_break(std::string_view text, size_t begin, size_t end) {
    return text.substr(begin, end - begin).find_first_of("\r\n") != std::string_view::npos;
}

// The first token at or after `offset`.
size_t token_at(const std::vector<Token>& tokens, size_t offset) {
    return std::lower_bound(tokens.begin(), tokens.end(), offset,
                            [](const Token& token, size_t at) { return token.begin < at; }) -
           tokens.begin();
}

// On one line the member goes right after the brace, so "{}" becomes {"a": 1}. Over several lines
// it gets its own line, one step deeper than the line the object starts on.
std::string insert_into_empty(std::string_view text, const Value& object, std::string_view member) {
    const size_t open_end = object.begin + 1;
    const size_t close = object.end - 1;
    std::string out(text);
    if (!has_line_break(text, open_end, close)) {
        out.insert(open_end, member);
        return out;
    }
    const size_t close_line = line_start(text, close);
    const std::string_view before_close = text.substr(close_line, close - close_line);
    const std::string indent = std::string(indentation_at(text, object.begin)) + std::string(kIndentStep);
    const size_t first_break = text.find_first_of("\r\n", open_end);
    const std::string line_break(line_break_at(text, first_break));
    // With just blanks before the closing brace, inserting at the line's start keeps the brace's
    // own indentation. Otherwise something such as a comment shares that line, and a break must
    // come first.
    if (before_close.find_first_not_of(" \t") == std::string_view::npos) {
        out.insert(close_line, indent + std::string(member) + line_break);
    } else {
        out.insert(close, line_break + indent + std::string(member) + line_break);
    }
    return out;
}

std::string append_member(std::string_view text, const Tree& tree, const Value& object,
                          std::string_view member) {
    const Member& last = object.members.back();
    const size_t close = object.end - 1;
    const std::vector<Token>& tokens = tree.tokens;
    // A comma that already follows the last member, trailing commas being allowed.
    std::optional<size_t> comma_end;
    // Looks past blanks and comments, since a comma may follow them; any other token ends the
    // search.
    for (size_t i = token_at(tokens, last.value.end); i < tokens.size() && tokens[i].begin < close; ++i) {
        if (tokens[i].kind == TokenKind::comma) {
            comma_end = tokens[i].end;
            break;
        }
        if (!is_trivia(tokens[i].kind)) break;
    }
    const size_t after = comma_end.value_or(last.value.end);
    std::string out(text);
    // Just the stretch after the last value decides, so an object over several lines whose brace
    // follows that value directly still grows on the same line.
    if (!has_line_break(text, last.value.end, close)) {
        out.insert(after, (comma_end ? " " : ", ") + std::string(member));
        return out;
    }
    // The new member starts the next line, after whatever comments end the last member's line.
    size_t line_end = after;
    for (size_t i = token_at(tokens, after); i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        const std::string_view body = text.substr(token.begin, token.end - token.begin);
        const size_t newline = body.find_first_of("\r\n");
        if (token.kind == TokenKind::line_comment) {
            line_end = token.end;
            continue;
        }
        // Stops at the line break itself, or before a comment that spans lines or the closing
        // brace, so the new member never lands inside a token.
        if (newline != std::string_view::npos || !is_trivia(token.kind)) {
            line_end = token.kind == TokenKind::blank && newline != std::string_view::npos
                           ? token.begin + newline
                           : token.begin;
            break;
        }
        line_end = token.end;
    }
    out.insert(line_end, std::string(line_break_at(text, line_end)) +
                             std::string(indentation_at(text, last.key_begin)) + std::string(member));
    // Inserted second because it lies at or before `line_end`: adding it first would shift that
    // offset. When both offsets are equal, the comma still ends up ahead of the new line.
    if (!comma_end) out.insert(last.value.end, ",");
    return out;
}

}  // namespace

std::string set_member(std::string_view text, const Tree& tree, std::string_view key,
                       std::string_view value_json) {
    // Nothing but blanks or comments: the text is kept and an object added below, so "// note"
    // gains a line break and then the object.
    if (!tree.root) {
        std::string out(text);
        if (!out.empty() && !out.ends_with('\n')) out += '\n';
        return out + object_of(key, value_json) + "\n";
    }
    const Value& root = *tree.root;
    std::string out(text);
    if (root.kind == Value::Kind::null) {
        out.replace(root.begin, root.end - root.begin, object_of(key, value_json));
        return out;
    }
    if (root.kind != Value::Kind::object) ui::fatal("a settings text is edited only when it holds an object");
    // Searched from the back, so of duplicate keys the last one is changed and earlier ones stay
    // as they are.
    const auto found = std::find_if(root.members.rbegin(), root.members.rend(),
                                    [&](const Member& member) { return member.key == key; });
    if (found != root.members.rend()) {
        // Replaces the value's bytes alone; the key, the comma and nearby comments keep their
        // place.
        out.replace(found->value.begin, found->value.end - found->value.begin, value_json);
        return out;
    }
    const std::string member = member_text(key, value_json);
    if (root.members.empty()) return insert_into_empty(text, root, member);
    return append_member(text, tree, root, member);
}

}  // namespace penloft::app::settings::jsonc
