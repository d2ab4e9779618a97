// How a diff reads a list's length as the state at its source version holds it, where the op
// log walk alone does not name that list's items.
#pragma once

#include <cstdint>
#include <functional>

#include "vorn/common/container_idx.h"

namespace vorn {

// The items of the list or movable list in the source state (a movable list's counted visible
// or not); 0 when that state holds no such list.
using SourceListLen = std::function<uint64_t(ContainerIdx idx)>;

}  // namespace vorn
