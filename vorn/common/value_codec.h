// The value codec: the compact, self-describing byte form of a VornValue inside stored
// container states. Each value is its codec number (a varint) and its payload:
//   0 Null | 1 Bool: byte 0/1 | 2 Double: 8 bytes LE | 3 I64: zigzag varint
//   4 String: len, UTF-8 | 5 List: count, values | 6 Map: count, (key len, key, value)...
//   7 Container: container reference (below) | 8 Binary: len, bytes
// A container reference is 0 (root): name len, name, kind byte; or 1 (normal): peer varint,
// zigzag counter varint, kind byte. Kind bytes follow the declaration order: Text 0, Map 1,
// List 2, MovableList 3, Tree 4, Counter 5, an unknown kind its own number.
#pragma once

#include <span>
#include <vector>

#include "vorn/common/bytes.h"
#include "vorn/common/internal_string.h"
#include "vorn/common/value.h"

namespace vorn {

// Nesting deeper than this is refused as DeserializeCustom, so hostile input cannot exhaust
// the stack.
inline constexpr int kMaxValueDepth = 256;

void encode_value(const VornValue& value, Bytes& out);
// The count as a varint, then each value.
void encode_value_seq(std::span<const VornValue> values, Bytes& out);
void encode_container_id_varint(const ContainerID& id, Bytes& out);

// Each leaves the reader after what it read; after a failure its position is unspecified.
SerialResult<VornValue> decode_value(ByteReader& in);
SerialResult<std::vector<VornValue>> decode_value_seq(ByteReader& in);
SerialResult<ContainerID> decode_container_id_varint(ByteReader& in);
// A length-prefixed UTF-8 text as an InternalString (inline up to 7 bytes, interned above).
SerialResult<InternalString> read_interned_string(ByteReader& in);

// The kind byte of the codec's container references.
uint8_t container_kind_byte(ContainerType type);
ContainerType container_type_from_kind_byte(uint8_t byte);

}  // namespace vorn
