// The rich-text element instance of the delta rope: each Replace inserts one element of a
// rich-text state, a text chunk or a style anchor, and items carry no attributes (they print
// ()). The element type plugs in through a value policy (delta_item.h) that behaves so:
//   - length: a text chunk counts its characters, a style anchor counts 1;
//   - empty(): a text chunk over a fresh empty buffer, of length 0, whose id has the reserved
//     peer kPeerIdMax, counter 0 and lamport 0;
//   - split_off: cuts a text chunk (an anchor, of length 1, is never cut);
//   - can_merge: two text chunks of one buffer, the left ending where the right starts, of one
//     peer, the right's counter and lamport each the left's plus its length; an anchor never;
//   - merge: the left chunk grows over the right, keeping its own id;
//   - no try_insert: elements are never grown in place.
// Plain values; one thread at a time.
#pragma once

#include "vorn/common/debug.h"
#include "vorn/delta/delta_rope.h"

namespace vorn {

template <DeltaValuePolicy ElemPolicy>
using RichtextDeltaRope = DeltaRope<ElemPolicy, Unit>;
template <DeltaValuePolicy ElemPolicy>
using RichtextDeltaItem = DeltaItem<ElemPolicy, Unit>;

}  // namespace vorn
