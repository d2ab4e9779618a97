/*
 * Copies text byte by byte into XML, swapping markup characters for entities and dropping what XML
 * 1.0 forbids; the bytes of multi-byte UTF-8 characters are all 0x80 or above, so none is mistaken
 * for markup.
 */
#include "penloft/core/docx/xml_text.h"

namespace penloft::core::docx {

void append_escaped(std::string& xml, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
            case '&':
                xml += "&amp;";
                continue;
            case '<':
                xml += "&lt;";
                continue;
            case '>':
                xml += "&gt;";
                continue;
            case '"':
                xml += "&quot;";
                continue;
            case '\'':
                xml += "&apos;";
                continue;
            default:
                break;
        }
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
        // U+FFFE and U+FFFF: EF BF BE and EF BF BF.
        if (byte == 0xEF && text.substr(i + 1, 1) == "\xBF" && i + 2 < text.size() &&
            (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
            // Together with the loop's own step this passes all three bytes. U+FFFD, EF BF BD,
            // does not match and is kept.
            i += 2;
            continue;
        }
        xml += c;
    }
}

}  // namespace penloft::core::docx
