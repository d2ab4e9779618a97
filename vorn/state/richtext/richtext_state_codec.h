// The stored bytes of a text container's state: a value part holding the whole text, then a
// state part holding the ids of its runs and its style anchors. Free functions; the decoders
// take untrusted bytes and never crash on them.
//
//     value part: text length (LEB128) | UTF-8 text
//     state part: peer table | columnar record of 3 fields:
//       spans: 4 delta run-length columns per element: peer index, counter, lamport - counter,
//              length (> 0 characters of text, 0 a Start anchor, -1 an End anchor, whose
//              counter is its op's counter + 1)
//       keys:  count | each style key as a length-prefixed string
//       marks: count | per Start anchor in order: 03 | key index | value | info byte
#pragma once

#include "vorn/common/bytes.h"
#include "vorn/common/errors.h"
#include "vorn/common/result.h"
#include "vorn/common/value.h"
#include "vorn/state/richtext/lazy_richtext_state.h"

namespace vorn::richtext {

struct DecodedTextValue {
    VornValue text;  // a string
    ByteSpan rest;   // the bytes after the value part
};

// Reads the value part; fails with the DecodeError "Decode list value failed".
[[nodiscard]] Result<DecodedTextValue, VornError> decode_text_value(ByteSpan bytes);

// Reads the state part against the text of the value part. The result is unbuilt (a loader)
// and its chunks share one new buffer holding the text. Every failure is a DecodeError whose
// text starts "Decode richtext state failed".
[[nodiscard]] Result<LazyRichtextState, VornError> decode_richtext_state(const VornValue& text,
                                                                         ByteSpan state_part);

// Appends the value part and then the state part, from either form without building.
void encode_richtext_state(const LazyRichtextState& state, Bytes& out);

}  // namespace vorn::richtext
