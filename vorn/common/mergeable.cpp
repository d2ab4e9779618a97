/*
 * Names the child container of a map entry and checks the marker stored in that entry.
 * new_mergeable_child writes the name, and parent_of_mergeable takes it apart again once
 * is_mergeable has accepted it. child_container_id joins the halves: read_mergeable_marker
 * recomputes the check that new_mergeable_marker stored, and on a match the name is built from the
 * same parent and key. The escape functions, the two separator scans and the validators share one
 * grammar, so a change to one must be carried into the others, or names already written stop
 * parsing.
 */
#include "vorn/common/mergeable.h"

#include <array>

#include <zlib.h>

#include "vorn/common/fatal.h"
#include "vorn/common/leb128.h"

namespace vorn {

namespace {

// A digit's index is its value; base36_digit is the inverse.
constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::array<uint8_t, 4> kMarkerTag = {0x00, 'V', 'M', 0x01};

int base36_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    return -1;
}

// Digits only, no sign; nothing on another character or past 64 bits.
std::optional<uint64_t> parse_base36_u64(std::string_view digits) {
    // An empty text comes out as 0, so callers refuse it before they get here.
    uint64_t value = 0;
    for (char c : digits) {
        const int d = base36_digit(c);
        if (d < 0) return std::nullopt;
        // Tested before multiplying, since value * 36 + d would wrap silently. The division rounds
        // down, which makes the bound exact.
        if (value > (UINT64_MAX - static_cast<uint64_t>(d)) / 36) return std::nullopt;
        value = value * 36 + static_cast<uint64_t>(d);
    }
    return value;
}

bool has_leading_zero(std::string_view digits) {
    return digits.size() > 1 && digits[0] == '0';
}

// The position of the first ">" not preceded by an escaping "\", or npos.
size_t first_separator(std::string_view text) {
    // Stepping over the character after a "\" hides escaped separators: in "$a\>b>k" the ">" at
    // index 3 is skipped and 5 is returned.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '>') {
            return i;
        }
    }
    return std::string_view::npos;
}

// Scans from the front although it wants the last one, because whether a ">" is escaped depends on
// how the backslashes before it pair up: in "\\>" the two backslashes form one escape and the ">"
// is a real separator.
size_t last_separator(std::string_view text) {
    size_t last = std::string_view::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '>') {
            last = i;
        }
    }
    return last;
}

// "@" peer ":" counter, without the "@".
std::optional<ID> parse_normal_parent(std::string_view text) {
    // Cutting at the first colon is enough: a second one would land in the counter, where it is
    // not a digit and fails the parse.
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view peer_digits = text.substr(0, colon);
    if (peer_digits.empty() || has_leading_zero(peer_digits)) return std::nullopt;
    const auto peer = parse_base36_u64(peer_digits);
    if (!peer) return std::nullopt;
    const auto counter = parse_base36_counter(text.substr(colon + 1));
    if (!counter) return std::nullopt;
    return ID{*peer, *counter};
}

// A root name in a parent part: "\" only before ">" or "\", no unescaped "/" or NUL.
bool valid_escaped_root_name(std::string_view name) {
    // A parent that is itself mergeable is written as its bare name body, so a prefixed name after
    // "$" would be a second spelling of the same parent.
    if (name.empty() || name.starts_with(kMergeablePrefix)) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '\\') {
            if (i + 1 == name.size() || (name[i + 1] != '>' && name[i + 1] != '\\')) return false;
            ++i;
        } else if (c == '/' || c == '\0') {
            return false;
        }
    }
    return true;
}

// An empty key passes, and so does an unescaped ">": after the first separator a nested name still
// holds several keys, as in "k1>k2".
bool valid_escaped_key(std::string_view key) {
    for (size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        if (c == '\\') {
            if (i + 1 == key.size()) return false;
            const char next = key[i + 1];
            if (next != '0' && next != '>' && next != 's' && next != '\\') return false;
            ++i;
        } else if (c == '/' || c == '\0') {
            return false;
        }
    }
    return true;
}

// The length prefixes fix where the parent ends and the key begins, so bytes cannot shift from one
// to the other and leave the checked input the same.
uint32_t marker_check(const ContainerID& parent, std::string_view key, uint8_t type_code) {
    Bytes input(kMergeableMarkerKey.begin(), kMergeableMarkerKey.end());
    write_len_prefixed_bytes(input, parent.to_bytes());
    write_len_prefixed_bytes(input, as_bytes(key));
    input.push_back(type_code);
    return static_cast<uint32_t>(crc32(0, input.data(), static_cast<uInt>(input.size())));
}

}  // namespace

