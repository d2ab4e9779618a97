// Reads the list and the movable list share: both keep a detached content of one DetachedList
// and store their attached value as a list. Each call takes the lock it needs.
#pragma once

#include <vector>

#include "vorn/common/value.h"
#include "vorn/handler/handler_core.h"

namespace vorn {

using DetachedListState = DetachedState<DetachedList>;

// Children as Container references.
VornValue detached_list_value(DetachedListState& state);
VornValue detached_list_deep_value(DetachedListState& state);
std::vector<Handler> detached_list_children(DetachedListState& state);
// The stored value; an empty list when nothing is stored yet.
VornValue attached_list_value(const AttachedHandler& list);

}  // namespace vorn
