/*
 * Cuts a text into tokens in a single pass from left to right. tokenize() runs a Scanner, whose
 * run() calls next() until the text is used up; next() picks the token's kind from its first byte
 * or two and moves the shared position past it, and run() records the span between. The first
 * error ends the scan, and no tokens are handed back with it. Strings are checked for form but not
 * decoded, and the decoder in tree.cpp relies on that check when it indexes into escapes.
 */
#include "penloft/app/settings/jsonc/tokens.h"

namespace penloft::app::settings::jsonc {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Bytes of multi-byte characters count as word characters, so names may be any language.
bool is_word(char c) {
    // Where char is signed, bytes from 0x80 up are negative, so the comparison needs the unsigned
    // value.
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           c == '_' || c == '$';
}

class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    std::expected<std::vector<Token>, SyntaxError> run() {
        std::vector<Token> tokens;
        // The mark becomes a blank token, so the tokens still cover the text from byte 0 and the
        // parser skips it like white space.
        if (text_.starts_with(kByteOrderMark)) at_ = kByteOrderMark.size();
        if (at_ > 0) tokens.push_back({TokenKind::blank, 0, at_});
        // Ends because each successful next() takes at least one byte.
        while (at_ < text_.size()) {
            const size_t begin = at_;
            auto kind = next();
            if (!kind) return std::unexpected(kind.error());
            tokens.push_back({*kind, begin, at_});
        }
        return tokens;
    }

private:
    char peek(size_t ahead = 0) const {
        // The '\0' given past the end is no blank, digit, hex digit or word character, so loops
        // that test only peek() stop there too.
        return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
    }
    bool more(size_t ahead = 0) const { return at_ + ahead < text_.size(); }
    std::unexpected<SyntaxError> fail(size_t offset, std::string description) const {
        return std::unexpected(SyntaxError{offset, std::move(description)});
    }

    std::expected<TokenKind, SyntaxError> next() {
        const char c = peek();
        if (is_blank(c)) {
            while (more() && is_blank(peek())) ++at_;
            return TokenKind::blank;
        }
        // The line break is left for the next token, a blank; a comment that runs to the end of
        // the text is complete.
        if (c == '/' && peek(1) == '/') {
            while (more() && peek() != '\n' && peek() != '\r') ++at_;
            return TokenKind::line_comment;
        }
        if (c == '/' && peek(1) == '*') {
            const size_t end = text_.find("*/", at_ + 2);
            if (end == std::string_view::npos) return fail(at_, "Unterminated comment block");
            at_ = end + 2;
            return TokenKind::block_comment;
        }
        switch (c) {
            case '{': ++at_; return TokenKind::open_brace;
            case '}': ++at_; return TokenKind::close_brace;
            case '[': ++at_; return TokenKind::open_bracket;
            case ']': ++at_; return TokenKind::close_bracket;
            case ':': ++at_; return TokenKind::colon;
            case ',': ++at_; return TokenKind::comma;
            case '"':
            case '\'': return string();
            default: break;
        }
        // Must come before the word test, since digits are word characters as well and "12" would
        // become a word.
        if (c == '-' || c == '+' || c == '.' || is_digit(c)) return number();
        if (is_word(c)) {
            while (more() && is_word(peek())) ++at_;
            return TokenKind::word;
        }
        return fail(at_, "Unexpected token");
    }

    std::expected<TokenKind, SyntaxError> string() {
        // Kept so that an unterminated string is reported at its opening quote, while a bad escape
        // is reported at its backslash.
        const size_t begin = at_;
        const char quote = text_[at_++];
        while (true) {
            if (!more() || peek() == '\n' || peek() == '\r') {
                return fail(begin, "Unterminated string literal");
            }
            const char c = text_[at_++];
            // Only the quote that opened the string closes it; the other kind is ordinary content.
            if (c == quote) return TokenKind::string;
            if (c != '\\') continue;
            if (!more()) return fail(begin, "Unterminated string literal");
            const size_t escape = at_ - 1;
            const char e = text_[at_++];
            switch (e) {
                case '"': case '\'': case '\\': case '/': case 'b': case 'f': case 'n':
                case 'r': case 't': case 'v': case '0': case '\n':
                    break;
                case '\r':
                    // Takes CR LF as one escaped line break. A line feed left behind would look
                    // like a raw one and end the string as unterminated.
                    if (peek() == '\n') ++at_;
                    break;
                case 'u':
                    // A text that ends inside the escape fails here too, as peek() then gives
                    // '\0'. Whether the four digits name a valid character is settled when the
                    // string is decoded.
                    for (int i = 0; i < 4; ++i, ++at_) {
                        if (!is_hex(peek())) return fail(escape, "Expected four hex digits");
                    }
                    break;
                case 'x':
                    for (int i = 0; i < 2; ++i, ++at_) {
                        if (!is_hex(peek())) return fail(escape, "Expected two hex digits");
                    }
                    break;
                default:
                    return fail(escape, quote == '"' ? "Invalid escape in double quote string"
                                                     : "Invalid escape in single quote string");
            }
        }
    }

    std::expected<TokenKind, SyntaxError> number() {
        const size_t begin = at_;
        if (peek() == '-' || peek() == '+') {
            const bool negative = peek() == '-';
            ++at_;
            if (!is_digit(peek()) && peek() != '.') {
                const std::string_view rest = text_.substr(at_);
                if (rest.starts_with("Infinity") || rest.starts_with("NaN")) {
                    return fail(begin, "Infinity and NaN are not allowed");
                }
                return fail(at_, negative ? "Expected digit following negative sign"
                                          : "Expected plus, minus, or digit in number literal");
            }
        }
        // Tried before the decimal form, which would take the 0 of "0x1F" and then be refused at
        // the x.
        if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
            at_ += 2;
            if (!is_hex(peek())) return fail(at_, "Expected digit");
            while (is_hex(peek())) ++at_;
            return word_end();
        }
        // Refuses ".5" and "-.5" at the number's start, sign included; "1." is refused below in
        // the same way. Leading zeros pass, so "007" is one number.
        if (peek() == '.') return fail(begin, "Leading or trailing decimal points on numbers are not allowed");
        while (is_digit(peek())) ++at_;
        if (peek() == '.') {
            ++at_;
            if (!is_digit(peek())) {
                return fail(begin, "Leading or trailing decimal points on numbers are not allowed");
            }
            while (is_digit(peek())) ++at_;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++at_;
            if (peek() == '+' || peek() == '-') ++at_;
            if (!is_digit(peek())) return fail(at_, "Expected digit");
            while (is_digit(peek())) ++at_;
        }
        return word_end();
    }

    // A number runs into no word: "12abc" is not a number followed by a name.
    std::expected<TokenKind, SyntaxError> word_end() {
        if (more() && is_word(peek())) return fail(at_, "Unexpected token");
        return TokenKind::number;
    }

    std::string_view text_;
    // Offset of the first byte that no finished token covers; next() and its helpers move it
    // forward.
    size_t at_ = 0;
};

}  // namespace

std::expected<std::vector<Token>, SyntaxError> tokenize(std::string_view text) {
    return Scanner(text).run();
}

}  // namespace penloft::app::settings::jsonc