void write_base36(std::string& out, uint64_t value) {
    // 2^64 - 1 takes 13 digits in base 36, as 36^12 < 2^64 < 36^13.
    char digits[13];
    size_t n = 0;
    // Testing after the first digit makes zero come out as "0". Digits arrive least significant
    // first and are then copied backwards: 71 gives "z", "1" and is written "1z".
    do {
        digits[n++] = kDigits[value % 36];
        value /= 36;
    } while (value != 0);
    while (n > 0)
        out += digits[--n];
}

std::optional<Counter> parse_base36_counter(std::string_view text) {
    if (text.empty()) return std::nullopt;
    if (text[0] == '-') {
        const std::string_view digits = text.substr(1);
        if (digits.empty() || has_leading_zero(digits)) return std::nullopt;
        const auto value = parse_base36_u64(digits);
        if (!value || *value < 1 || *value > (uint64_t(1) << 31)) return std::nullopt;
        // The magnitude may be 2^31, which a 32-bit Counter cannot hold as a positive number, so
        // it is negated in 64 bits and narrowed afterwards.
        return static_cast<Counter>(-static_cast<int64_t>(*value));
    }
    if (has_leading_zero(text)) return std::nullopt;
    const auto value = parse_base36_u64(text);
    if (!value || *value > static_cast<uint64_t>(INT32_MAX)) return std::nullopt;
    return static_cast<Counter>(*value);
}

// Appends to `out` without clearing it, so a name can be built up in pieces. The key "a/b>c" is
// added as "a\sb\>c", which leaves no bare ">" for the separator scans to stop at.
void escape_mergeable_text(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '>':
                out += "\\>";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '/':
                out += "\\s";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                out += c;
        }
    }
}

std::optional<std::string> unescape_mergeable_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '/' || c == '\0') return std::nullopt;
        if (c != '\\') {
            out += c;
            continue;
        }
        // Moves on to the character after the "\"; a text that ends in a lone "\" has none.
        if (++i == text.size()) return std::nullopt;
        switch (text[i]) {
            case '0':
                out += '\0';
                break;
            case '>':
                out += '>';
                break;
            case 's':
                out += '/';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                return std::nullopt;
        }
    }
    return out;
}

// Splits at the first separator, so the outermost parent stands in front and one or more keys
// follow: "@1:5>a>b" gives the parent "@1:5" and the keys "a>b". Refusing a separator at 0 also
// makes reading parent[0] valid.
bool parse_mergeable_name(std::string_view body) {
    const size_t sep = first_separator(body);
    if (sep == std::string_view::npos || sep == 0) return false;
    const std::string_view parent = body.substr(0, sep);
    const bool parent_ok = parent[0] == '@'   ? parse_normal_parent(parent.substr(1)).has_value()
                           : parent[0] == '$' ? valid_escaped_root_name(parent.substr(1))
                                              : false;
    return parent_ok && valid_escaped_key(body.substr(sep + 1));
}

ContainerID ContainerID::new_mergeable_child(const ContainerID& parent, std::string_view key,
                                             ContainerType child_type) {
    if (parent.container_type() != ContainerType::Map) {
        fatal("mergeable child parent must be a map");
    }
    std::string name(kMergeablePrefix);
    if (parent.is_normal()) {
        name += '@';
        write_base36(name, parent.peer());
        name += ':';
        // Widened to 64 bits first, so that the counter -2^31 can be negated without overflow.
        const int64_t counter = parent.counter();
        if (counter < 0) name += '-';
        write_base36(name, static_cast<uint64_t>(counter < 0 ? -counter : counter));
    } else if (parent.is_mergeable()) {
        // The parent's body is escaped already and is copied as it stands; escaping it again would
        // turn its separators into text. Key "b" under "@1:5>a" gives "@1:5>a>b". This case must
        // come before the plain root one, as a mergeable container is a root too.
        name += parent.name().as_str().substr(kMergeablePrefix.size());
    } else {
        name += '$';
        escape_mergeable_text(name, parent.name().as_str());
    }
    name += '>';
    escape_mergeable_text(name, key);
    return root(InternalString(name), child_type);
}

