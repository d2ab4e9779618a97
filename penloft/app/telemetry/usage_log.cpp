/*
 * Keeps a local log of sent reports, one JSON body to a line. Each append rewrites the file:
 * appended_log copies the old lines, leaving out blank and expired ones, and puts the new body
 * last.
 */
#include "penloft/app/telemetry/usage_log.h"

#include <chrono>

#include "penloft/app/updates/small_files.h"
#include "penloft/core/format/json_value.h"

namespace penloft::app::telemetry {

namespace format = penloft::core::format;

namespace {

bool blank_line(std::string_view line) {
    return line.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

bool dated_before(std::string_view line, updates::Date cutoff) {
    auto parsed = format::parse_json(line, format::RepeatedKeys::LaterWins);
    // A line that is not a JSON object, or has no readable day, is not taken as old, so it stays
    // in the log.
    if (!parsed || parsed->kind != format::JsonValue::Kind::Object) return false;
    for (const auto& [key, value] : parsed->members()) {
        if (key != "day" || value.kind != format::JsonValue::Kind::String) continue;
        const auto day = updates::parse_date(value.string());
        return day && *day < cutoff;
    }
    return false;
}

}  // namespace

std::string appended_log(std::string_view old_text, updates::Date today, std::string_view body) {
    // With today at 31 March 2026 the cutoff is 31 December 2025: a line of that day stays and one
    // of the 30th goes.
    const updates::Date cutoff{std::chrono::sys_days(today) - std::chrono::days(90)};
    std::string out;
    while (!old_text.empty()) {
        const size_t end = old_text.find('\n');
        std::string_view line = old_text.substr(0, end);
        // The last line may lack its newline; then the rest of the text is consumed, which ends
        // the loop.
        old_text.remove_prefix(end == std::string_view::npos ? old_text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (blank_line(line) || dated_before(line, cutoff)) continue;
        out += line;
        out += '\n';
    }
    out += body;
    out += '\n';
    return out;
}

void append_usage_log(const std::filesystem::path& log, updates::Date today, std::string_view body) {
    const auto old_text = updates::read_small_file(log);
    (void)updates::replace_small_file(log, appended_log(old_text.value_or(std::string()), today, body));
}

}  // namespace penloft::app::telemetry
