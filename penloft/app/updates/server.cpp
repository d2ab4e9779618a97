/*
 * Chooses the service's base address from the environment or the built-in default, and joins paths
 * to it. The variable is decoded scalar by scalar, because both its validity as UTF-8 and its
 * blankness depend on whole characters, not bytes.
 */
#include "penloft/app/updates/server.h"

#include <cstdlib>

namespace penloft::app::updates {

namespace {

// Decodes one UTF-8 scalar at `at`, or -1 for a malformed sequence.
long next_scalar(std::string_view text, size_t& at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // The lead byte's top bits give the length: 0xC3 >> 5 is 6, so two bytes. A continuation byte
    // as lead gives 0 and is refused.
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || at + length > text.size()) return -1;
    long scalar = length == 1 ? lead : lead & (0x7f >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80) return -1;
        scalar = scalar << 6 | (byte(at + i) & 0x3f);
    }
    // Indexed by length, to refuse overlong forms: C0 80 decodes to 0, below the 0x80 that two
    // bytes must reach.
    static constexpr long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (scalar < smallest[length] || scalar > 0x10ffff || (scalar >= 0xd800 && scalar <= 0xdfff)) return -1;
    at += length;
    return scalar;
}

bool unicode_white_space(long c) {
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
           c == 0x205f || c == 0x3000;
}

}  // namespace

std::string update_server() {
    const char* set = std::getenv("PENLOFT_UPDATE_SERVER");
    if (set != nullptr) {
        const std::string_view value(set);
        bool valid = true;
        bool blank = true;
        for (size_t at = 0; at < value.size();) {
            const long scalar = next_scalar(value, at);
            if (scalar < 0) {
                valid = false;
                break;
            }
            if (!unicode_white_space(scalar)) blank = false;
        }
        if (valid && !blank) return std::string(value);
    }
    return std::string(kDefaultServer);
}

// Every trailing slash is dropped and none is added, so `path` must bring its own: "host//" and
// "/a" give "host/a".
std::string service_url(std::string_view server, std::string_view path) {
    while (!server.empty() && server.back() == '/') server.remove_suffix(1);
    return std::string(server) + std::string(path);
}

}  // namespace penloft::app::updates