// The prefix alone does not decide: a root whose name has it but does not parse counts as a plain
// root.
bool ContainerID::is_mergeable() const {
    if (!is_root_) return false;
    const std::string_view name = name_.as_str();
    return name.starts_with(kMergeablePrefix) &&
           parse_mergeable_name(name.substr(kMergeablePrefix.size()));
}

// Undoes one step of new_mergeable_child: the last separator cuts off the innermost key, and what
// precedes it names the parent. "@1:5>a>b" gives key "b" and the mergeable map "@1:5>a", whose own
// parent is found by another call.
std::optional<ContainerID::MergeableParent> ContainerID::parent_of_mergeable() const {
    if (!is_mergeable()) return std::nullopt;
    const std::string_view body = name_.as_str().substr(kMergeablePrefix.size());
    const size_t sep = last_separator(body);
    auto key = unescape_mergeable_text(body.substr(sep + 1));
    if (!key) return std::nullopt;
    const std::string_view parent_part = body.substr(0, sep);
    if (first_separator(parent_part) != std::string_view::npos) {
        // A mergeable parent: its name keeps its escapes.
        std::string parent_name(kMergeablePrefix);
        parent_name += parent_part;
        return MergeableParent{root(InternalString(parent_name), ContainerType::Map),
                               std::move(*key), type_};
    }
    // With no separator left this is a normal id or a plain root name. Unescaping leaves an id as
    // it was, since its digits, colon and minus sign involve no "\".
    const auto parent = unescape_mergeable_text(parent_part);
    if (!parent || parent->empty()) return std::nullopt;
    const std::string_view text = *parent;
    if (text[0] == '@') {
        const auto id = parse_normal_parent(text.substr(1));
        if (!id) return std::nullopt;
        return MergeableParent{normal(*id, ContainerType::Map), std::move(*key), type_};
    }
    if (text[0] == '$' && text.size() > 1) {
        const std::string_view root_name = text.substr(1);
        // The length 2 is given because a view made from the bare literal would end before the
        // NUL.
        if (root_name.starts_with(kMergeablePrefix) ||
            root_name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
            return std::nullopt;
        }
        return MergeableParent{root(InternalString(root_name), ContainerType::Map), std::move(*key),
                               type_};
    }
    return std::nullopt;
}

// Four tag bytes, the type code and three check bytes make the 8 that read_mergeable_marker
// demands. The top byte of the CRC is dropped: a check of 0xAABBCCDD is stored as BB CC DD.
VornValue new_mergeable_marker(const ContainerID& parent, std::string_view key,
                               ContainerType child_type) {
    const uint8_t code = child_type.to_byte();
    const uint32_t check = marker_check(parent, key, code);
    Bytes marker(kMarkerTag.begin(), kMarkerTag.end());
    marker.push_back(code);
    marker.push_back(static_cast<uint8_t>(check >> 16));
    marker.push_back(static_cast<uint8_t>(check >> 8));
    marker.push_back(static_cast<uint8_t>(check));
    return VornValue::from_binary(std::move(marker));
}

std::optional<ContainerType> read_mergeable_marker(const ContainerID& parent, std::string_view key,
                                                   const VornValue& value) {
    if (value.kind() != VornValue::Kind::Binary) return std::nullopt;
    const Bytes& bytes = value.as_binary();
    // The size is tested first, so the tag comparison and the reads of bytes 4 to 7 stay inside
    // the value.
    if (bytes.size() != 8 || !std::equal(kMarkerTag.begin(), kMarkerTag.end(), bytes.begin())) {
        return std::nullopt;
    }
    const uint8_t code = bytes[4];
    // Keeps unknown codes away from ContainerType::from_byte.
    if (code > 5) return std::nullopt;
    const uint32_t check = marker_check(parent, key, code);
    if (bytes[5] != static_cast<uint8_t>(check >> 16) ||
        bytes[6] != static_cast<uint8_t>(check >> 8) || bytes[7] != static_cast<uint8_t>(check)) {
        return std::nullopt;
    }
    return ContainerType::from_byte(code);
}

// An ordinary value in the map passes through untouched, so callers can hand over whatever the
// entry holds.
VornValue child_container_id(const ContainerID& parent, std::string_view key, VornValue value) {
    const auto type = read_mergeable_marker(parent, key, value);
    if (!type) return value;
    return VornValue::from_container(ContainerID::new_mergeable_child(parent, key, *type));
}

}  // namespace vorn
