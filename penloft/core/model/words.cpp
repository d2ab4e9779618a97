#include "penloft/core/model/words.h"

#include <algorithm>

#include <unicode/uchar.h>

namespace penloft::core::words {
namespace {

enum class CharClass { Whitespace, Word, Other };

CharClass char_class(char32_t c) {
    const auto point = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(point, UCHAR_WHITE_SPACE)) return CharClass::Whitespace;
    if (c == U'_' || u_hasBinaryProperty(point, UCHAR_ALPHABETIC)) return CharClass::Word;
    switch (u_charType(point)) {
        case U_DECIMAL_DIGIT_NUMBER:
        case U_LETTER_NUMBER:
        case U_OTHER_NUMBER:
            return CharClass::Word;
        default:
            return CharClass::Other;
    }
}

bool is_apostrophe(char32_t c) {
    return c == U'\'' || c == U'\u2019';
}

}  // namespace

bool is_word_char_at(std::u32string_view chars, size_t index) {
    if (index >= chars.size()) return false;
    if (char_class(chars[index]) == CharClass::Word) return true;
    return is_apostrophe(chars[index]) && index > 0 && index + 1 < chars.size() &&
           char_class(chars[index - 1]) == CharClass::Word &&
           char_class(chars[index + 1]) == CharClass::Word;
}

CharRange word_at(std::u32string_view chars, size_t index) {
    if (chars.empty()) return {0, 0};
    const size_t i = std::min(index, chars.size());
    if (is_word_char_at(chars, i) || (i > 0 && is_word_char_at(chars, i - 1))) {
        CharRange word{i, i};
        while (word.start > 0 && is_word_char_at(chars, word.start - 1))
            --word.start;
        while (is_word_char_at(chars, word.end))
            ++word.end;
        if (word.start < word.end) return word;
    }
    const size_t at = std::min(i, chars.size() - 1);
    const CharClass kind = char_class(chars[at]);
    const auto same_run = [&](size_t k) {
        return char_class(chars[k]) == kind && !is_word_char_at(chars, k);
    };
    CharRange run{at, at + 1};
    while (run.start > 0 && same_run(run.start - 1))
        --run.start;
    while (run.end < chars.size() && same_run(run.end))
        ++run.end;
    return run;
}

}  // namespace penloft::core::words
