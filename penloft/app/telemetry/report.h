// The report of one finished UTC day: its counts with a few facts that explain them (version,
// system, language, display scale, appearance, typeface) and the month's cohort identifier,
// the only identifier sent. Main thread only, except the pure helpers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "penloft/app/telemetry/counting.h"

namespace penloft::app::telemetry {

struct ReportFacts {
    std::string os_version = "unknown";
    std::string locale = "unknown";
    uint8_t scale = 1;
    std::string appearance = "system";
    std::string face = "other";
};

// "en_gb.UTF-8" gives "en-GB", "zh-Hant-TW" "zh-TW", "es-419" itself; a language part that is
// not two or three ASCII letters gives "unknown".
std::string normalize_locale(std::string_view name);
// The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty, normalised; "C" and
// "POSIX" give "unknown".
std::string locale_from_environment();
// Rounded half away from zero, then held to 1 to 3; not a number gives 1.
uint8_t scale_of(double factor);
// The two faces reported by name; any other family is "other".
std::string face_of(std::string_view family);
// The kernel's version numbers ("6.1.0"), or "unknown".
std::string system_version();

// The facts as they are now: the system, the settings in force and the first window's scale.
ReportFacts gather_facts(ui::App& app, const TelemetrySettings& settings);

// The compact JSON body of `day`'s report. Finds or makes the cohort of the day's month; a new
// one is saved with the tally before the body is built.
std::string build_report(Tally& tally, Date day, const DayCounts& counts, const ReportFacts& facts);

}  // namespace penloft::app::telemetry
