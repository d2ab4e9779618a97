// The stored bytes of a list state: a value part holding the list's values, readable without
// building the state, then a state part holding the id of every element. Free functions; the
// decoders take untrusted bytes and never crash on them.
//
//   value part: count (LEB128) | each value in the value codec
//   state part: peer table | columnar record: 01 | 03 | one row per element, in list order:
//               peer index (u64 delta-RLE), counter (i32 delta-RLE),
//               lamport - counter (i32 delta-RLE, wrapping)
#pragma once

#include "vorn/common/bytes.h"
#include "vorn/common/container_idx.h"
#include "vorn/common/errors.h"
#include "vorn/common/result.h"
#include "vorn/common/value.h"
#include "vorn/state/list/list_state.h"

namespace vorn {

struct DecodedListValue {
    VornValue list;  // a new shared list of the values
    ByteSpan rest;   // the bytes after the value part: the state part
};

// Appends the value part and then the state part.
void encode_list_state(const ListState& state, Bytes& out);

// Reads the value part; fails with the DecodeError "Decode list value failed".
[[nodiscard]] Result<DecodedListValue, VornError> decode_list_value_items(ByteSpan bytes);

// Reads the state part against the list value of the value part, for the container `idx`.
// Every failure is a DecodeError whose text starts "Decode list state failed"; besides the
// causes every state decoder knows, "invalid id table: " with the columnar error's text,
// "id/value length mismatch", "value is not a list" and, for a child container held by two
// elements, "duplicate child container".
[[nodiscard]] Result<ListState, VornError> decode_list_state(const VornValue& list,
                                                             ByteSpan state_part, ContainerIdx idx);

}  // namespace vorn
