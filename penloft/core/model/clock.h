// The system's wall clock and the ULIDs drawn from it. Any thread.
#pragma once

#include "penloft/core/model/ulid.h"
#include "penloft/core/model/utc_time.h"
#include "vorn/common/ids.h"

namespace penloft::core::clock {

// The current time in UTC.
UtcTime now();
// The current millisecond above 80 bits from the system's random source.
Ulid new_ulid();
// A peer id for an engine document that goes on editing apart: a new ULID's low 64 bits.
vorn::PeerID new_peer_id();

}  // namespace penloft::core::clock
