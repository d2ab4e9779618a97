/*
 * Filters UTF-8 byte by byte without decoding it, which works because the dropped characters take
 * one byte, or two starting with C2.
 */
#include "penloft/core/import/clean_text.h"

namespace penloft::core::import {

std::string without_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The C1 controls are C2 80 to C2 9F in UTF-8.
        if (byte == 0xC2 && i + 1 < text.size() &&
            is_dropped_control(static_cast<unsigned char>(text[i + 1]))) {
            ++i;
            continue;
        }
        // The ASCII test spares continuation bytes: U+00C0 is C3 80, and its second byte alone
        // would pass for a C1 control.
        if (byte < 0x80 && is_dropped_control(byte)) continue;
        out.push_back(text[i]);
    }
    return out;
}

std::string_view without_byte_order_mark(std::string_view text) {
    constexpr std::string_view mark = "\xEF\xBB\xBF";
    if (text.starts_with(mark)) text.remove_prefix(mark.size());
    return text;
}

}  // namespace penloft::core::import
