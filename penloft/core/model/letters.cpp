/*
 * Reads a text into one letter per code point, each with its character id and a copy of its run's
 * styles, and writes letters back run by run. Ids matter only to whoever reads the letters:
 * insertion uses just the characters and styles.
 */
#include "penloft/core/model/letters.h"

#include "penloft/core/model/moves.h"

namespace penloft::core {

std::vector<Letter> letters_of(const vorn::TextHandler& text) {
    std::vector<Letter> letters;
    const std::vector<vorn::ID> ids = text.ids_in(0, text.len());
    for (const vorn::TextDelta& run : text.to_delta()) {
        const auto* insert = std::get_if<vorn::TextDeltaInsert>(&run);
        if (!insert) continue;
        const std::string_view utf8 = insert->insert;
        for (size_t i = 0; i < utf8.size();) {
            size_t end = i + 1;
            // Bytes of the form 10xxxxxx continue a character, so "é" (C3 A9) gives one letter of
            // two bytes.
            while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
                ++end;
            const size_t n = letters.size();
            letters.push_back({n < ids.size() ? ids[n] : vorn::ID{},
                               std::string(utf8.substr(i, end - i)),
                               insert->attributes.value_or(vorn::StyleMap{})});
            i = end;
        }
    }
    // Ids pair with characters by position alone, so with unequal counts no pair can be relied on.
    if (letters.size() != ids.size()) letters.clear();
    return letters;
}

Result<void> insert_letters(const vorn::TextHandler& text, uint64_t at,
                            std::span<const Letter> letters) {
    for (size_t i = 0; i < letters.size();) {
        size_t end = i;
        std::string words;
        while (end < letters.size() && letters[end].styles == letters[i].styles)
            words += letters[end++].utf8;
        TRY(text.insert(at, words, vorn::TextHandler::PosUnit::Unicode));
        // Also takes off styles the new characters picked up from their neighbours.
        TRY(set_styles(text, at, at + (end - i), letters[i].styles));
        at += end - i;
        i = end;
    }
    return {};
}

}  // namespace penloft::core
