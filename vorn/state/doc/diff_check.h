// Whether a diff fits the state it is about to meet, tested before any container of a batch
// changes so that a batch lands whole or not at all. The list's own check_diff covers lists.
// Pure functions; the caller holds the document state's lock.
#pragma once

#include "vorn/common/errors.h"
#include "vorn/common/result.h"
#include "vorn/state/movable_list/movable_list_state.h"
#include "vorn/state/richtext_state.h"

namespace vorn {

// The text's retains and deletes must stay within its entities: else the Unknown error
// "text diff spans <n> entities but state only has <len>".
[[nodiscard]] Result<void, VornError> check_richtext_diff(const RichtextState& state,
                                                          const richtext::RichtextDiff& diff);
// The list steps' retains and deletes must stay within the list items, visible or not: else
// the Unknown error "movable list diff spans <n> items but state only has <len>".
[[nodiscard]] Result<void, VornError> check_movable_list_diff(const MovableListState& state,
                                                              const MovableListInnerDelta& diff);

}  // namespace vorn
