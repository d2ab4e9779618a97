// The system's wall clock and the ULIDs drawn from it. Any thread.
#pragma once

#include <cstdint>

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

// While one lives, the random bits of the ULIDs and peer ids made on its thread come from a
// generator seeded with `seed`, so that a seeded test makes the same ids on every run. Not for
// documents that others will see: their ids must be unguessable and unique.
class SeededIds {
public:
    explicit SeededIds(uint64_t seed);
    ~SeededIds();
    SeededIds(const SeededIds&) = delete;
    SeededIds& operator=(const SeededIds&) = delete;
};

}  // namespace penloft::core::clock
