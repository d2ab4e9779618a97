// The readers of the two members of "telemetry.json" that start-up takes: "days" (per-day
// counts of events) and "cohorts" (a UUID per cohort key). Each takes the member's parsed value
// and answers its map or the reason it refused; neither prints anything. Pure functions; any
// thread.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "penloft/app/updates/uuid.h"
#include "penloft/core/format/json_value.h"

namespace penloft::app::telemetry {

using DayCounts = std::map<std::string, uint64_t>;

// An object of day keys (any text) to objects of event names to counts, integers from 0 to
// 2^64 - 1. A key repeated in one object keeps its later value: a repeated day its later counts
// whole, not merged. In key order.
std::expected<std::vector<std::pair<std::string, DayCounts>>, std::string> read_days(
    const core::format::JsonValue& value);

// An object of cohort keys to UUID strings; a repeated key keeps its later UUID.
std::expected<std::map<std::string, updates::Uuid>, std::string> read_cohorts(
    const core::format::JsonValue& value);

}  // namespace penloft::app::telemetry
