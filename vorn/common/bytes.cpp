/*
 * Turns serialisation failure kinds into fixed texts, one a readable phrase and one the
 * enumerator's own name, and checks whether a byte slice is well-formed UTF-8. Both text functions
 * return views of string literals, so callers may keep the result. The UTF-8 check is a single
 * forward scan that allocates nothing and stops at the first bad sequence; empty input passes.
 */
#include "vorn/common/bytes.h"

#include <cstring>

namespace vorn {

std::string_view message(SerialErrorKind kind) {
    switch (kind) {
        case SerialErrorKind::UnexpectedEnd:
            return "the input ends early";
        case SerialErrorKind::BadVarint:
            return "a varint is malformed";
        case SerialErrorKind::BadOption:
            return "an optional value has a bad tag";
        case SerialErrorKind::SerializeCustom:
            return "a value could not be written";
        case SerialErrorKind::DeserializeCustom:
            return "a value could not be read";
        case SerialErrorKind::BadBool:
            return "a boolean is neither 0 nor 1";
        case SerialErrorKind::BadUtf8:
            return "a string is not UTF-8";
    }
    // Reached only by a value that matches no enumerator, such as one cast from a raw number.
    return "unknown serialisation failure";
}

std::string_view debug_name(SerialErrorKind kind) {
    switch (kind) {
        case SerialErrorKind::UnexpectedEnd:
            return "UnexpectedEnd";
        case SerialErrorKind::BadVarint:
            return "BadVarint";
        case SerialErrorKind::BadOption:
            return "BadOption";
        case SerialErrorKind::SerializeCustom:
            return "SerializeCustom";
        case SerialErrorKind::DeserializeCustom:
            return "DeserializeCustom";
        case SerialErrorKind::BadBool:
            return "BadBool";
        case SerialErrorKind::BadUtf8:
            return "BadUtf8";
    }
    return "Unknown";
}

bool is_utf8(ByteSpan bytes) {
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        // Texts are mostly ASCII: eight such bytes pass at once.
        if (n - i >= 8) {
            // Copied out because the address may not be aligned for a 64-bit read. The mask tests
            // the top bit of all eight bytes, so byte order makes no difference.
            uint64_t word;
            std::memcpy(&word, bytes.data() + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const uint8_t b = bytes[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        // 80 to BF are continuation bytes, and C0 and C1 could only begin overlong forms of ASCII,
        // so none of them may lead a sequence.
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            cp = b & 0x07;
        } else {
            return false;
        }
        if (n - i < len) return false;
        for (size_t k = 1; k < len; ++k) {
            const uint8_t c = bytes[i + k];
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // E0 80 80 decodes to 0 and fails as overlong; ED A0 80 decodes to 0xD800 and fails as a
        // surrogate. Two-byte forms need no lower bound, since C2 already starts at 0x80.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += len;
    }
    return true;
}

}  // namespace vorn
