/*
 * Holds the counts in memory and mirrors them to a JSON file. A change made through count or clear
 * ends in save, which prunes old cohorts and rewrites the whole file from tally_text. read_tally
 * is the way back: it checks the outer shape here, leaves the two members to read_days and
 * read_cohorts, and refuses the whole text on the first error. Day keys stay plain text until
 * recent_days parses them, so a key that is not a date costs only its own entry.
 */
#include "penloft/app/telemetry/tally.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "penloft/app/telemetry/tally_readers.h"
#include "penloft/app/updates/small_files.h"
#include "penloft/core/format/json_value.h"
#include "penloft/core/format/json_writer.h"

namespace penloft::app::telemetry {

namespace format = penloft::core::format;
using format::JsonValue;


// The padding gives month 3 as "03", so the keys sort as text in date order.
std::string month_key(Date date) {
    return fmt::format("{:04}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()));
}

void Tally::count(TelemetryEvent event) {
    auto& counts = days[today()];
    // A first event enters with 1 and is not incremented; a later one finds its entry and adds to
    // it, stopping at the largest value instead of wrapping to 0.
    auto [entry, inserted] = counts.try_emplace(std::string(event_name(event)), 1);
    if (!inserted && entry->second != std::numeric_limits<uint64_t>::max()) ++entry->second;
    save();
}

void Tally::save() {
    // Today's month is always kept, even with no day stored. On 2 January, December's cohort stays
    // while a December day waits to be sent, and goes at the first save after the last of them is
    // removed.
    std::vector<std::string> kept = {month_key(today())};
    for (const auto& [day, counts] : days) kept.push_back(month_key(day));
    std::erase_if(cohorts, [&](const auto& entry) {
        return std::find(kept.begin(), kept.end(), entry.first) == kept.end();
    });
    // The return comes after the pruning, so a tally held only in memory sheds old cohorts too.
    if (!data_file) return;
    // Counting happens on the main thread, which must not wait for the disk.
    updates::replace_small_file_later(*data_file, tally_text(*this));
}

void Tally::clear() {
    days.clear();
    cohorts.clear();
    // The file is not deleted; it is rewritten with "days" and "cohorts" as empty objects.
    save();
}

std::string tally_text(const Tally& tally) {
    format::JsonWriter out(format::JsonWriter::Layout::Pretty);
    out.begin_object();
    out.key("days");
    out.begin_object();
    for (const auto& [day, counts] : tally.days) {
        out.key(updates::format_date(day));
        out.begin_object();
        for (const auto& [name, count] : counts) {
            out.key(name);
            out.number(count);
        }
        out.end_object();
    }
    out.end_object();
    out.key("cohorts");
    out.begin_object();
    for (const auto& [key, id] : tally.cohorts) {
        out.key(key);
        out.string(updates::to_string(id));
    }
    out.end_object();
    out.end_object();
    return out.take();
}

std::expected<TallyFile, std::string> read_tally(std::string_view text) {
    // Repeated keys are kept by the parser so that the loop below can see a second "days" or
    // "cohorts" and refuse it.
    auto parsed = format::parse_json(text, format::RepeatedKeys::Kept);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    const JsonValue* days = nullptr;
    const JsonValue* cohorts = nullptr;
    if (parsed->kind == JsonValue::Kind::Object) {
        for (const auto& [key, value] : parsed->members()) {
            // The slot is the pointer that this key fills. Unknown keys have none and are skipped;
            // a slot already filled means a repeat.
            const JsonValue** slot = key == "days" ? &days : key == "cohorts" ? &cohorts : nullptr;
            if (!slot) continue;
            if (*slot) return std::unexpected(fmt::format("duplicate field `{}`", key));
            *slot = &value;
        }
    } else if (parsed->kind == JsonValue::Kind::Array) {
        // In an array the position stands for the name: the first value is the days, the second
        // the cohorts. An empty array reads as an empty tally.
        const auto& items = parsed->items();
        if (items.size() > 2) return std::unexpected(std::string("the array holds more than two values"));
        if (!items.empty()) days = &items[0];
        if (items.size() > 1) cohorts = &items[1];
    } else {
        return std::unexpected(std::string("the tally is not an object"));
    }
    TallyFile file;
    // A missing member leaves its part of the file empty. The pointers lead into parsed, which
    // must live until both reads are done.
    if (days) {
        auto read = read_days(*days);
        if (!read) return std::unexpected(std::move(read.error()));
        file.days = std::move(*read);
    }
    if (cohorts) {
        auto read = read_cohorts(*cohorts);
        if (!read) return std::unexpected(std::move(read.error()));
        file.cohorts = std::move(*read);
    }
    return file;
}

std::map<Date, DayCounts> recent_days(const std::vector<std::pair<std::string, DayCounts>>& entries, Date cutoff) {
    std::map<Date, DayCounts> kept;
    for (const auto& [key, counts] : entries) {
        const auto day = updates::parse_date(key);
        // The cutoff day itself is kept; a key that does not parse as a date is dropped without an
        // error.
        if (day && *day >= cutoff) kept[*day] = counts;
    }
    return kept;
}

std::vector<std::pair<Date, DayCounts>> days_before(const std::map<Date, DayCounts>& days, Date day) {
    // lower_bound stops at the first day not before the given one: of the 12th, 13th and 14th,
    // asking for the 14th gives the first two. The map's order puts the oldest first.
    return {days.begin(), days.lower_bound(day)};
}

}  // namespace penloft::app::telemetry
