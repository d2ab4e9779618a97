#include "ui/window/utf16_offsets.h"

namespace ui {
namespace {

// Length of the UTF-8 sequence led by `lead`; a stray continuation byte counts as one so that
// malformed text still advances.
size_t sequence_length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

size_t utf8_offset_from_utf16(std::string_view utf8, size_t utf16_offset) {
    size_t byte = 0;
    size_t units = 0;
    while (byte < utf8.size()) {
        const size_t length = sequence_length(static_cast<unsigned char>(utf8[byte]));
        if (byte + length > utf8.size()) break;
        const size_t width = length == 4 ? 2 : 1;
        if (units + width > utf16_offset) break;
        units += width;
        byte += length;
    }
    return byte;
}

size_t utf16_offset_from_utf8(std::string_view utf8, size_t utf8_offset) {
    size_t byte = 0;
    size_t units = 0;
    while (byte < utf8.size() && byte < utf8_offset) {
        const size_t length = sequence_length(static_cast<unsigned char>(utf8[byte]));
        units += length == 4 ? 2 : 1;
        byte += length;
    }
    return units;
}

}  // namespace ui
