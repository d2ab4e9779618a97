// The change a list tracker reads off, as the sequence delta of a list's values. Run on the
// diff computation's thread while the caller holds the op log.
#pragma once

#include <vector>

#include "vorn/common/container_idx.h"
#include "vorn/delta/seq_delta.h"
#include "vorn/diff_calc/diff_calc_records.h"
#include "vorn/oplog/oplog.h"
#include "vorn/state/richtext/tracker/crdt_rope.h"

namespace vorn {

// Items the tracker holds only as ids are read back from the change store. With
// on_new_container, every container value inserted is reported to it.
Delta list_items_to_delta(const std::vector<CrdtRopeDelta>& items, ContainerIdx idx, OpLog& oplog,
                          const OnNewContainer* on_new_container);

}  // namespace vorn
