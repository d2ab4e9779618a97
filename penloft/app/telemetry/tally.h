// Tally: the per-day counts of usage events and the month cohorts, kept in "telemetry.json".
// The file's text, its reading, and the filters that choose days to keep and to send. The dates
// are UTC dates. Main thread only (it is part of the Counting global).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "penloft/app/telemetry/events.h"
#include "penloft/app/telemetry/tally_readers.h"
#include "penloft/app/updates/dates.h"
#include "penloft/app/updates/uuid.h"

namespace penloft::app::telemetry {

using updates::Date;

struct Tally {
    // Absent when there is no data folder: the counts then live in memory only.
    std::optional<std::filesystem::path> data_file;
    std::function<Date()> today;
    std::map<Date, DayCounts> days;
    // Month key ("2026-12") to the month's cohort identifier.
    std::map<std::string, updates::Uuid> cohorts;

    // One more of `event` today (never wrapping), then save.
    void count(TelemetryEvent event);
    // Forgets the cohorts of months that neither today nor a stored day falls in, then hands the
    // file's new text to the writer thread (replace_small_file_later; failures are silent).
    void save();
    // Empties the days and the cohorts, then saves.
    void clear();
};

// "2026-12".
std::string month_key(Date date);

// The pretty JSON that save writes: {"days": {...}, "cohorts": {...}}.
std::string tally_text(const Tally& tally);

// What the file holds, before the days are filtered: day keys as written.
struct TallyFile {
    std::vector<std::pair<std::string, DayCounts>> days;
    std::map<std::string, updates::Uuid> cohorts;
};

// An object with "days" and "cohorts" (or an array of those two), each optional. A repeated
// member of the outer object is an error; within "days" or "cohorts" a repeated key keeps the
// later value. Counts must be integers from 0 to 2^64 - 1, cohorts UUID strings.
std::expected<TallyFile, std::string> read_tally(std::string_view text);

// The entries whose key is a "%Y-%m-%d" date on or after `cutoff`, by date.
std::map<Date, DayCounts> recent_days(const std::vector<std::pair<std::string, DayCounts>>& entries, Date cutoff);

// Copies of the days strictly before `day`, oldest first.
std::vector<std::pair<Date, DayCounts>> days_before(const std::map<Date, DayCounts>& days, Date day);

}  // namespace penloft::app::telemetry
