/*
 * Turns a checkpoint's document into one compact JSON text, and a pair of such texts into a delta
 * and back. Strings go in and out as UTF-8 while the delta counts UTF-16 units, so both directions
 * convert, cut or join the units, and convert back. state_delta moves its cuts off surrogate
 * pairs; apply_delta clamps and repairs instead, so it also gives a text for a delta that does not
 * fit its parent.
 */
#include "penloft/core/format/checkpoint_state.h"

#include <algorithm>

#include "penloft/core/format/json_file_writer.h"
#include "penloft/core/format/json_writer.h"
#include "penloft/core/plain_text/chars.h"

namespace penloft::core::file {
namespace {

// `utf8` is valid UTF-8: it comes from a parsed JSON string or from our own printing.
std::u16string to_utf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (char32_t cp : to_chars(utf8)) {
        // U+1F600 less 0x10000 is 0xF600, which gives the pair D83D DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

bool is_high(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Appends `units`, each unpaired surrogate as U+FFFD.
void append_utf16(std::string& out, std::u16string_view units) {
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (is_high(unit) && i + 1 < units.size() && is_low(units[i + 1])) {
            append_utf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (is_high(unit) || is_low(unit)) {
            append_utf8(out, 0xFFFD);
        } else {
            append_utf8(out, unit);
        }
    }
}

}  // namespace

std::string state_text(const Document& state, const IdMap& ids) {
    format::JsonWriter out(format::JsonWriter::Layout::Compact);
    out.begin_object();
    out.key("structure");
    write_node(out, state.root, ids, nullptr, nullptr);
    out.key("configuration");
    write_configuration(out, state.configuration, ids);
    out.end_object();
    return out.take();
}

StateDelta state_delta(std::string_view parent, std::string_view next) {
    const std::u16string a = to_utf16(parent);
    const std::u16string b = to_utf16(next);
    const size_t m = std::min(a.size(), b.size());
    size_t p = 0;
    while (p < m && a[p] == b[p])
        ++p;
    size_t s = 0;
    if (p < m) {
        // Bounded by m - p so that the suffix cannot overlap the prefix in the shorter text.
        while (s < m - p && a[a.size() - 1 - s] == b[b.size() - 1 - s])
            ++s;
    }
    // U+1F600 and U+1F601 share the unit D83D; keeping it would leave a lone DE01 in r, which
    // UTF-8 cannot hold. Moving the cut back puts the whole character into r.
    while (p > 0 && is_high(b[p - 1]))
        --p;
    while (s > 0 && is_low(b[b.size() - s]))
        --s;
    StateDelta delta{p, s, {}};
    append_utf16(delta.r, std::u16string_view(b).substr(p, b.size() - s - p));
    return delta;
}

std::string apply_delta(std::string_view parent, const StateDelta& delta) {
    const std::u16string units = to_utf16(parent);
    const uint64_t keep = std::min<uint64_t>(delta.p, units.size());
    // The tail comes from what the prefix leaves: p 3 and s 3 on four units keep 3 and 1.
    const uint64_t tail = std::min<uint64_t>(delta.s, units.size() - keep);
    std::u16string joined = units.substr(0, keep);
    joined += to_utf16(delta.r);
    joined += std::u16string_view(units).substr(units.size() - tail);
    std::string out;
    out.reserve(joined.size());
    append_utf16(out, joined);
    return out;
}

uint64_t utf16_length(std::string_view utf8) {
    uint64_t units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // Continuation bytes count nothing; a lead byte from 0xF0 on starts a character that needs
        // a surrogate pair, so it counts twice.
        if ((byte & 0xC0) != 0x80) ++units;
        if (byte >= 0xF0) ++units;
    }
    return units;
}

}  // namespace penloft::core::file
