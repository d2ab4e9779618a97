#include "penloft/app/telemetry/report.h"

#include <sys/utsname.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "penloft/app/updates/build_info.h"
#include "penloft/core/format/json_writer.h"
#include "ui/window/platform.h"

namespace penloft::app::telemetry {

namespace {

bool ascii_letters(std::string_view text) {
    for (const char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    }
    return true;
}

bool ascii_digits(std::string_view text) {
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

std::string normalize_locale(std::string_view name) {
    // Drops the encoding and modifier first, so "de_DE.UTF-8@euro" is split as "de_DE".
    name = name.substr(0, name.find_first_of("@."));
    std::vector<std::string_view> parts;
    // A part is stored before the loop can stop, so front() below is valid even for an empty name.
    while (true) {
        const size_t cut = name.find_first_of("_-");
        parts.push_back(name.substr(0, cut));
        if (cut == std::string_view::npos) break;
        name.remove_prefix(cut + 1);
    }
    const std::string_view language = parts.front();
    if (language.size() < 2 || language.size() > 3 || !ascii_letters(language)) return "unknown";
    std::string out;
    for (const char c : language) out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // Only the first two-letter or three-digit part is taken as the region. Others are passed
    // over, and with no match the language stands alone.
    for (size_t i = 1; i < parts.size(); ++i) {
        const std::string_view part = parts[i];
        if (part.size() == 2 && ascii_letters(part)) {
            out += '-';
            for (const char c : part) out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
            break;
        }
        if (part.size() == 3 && ascii_digits(part)) {
            out += '-';
            out += part;
            break;
        }
    }
    return out;
}

std::string locale_from_environment() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // An empty variable counts as unset. The first one with a value decides, even when the
        // outcome is "unknown": LC_ALL=C hides LANG=en_GB.
        if (value == nullptr || *value == '\0') continue;
        const std::string_view name(value);
        if (name == "C" || name == "POSIX" || name.starts_with("C.") || name.starts_with("POSIX.")) return "unknown";
        return normalize_locale(name);
    }
    return "unknown";
}

uint8_t scale_of(double factor) {
    // NaN would fail both comparisons below and reach the cast, which is undefined for it. The
    // limits come before the cast for the same reason: 1.5 gives 2, 0.4 gives 1 and infinity gives
    // 3.
    if (std::isnan(factor)) return 1;
    const double rounded = std::round(factor);
    if (rounded < 1) return 1;
    if (rounded > 3) return 3;
    return static_cast<uint8_t>(rounded);
}

std::string face_of(std::string_view family) {
    if (family == "DejaVu Sans Mono" || family == "Berkeley Mono") return std::string(family);
    return "other";
}

std::string system_version() {
    utsname names{};
    if (::uname(&names) != 0) return "unknown";
    const std::string_view release(names.release);
    // "6.1.0-18-amd64" is cut to "6.1.0"; a release such as "6.1.x" leaves "6.1.", whose last dot
    // is then removed.
    std::string numbers(release.substr(0, release.find_first_not_of("0123456789.")));
    while (!numbers.empty() && numbers.back() == '.') numbers.pop_back();
    return numbers.empty() ? "unknown" : numbers;
}

ReportFacts gather_facts(ui::App& app, const TelemetrySettings& settings) {
    ReportFacts facts;
    facts.os_version = system_version();
    facts.locale = locale_from_environment();
    double factor = 1.0;
    if (ui::Platform* platform = app.platform()) {
        // Stops at the first window the platform knows; without a platform or such a window the
        // factor stays 1.0.
        for (const ui::WindowId id : app.windows()) {
            if (const auto* window = platform->window(id)) {
                factor = window->scale_factor();
                break;
            }
        }
    }
    facts.scale = scale_of(factor);
    facts.appearance = settings.appearance;
    facts.face = face_of(settings.composer_face);
    return facts;
}

std::string build_report(Tally& tally, Date day, const DayCounts& counts, const ReportFacts& facts) {
    // The month is that of the reported day, not of today: a report for 31 January sent on 1
    // February uses January's cohort.
    const std::string month = month_key(day);
    updates::Uuid cohort;
    if (const auto found = tally.cohorts.find(month); found != tally.cohorts.end()) {
        cohort = found->second;
    } else {
        // Kept by value: the save may prune the entry when `day` is not stored in the tally.
        cohort = updates::random_uuid();
        // Kept in the tally so that the month's later reports, and a second try at this one, find
        // the same identifier.
        tally.cohorts.emplace(month, cohort);
        tally.save();
    }
    core::format::JsonWriter out(core::format::JsonWriter::Layout::Compact);
    out.begin_object();
    out.key("schema");
    out.number(uint64_t{1});
    out.key("cohort_id");
    out.string(updates::to_string(cohort));
    out.key("day");
    out.string(updates::format_date(day));
    out.key("version");
    out.string(updates::kVersion);
    out.key("target");
    out.string(updates::kTarget);
    out.key("channel");
    out.string(updates::kChannel);
    out.key("os_version");
    out.string(facts.os_version);
    out.key("locale");
    out.string(facts.locale);
    out.key("scale");
    out.number(uint64_t{facts.scale});
    out.key("appearance");
    out.string(facts.appearance);
    out.key("face");
    out.string(facts.face);
    out.key("counts");
    out.begin_object();
    for (const auto& [name, count] : counts) {
        out.key(name);
        out.number(count);
    }
    out.end_object();
    out.end_object();
    return out.take();
}

}  // namespace penloft::app::telemetry
