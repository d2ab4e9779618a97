// RTF bytes as tokens, one at a time: group starts and ends, character bytes, and control words
// with their optional parameter. Never fails: whatever the bytes, each call gives a token.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace penloft::core::rtf {

struct Token {
    enum class Kind : uint8_t { GroupStart, GroupEnd, Character, Word, End };
    Kind kind = Kind::End;
    // Of a Character.
    uint8_t byte = 0;
    // Of a Word: ASCII letters; the one character of a control symbol ("~" of "\~"); empty
    // for a "\'" without two hexadecimal digits.
    std::string_view name;
    std::optional<int64_t> parameter;
};

// Views into the bytes it was given, which must outlive it and its tokens.
class Tokenizer {
public:
    explicit Tokenizer(std::string_view bytes) : bytes_(bytes) {}
    Token next();

private:
    Token after_backslash();
    std::string_view bytes_;
    size_t pos_ = 0;
};

}  // namespace penloft::core::rtf
