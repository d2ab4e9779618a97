/*
 * Draws random identifiers from the kernel and turns them into text and back. Byte order is print
 * order: writer and parser both walk the array from byte 0 and put or expect a hyphen before bytes
 * 4, 6, 8 and 10, so a written identifier parses back to an equal one.
 */
#include "penloft/app/updates/uuid.h"

#include <sys/random.h>

#include <cerrno>

#include "penloft/core/fatal.h"

namespace penloft::app::updates {

namespace {

int uuid_hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Uuid random_uuid() {
    Uuid uuid;
    size_t filled = 0;
    // A call may deliver fewer bytes than asked, so each pass requests the rest after those
    // already filled.
    while (filled < uuid.bytes.size()) {
        const ssize_t n = ::getrandom(uuid.bytes.data() + filled, uuid.bytes.size() - filled, 0);
        if (n < 0 && errno == EINTR) continue;
        // The kernel's random source does not fail once it is seeded; an identifier drawn from
        // anything weaker could link installations.
        if (n <= 0) penloft::fatal("the system's random source always answers");
        filled += static_cast<size_t>(n);
    }
    // Byte 6 gets 4 as its high digit and byte 8 gets the top bits 10, so 0xff becomes 0x4f and
    // 0xbf.
    uuid.bytes[6] = static_cast<uint8_t>((uuid.bytes[6] & 0x0f) | 0x40);
    uuid.bytes[8] = static_cast<uint8_t>((uuid.bytes[8] & 0x3f) | 0x80);
    return uuid;
}

std::string to_string(const Uuid& uuid) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (size_t i = 0; i < uuid.bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(digits[uuid.bytes[i] >> 4]);
        out.push_back(digits[uuid.bytes[i] & 0x0f]);
    }
    return out;
}

std::optional<Uuid> parse_uuid(std::string_view text) {
    const bool hyphenated = text.size() == 36;
    // Either length is used up exactly by 16 digit pairs and the hyphens, so the reads below stay
    // inside the text.
    if (!hyphenated && text.size() != 32) return std::nullopt;
    Uuid uuid;
    size_t at = 0;
    for (size_t i = 0; i < uuid.bytes.size(); ++i) {
        if (hyphenated && (i == 4 || i == 6 || i == 8 || i == 10)) {
            if (text[at] != '-') return std::nullopt;
            ++at;
        }
        const int high = uuid_hex_digit(text[at]);
        const int low = uuid_hex_digit(text[at + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        uuid.bytes[i] = static_cast<uint8_t>(high << 4 | low);
        at += 2;
    }
    return uuid;
}

}  // namespace penloft::app::updates
