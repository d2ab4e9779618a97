// The lossless tokens of a JSON-with-comments text: every byte belongs to exactly one token, so
// the tokens' texts laid end to end give the text back. Leniencies: line and block comments,
// single-quoted strings, unquoted words, hexadecimal numbers and a leading plus sign. Any thread.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace penloft::app::settings::jsonc {

enum class TokenKind {
    blank,  // white space, line feeds included
    line_comment,
    block_comment,
    open_brace,
    close_brace,
    open_bracket,
    close_bracket,
    colon,
    comma,
    string,  // either quote
    number,
    word,  // true, false, null, or an unquoted name
};

struct Token {
    TokenKind kind;
    size_t begin = 0;
    size_t end = 0;
};

// Where the text stops being JSON with comments, and the reader's own description of why.
struct SyntaxError {
    size_t offset = 0;
    std::string description;
};

[[nodiscard]] std::expected<std::vector<Token>, SyntaxError> tokenize(std::string_view text);

// Blanks and comments: what the grammar skips.
constexpr bool is_trivia(TokenKind kind) {
    return kind == TokenKind::blank || kind == TokenKind::line_comment ||
           kind == TokenKind::block_comment;
}

}  // namespace penloft::app::settings::jsonc
