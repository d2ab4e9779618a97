// The length of a local op: how many counters (and lamports) it takes in its transaction.
// Pure; any thread.
#pragma once

#include <cstdint>

#include "vorn/common/local_op.h"

namespace vorn {

// Values inserted, characters of an inserted text, |signed length| of a delete span, else 1.
uint64_t local_op_len(const LocalOpContent& content);

}  // namespace vorn
