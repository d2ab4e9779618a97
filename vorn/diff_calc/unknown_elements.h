// The content of sequence atoms that a tracker holds only as ids (atoms from before its start
// version, and the items that moves create), read back from the change store as delta inserts.
// Run on the diff computation's thread while the caller holds the op log.
#pragma once

#include <cstdint>

#include "vorn/common/container_idx.h"
#include "vorn/common/ids.h"
#include "vorn/delta/seq_delta.h"
#include "vorn/diff_calc/diff_calc_records.h"
#include "vorn/oplog/oplog.h"
#include "vorn/state/richtext/richtext_elem_delta.h"

namespace vorn {

// Appends to `delta` inserts of the `count` list items made by the ops (peer, counter) onwards:
// an insert's values, or for a move its item (a Null value naming the moved element). With
// on_new_container, every container value is reported to it.
void resolve_unknown_elements(Delta& delta, ContainerIdx idx, PeerID peer, Counter counter,
                              OpLog& oplog, uint64_t count, const OnNewContainer* on_new_container);

// Appends to `delta` the `count` characters inserted by the ops (peer, counter) onwards, as
// text chunks with their ids.
void resolve_unknown_text(richtext::RichtextDiff& delta, ContainerIdx idx, PeerID peer,
                          Counter counter, OpLog& oplog, uint64_t count);

}  // namespace vorn
