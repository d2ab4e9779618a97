// The stored bytes of a movable-list state: a value part holding the visible values, then a
// state part holding every list item and the ids that merging needs. An element that never
// moved and was never set costs one item id and one value. Free functions; the decoders take
// untrusted bytes and never crash on them.
//
//     value part: count (LEB128) | the visible values in the value codec
//     state part: peer table | columnar record of 4 tables:
//       items:         a sentinel row, then one row per visible item in list order:
//                      invisible items that follow (u64 delta-RLE), item id is the element
//                      id (bool-RLE), element id is the last set id (bool-RLE); the
//                      sentinel's count is of the items before the first visible one
//       list_item_ids: per item, visible or not, in list order: peer index (u64 delta-RLE),
//                      counter (i32 delta-RLE), lamport - counter (i32 delta-RLE)
//       element_ids:   per visible item whose flag says so: peer index (u64 delta-RLE),
//       last_set_ids   lamport (u32 delta-RLE)
#pragma once

#include "vorn/common/bytes.h"
#include "vorn/common/container_idx.h"
#include "vorn/common/errors.h"
#include "vorn/common/result.h"
#include "vorn/common/value.h"
#include "vorn/state/list/list_state_codec.h"  // DecodedListValue
#include "vorn/state/movable_list/movable_list_state.h"

namespace vorn {

// Appends the value part and then the state part. Elements that sit on no item are not kept.
void encode_movable_list_state(const MovableListState& state, Bytes& out);

// Reads the value part; fails with the DecodeError "Decode list value failed".
[[nodiscard]] Result<DecodedListValue, VornError> decode_movable_list_value(ByteSpan bytes);

// A new state for the container from the value part's list and the state part. Failures are
// DecodeErrors whose text starts "Decode movable list state failed"; besides the causes every
// state decoder knows, an item id given twice ("duplicate list item id"), an element on two
// items ("duplicate element id") and an element id with the lamport 4294967295 ("element id
// out of range"), which no state can hold. More than kMaxColumnValues items are refused ("invalid
// item: overflow error") before they are built.
[[nodiscard]] Result<MovableListState, VornError> decode_movable_list_state(ContainerIdx idx,
                                                                            const VornValue& value,
                                                                            ByteSpan state_part);

}  // namespace vorn
