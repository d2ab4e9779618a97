// The system's wall clock and the ULIDs drawn from it. Any thread.
#pragma once

#include <cstdint>
#include <optional>

#include "penloft/core/model/ulid.h"
#include "penloft/core/model/utc_time.h"
#include "vorn/common/ids.h"

namespace penloft::core::clock {

// The current time in UTC: the fixed time of this thread while a FixedTime lives on it, else
// the system's.
UtcTime now();
// now()'s millisecond above 80 bits from the system's random source, or from this thread's
// SeededIds while one lives.
Ulid new_ulid();
// The system's millisecond above 80 bits from the system's random source, whatever this thread
// has fixed: for names that must not repeat even in a run whose ids are fixed.
Ulid system_ulid();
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

// While one lives, now() on its thread answers `time`, so that a scripted run stamps its steps
// and ids alike on every run. Other threads keep the system's time.
class FixedTime {
public:
    explicit FixedTime(UtcTime time);
    ~FixedTime();
    FixedTime(const FixedTime&) = delete;
    FixedTime& operator=(const FixedTime&) = delete;

private:
    std::optional<UtcTime> outer_;
};

}  // namespace penloft::core::clock
