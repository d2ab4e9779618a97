/*
 * Cuts a text into words as byte ranges and collects those a callback refuses. The word splitter
 * works on whole characters, so the UTF-8 is decoded first and the spans it finds are mapped back
 * to byte offsets, which the misspelling pass then uses to slice the text.
 */
#include "penloft/canvas/spelling/word_cuts.h"

#include <algorithm>
#include <string>
#include <vector>

#include <unicode/uchar.h>

#include "penloft/core/model/words.h"
#include "penloft/shared/text/utf8.h"

namespace penloft::canvas {

SpellRanges word_ranges(std::string_view text) {
    std::u32string chars;
    // Byte offset of each char, and of the end.
    std::vector<uint64_t> offsets;
    for (size_t at = 0; at < text.size();) {
        const auto decoded = shared::char_at(text, at);
        chars.push_back(decoded.c);
        offsets.push_back(at);
        at += decoded.length;
    }
    // A span that ends with the text looks up this extra entry. For "é a" the offsets are 0, 2, 3,
    // 4, so char spans 0 to 1 and 2 to 3 become bytes 0 to 2 and 3 to 4.
    offsets.push_back(text.size());
    SpellRanges ranges;
    for (const auto& span : core::words::word_spans(chars))
        ranges.emplace_back(offsets[span.start], offsets[span.end]);
    return ranges;
}

SpellRanges misspelt_words(std::string_view text,
                           const std::function<bool(std::string_view)>& spelt_right) {
    SpellRanges misspelt;
    for (const auto& [start, end] : word_ranges(text)) {
        const std::string_view word = text.substr(start, end - start);
        bool has_digit = false;
        for (size_t at = 0; at < word.size() && !has_digit;) {
            const auto decoded = shared::char_at(word, at);
            has_digit = u_isdigit(static_cast<UChar32>(decoded.c));
            at += decoded.length;
        }
        if (!has_digit && !spelt_right(word)) misspelt.emplace_back(start, end);
    }
    return misspelt;
}

}  // namespace penloft::canvas
