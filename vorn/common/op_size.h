// A cheap guess of the bytes one operation will take once encoded, by which the change store
// decides whether a change still fits the block it is filling. Pure; any thread.
#pragma once

#include <cstdint>

#include "vorn/common/op.h"

namespace vorn {

// By content kind; a values Insert by its container's kind (Text: its length, List and
// MovableList: 4 per element). An Insert into any other kind of container is a fatal error.
uint64_t estimate_storage_size(const Op& op);

}  // namespace vorn
