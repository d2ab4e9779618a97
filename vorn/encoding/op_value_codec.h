// The byte forms of a change block's values section: one op value after another, each the
// payload of the kind that the op's row names, and the nested document values inside them.
// Numbers are ULEB128 unless said otherwise; SLEB128 is the signed two's-complement form.
//
//   kind          payload
//   0-2, 8, 9     none (Null, True, False, DeleteEntry, DeleteRange)
//   3 I64         SLEB128            10 I32  SLEB128, cut to 32 bits
//   4 F64         8 bytes, big-endian
//   5 Str         length, UTF-8      6 Binary  length, bytes      7 ContainerIdx  index
//   11 Nested     nested value
//   12 StyleAnchor info byte, length, key index, nested value
//   13 IndexedMove first, flag byte, second, third only when the flag is 0
//   14 ElementMove from, peer index, lamport
//   15 ElementSet  peer index, lamport, nested value
//   16 TreeMovePeer target peer index, target counter, position index, no-parent flag byte,
//                   then only when it is 0: parent peer index, parent counter
//   17-127        length, bytes
//
// Nested values are a kind byte and its payload: 0 Null, 1 true, 2 false, 3 I64 (SLEB128),
// 4 Double (8 bytes big-endian), 5 String, 6 Binary, 7 List (count, values), 8 Map (count,
// then key index and value per entry), 9 Container (type byte; the ID is the op's own, and the
// i-th element of the op's top-level list takes the op's counter + i).
// Functions keep no state; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "vorn/common/bytes.h"
#include "vorn/common/errors.h"
#include "vorn/common/ids.h"
#include "vorn/common/internal_string.h"
#include "vorn/common/result.h"
#include "vorn/common/value.h"
#include "vorn/encoding/op_value.h"
#include "vorn/encoding/value_register.h"

namespace vorn {

// A List or Map announcing more entries than this is corrupt.
inline constexpr uint64_t kMaxNestedCount = 0x10000000;
// Lists and maps nested deeper than this are refused: the values that hold them are dropped,
// compared and written by recursion.
inline constexpr size_t kMaxNestedDepth = 1024;

void write_sleb128(Bytes& out, int64_t value);
// A tenth byte other than 0x00 or 0x7F is BadVarint.
SerialResult<int64_t> read_sleb128(ByteReader& in);

// Every failure below is DecodeDataCorruptionError; the reader's position is then unspecified.
[[nodiscard]] Result<uint64_t, VornError> read_uleb128_value(ByteReader& in);
// `keys` is the block's key table; containers inside take `op_id` as their ID.
[[nodiscard]] Result<VornValue, VornError> read_nested_value(ByteReader& in,
                                                             std::span<const InternalString> keys,
                                                             ID op_id);
// The payload of one op value of `kind`; texts and bytes stay views into `in`'s bytes.
[[nodiscard]] Result<OpValue, VornError> read_op_value(ByteReader& in, OpValueKindCode kind,
                                                       std::span<const InternalString> keys,
                                                       ID op_id);

// Appends the kind byte and payload; map keys enter `keys`. Returns the bytes appended.
size_t write_nested_value(Bytes& out, const VornValue& value, KeyRegister& keys);
// Appends the payload only (the kind goes into the op's row, op_value_type_byte).
void write_op_value(Bytes& out, const OwnedOpValue& value, KeyRegister& keys);

}  // namespace vorn
