// Whether a diff fits the container it is about to meet, tested before any container of a
// batch changes so that a batch lands whole or not at all. Each check takes the container's
// length before the diff (items of a list, entities of a text, items of a movable list, visible
// or not) and returns its length after it, so that a container met twice in one batch is
// checked against what the first diff leaves. Pure functions.
#pragma once

#include <cstdint>

#include "vorn/common/errors.h"
#include "vorn/common/result.h"
#include "vorn/delta/seq_delta.h"
#include "vorn/state/movable_list/movable_list_diff.h"
#include "vorn/state/richtext/richtext_elem_delta.h"

namespace vorn {

// The Unknown error "list diff retains <p> items but state only has <n>", "list diff inserts at
// <p> but state only has <n>" or "list diff deletes <d> at <p> but state only has <n>".
[[nodiscard]] Result<uint64_t, VornError> check_list_diff(uint64_t len, const Delta& diff);
// The Unknown error "text diff retains <p> entities but state only has <n>" or "text diff
// deletes <d> at <p> but state only has <n>".
[[nodiscard]] Result<uint64_t, VornError> check_richtext_diff(uint64_t len,
                                                              const richtext::RichtextDiff& diff);
// The Unknown error "movable list diff retains <p> items but state only has <n>" or "movable
// list diff deletes <d> at <p> but state only has <n>".
[[nodiscard]] Result<uint64_t, VornError> check_movable_list_diff(
    uint64_t len, const MovableListInnerDelta& diff);

}  // namespace vorn
