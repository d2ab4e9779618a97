/*
 * Converts a 128-bit identifier to text and back, five bits per character, through one 128-bit
 * integer. Writing takes digits off the low end and reading shifts them in from the high end, over
 * the same alphabet, so the two are inverse. The canonical parser runs the lenient one first and
 * then rejects lower case.
 */
#include "penloft/core/model/ulid.h"

#include <algorithm>
#include <array>

namespace penloft::core {
namespace {

constexpr std::string_view alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr size_t text_len = 26;

// The fill with -1 matters: a zero left in place would read as the digit '0'. Letters are entered
// in both cases, so 'A' and 'a' both give 10, while I, L, O and U stay at -1.
constexpr std::array<int8_t, 128> decode_table = [] {
    std::array<int8_t, 128> table{};
    table.fill(-1);
    for (size_t i = 0; i < alphabet.size(); ++i) {
        const char c = alphabet[i];
        table[static_cast<unsigned char>(c)] = static_cast<int8_t>(i);
        if (c >= 'A' && c <= 'Z') table[static_cast<unsigned char>(c - 'A' + 'a')] = static_cast<int8_t>(i);
    }
    return table;
}();

}  // namespace

std::string Ulid::to_string() const {
    // 130 bits of text for 128 of value: the first character carries the top 3 bits.
    std::string out(text_len, '0');
    unsigned __int128 value = (static_cast<unsigned __int128>(hi) << 64) | lo;
    for (size_t i = text_len; i-- > 0;) {
        out[i] = alphabet[static_cast<size_t>(value & 31)];
        value >>= 5;
    }
    return out;
}

std::expected<Ulid, std::string_view> Ulid::parse(std::string_view text) {
    if (text.size() != text_len) return std::unexpected("invalid length");
    unsigned __int128 value = 0;
    for (size_t i = 0; i < text_len; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The table ends at 127, so the range check has to come before the lookup.
        const int digit = c < 128 ? decode_table[c] : -1;
        if (digit < 0 || (i == 0 && digit > 7)) return std::unexpected("invalid character");
        value = (value << 5) | static_cast<unsigned>(digit);
    }
    return Ulid{static_cast<uint64_t>(value >> 64), static_cast<uint64_t>(value)};
}

std::expected<Ulid, std::string_view> parse_canonical_ulid(std::string_view text) {
    auto id = Ulid::parse(text);
    // Parsing takes the alphabet in either case and nothing else; the canonical form is upper.
    if (id && std::ranges::any_of(text, [](char c) { return c >= 'a' && c <= 'z'; }))
        return std::unexpected("invalid character");
    return id;
}

}  // namespace penloft::core
