/*
 * Cuts RTF bytes into tokens by moving one position forward through them. next() drops bare line
 * ends, which only lay out the file, and settles braces and plain bytes itself; what follows a
 * backslash goes to after_backslash. Each token taken from the bytes moves the position on, so a
 * loop over next() reaches End, which is then given on every further call.
 */
#include "penloft/core/rtf/tokens.h"

#include <algorithm>
#include <charconv>

namespace penloft::core::rtf {

namespace {

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

Token character(uint8_t byte) {
    return Token{Token::Kind::Character, byte, {}, {}};
}
Token word(std::string_view name, std::optional<int64_t> parameter = {}) {
    return Token{Token::Kind::Word, 0, name, parameter};
}

}  // namespace

Token Tokenizer::next() {
    while (pos_ < bytes_.size() && (bytes_[pos_] == '\r' || bytes_[pos_] == '\n'))
        ++pos_;
    if (pos_ >= bytes_.size()) return Token{};
    const char c = bytes_[pos_++];
    if (c == '{') return Token{Token::Kind::GroupStart, 0, {}, {}};
    if (c == '}') return Token{Token::Kind::GroupEnd, 0, {}, {}};
    if (c != '\\') return character(static_cast<uint8_t>(c));
    // A backslash as the very last byte has nothing to name and is given as a character.
    // after_backslash reads the byte at the position unchecked and relies on this test.
    if (pos_ >= bytes_.size()) return character('\\');
    return after_backslash();
}

Token Tokenizer::after_backslash() {
    const char c = bytes_[pos_];
    // An escaped line end counts as "\par"; a CR LF pair makes one, not two.
    if (c == '\r' || c == '\n') {
        ++pos_;
        if (c == '\r' && pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
        return word("par");
    }
    if (c == '\'') {
        ++pos_;
        const std::string_view digits = bytes_.substr(pos_, 2);
        pos_ += digits.size();
        // "\'e9" gives 14 * 16 + 9 = 233.
        if (digits.size() == 2 && hex_value(digits[0]) >= 0 && hex_value(digits[1]) >= 0)
            return character(
                static_cast<uint8_t>(hex_value(digits[0]) * 16 + hex_value(digits[1])));
        return word("");
    }
    if (c == '*') {
        ++pos_;
        return word("*");
    }
    if (c == '\\' || c == '{' || c == '}') {
        ++pos_;
        return character(static_cast<uint8_t>(c));
    }
    if (!is_letter(c)) {
        // A control symbol ("\~", "\-", "\_" and the like) is named by its character.
        return word(bytes_.substr(pos_++, 1));
    }
    const size_t start = pos_;
    while (pos_ < bytes_.size() && is_letter(bytes_[pos_]))
        ++pos_;
    const std::string_view name = bytes_.substr(start, pos_ - start);
    const size_t after_name = pos_;
    size_t digits = pos_;
    if (digits < bytes_.size() && bytes_[digits] == '-') ++digits;
    const size_t first_digit = digits;
    while (digits < bytes_.size() && is_digit(bytes_[digits]))
        ++digits;
    std::optional<int64_t> parameter;
    // "\li-360" gives -360. A '-' without digits, or a number too large for int64_t, gives no
    // parameter and leaves the position just after the name, so those bytes are read next as
    // characters.
    if (digits > first_digit) {
        int64_t value = 0;
        const auto [end, error] =
            std::from_chars(bytes_.data() + after_name, bytes_.data() + digits, value);
        if (error == std::errc{} && end == bytes_.data() + digits) {
            parameter = value;
            pos_ = digits;
        }
    }
    // One space ends the word and belongs to it; a second one is text. It must go before the bytes
    // of "\bin" are counted, or the skip would stop one byte short.
    if (pos_ < bytes_.size() && bytes_[pos_] == ' ') ++pos_;
    // Binary data, such as a picture's, is skipped by its count: it is no text and may hold any
    // byte.
    if (name == "bin" && parameter && *parameter > 0)
        pos_ += std::min<uint64_t>(static_cast<uint64_t>(*parameter), bytes_.size() - pos_);
    return word(name, parameter);
}

}  // namespace penloft::core::rtf
