/*
 * Checks the two members of the tally file and copies them into maps. Both readers are all or
 * nothing: the first value of the wrong kind ends the read with a message naming its key, and
 * nothing read so far is returned. Neither checks that a key is a real date or month.
 */
#include "penloft/app/telemetry/tally_readers.h"

#include <fmt/format.h>

namespace penloft::app::telemetry {

using core::format::JsonValue;

std::expected<std::vector<std::pair<std::string, DayCounts>>, std::string> read_days(const JsonValue& value) {
    if (value.kind != JsonValue::Kind::Object) return std::unexpected(std::string("\"days\" is not an object"));
    std::map<std::string, DayCounts> days;
    for (const auto& [day, counts] : value.members()) {
        if (counts.kind != JsonValue::Kind::Object) {
            return std::unexpected(fmt::format("the day {} is not an object", day));
        }
        DayCounts read;
        for (const auto& [name, count] : counts.members()) {
            // A negative number, a fraction or a string is refused here, not converted.
            if (count.kind != JsonValue::Kind::UInt) {
                return std::unexpected(fmt::format("the count of {} on {} is not a count", name, day));
            }
            read[name] = count.unsigned_integer;
        }
        // Replaces the day whole: {"a": 1} followed by {"b": 2} under the same day leaves only b.
        days[day] = std::move(read);
    }
    return std::vector<std::pair<std::string, DayCounts>>(days.begin(), days.end());
}

std::expected<std::map<std::string, updates::Uuid>, std::string> read_cohorts(const JsonValue& value) {
    if (value.kind != JsonValue::Kind::Object) return std::unexpected(std::string("\"cohorts\" is not an object"));
    std::map<std::string, updates::Uuid> cohorts;
    for (const auto& [key, id] : value.members()) {
        std::optional<updates::Uuid> parsed;
        // A value that is not a string leaves parsed empty, so it meets the same error as a
        // malformed UUID.
        if (id.kind == JsonValue::Kind::String) parsed = updates::parse_uuid(id.string());
        if (!parsed) return std::unexpected(fmt::format("the cohort of {} is not a UUID", key));
        cohorts[key] = *parsed;
    }
    return cohorts;
}

}  // namespace penloft::app::telemetry
