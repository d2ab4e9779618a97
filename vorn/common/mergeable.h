// Mergeable children of maps. The child of kind T at key K of map M is the root container
// whose name encodes M and K:
//     U+1F91D ":" parent ">" escaped key
// where parent is "@" peer ":" ["-"] |counter| (base 36) for a normal map, "$" and the
// escaped name for a plain root map, or the parent's own name body for a mergeable map (so
// nested names chain "... >k1>k2"). In the map, key K holds an 8-byte marker value naming T:
//     00 'V' 'M' 01 | type code | low 24 bits of the check, most significant byte first
// the check being the CRC-32 of the marker key, the parent's binary id and the key (each
// LEB128-length-prefixed) and the type code. Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vorn/common/container_id.h"
#include "vorn/common/ids.h"
#include "vorn/common/value.h"

namespace vorn {

inline constexpr std::string_view kMergeablePrefix = "\xF0\x9F\xA4\x9D:";
// Fixed for all time: markers written with any other key are not recognised.
inline constexpr std::string_view kMergeableMarkerKey = "penloft-mergeable-marker";
static_assert(kMergeableMarkerKey.size() == 24);

// Whether `body`, a name without its prefix, is a well-formed mergeable name.
bool parse_mergeable_name(std::string_view body);

// ">" becomes "\>", "\" "\\", "/" "\s", NUL "\0"; everything else is copied.
void escape_mergeable_text(std::string& out, std::string_view text);
// Nothing when a "\" is followed by anything else or by nothing, or on an unescaped NUL or "/".
std::optional<std::string> unescape_mergeable_text(std::string_view text);

// Lower-case digits, most significant first, no leading zeros; zero is "0".
void write_base36(std::string& out, uint64_t value);
// "0" to "zik0zj" (2^31 - 1) and "-1" to "-zik0zk" (-2^31); nothing for an empty text, a lone "-",
// "-0", a leading zero, an upper-case or other character, or a value out of range.
std::optional<Counter> parse_base36_counter(std::string_view text);

// The marker of the child of `child_type` at `key` of `parent`.
VornValue new_mergeable_marker(const ContainerID& parent, std::string_view key,
                               ContainerType child_type);
// The child's type when `value` is a valid marker for this parent and key; nothing otherwise
// (wrong length, tag or type code, or a check made for another parent or key).
std::optional<ContainerType> read_mergeable_marker(const ContainerID& parent, std::string_view key,
                                                   const VornValue& value);
// The Container value of the mergeable child when `value` is a valid marker; otherwise
// `value` unchanged.
VornValue child_container_id(const ContainerID& parent, std::string_view key, VornValue value);

}  // namespace vorn
