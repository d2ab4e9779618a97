// Runs of markers in a projection: the markers that open a block touch one another, and an
// empty text between two markers parts them into two runs. Pure functions of a projection.
#pragma once

#include <cstdint>
#include <vector>

#include "penloft/core/model/projection.h"

namespace penloft::core {

// The run that opens the block holding `position`: the marker ending last at or before it and
// the touching markers before that one. Empty in the first block when it has no marker.
std::vector<MarkerEntry> marker_run_at(const Projection& projection, uint64_t position);
// The run that the first marker starting at `position` begins, with the touching markers after
// it; empty when no marker starts there.
std::vector<MarkerEntry> marker_run_from(const Projection& projection, uint64_t position);
// Whether some marker ends (starts) exactly at `position`.
bool marker_ends_at(const Projection& projection, uint64_t position);
bool marker_starts_at(const Projection& projection, uint64_t position);

}  // namespace penloft::core
