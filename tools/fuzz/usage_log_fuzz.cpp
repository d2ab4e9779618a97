// Arbitrary bytes as "telemetry.log": appending keeps every line it does not drop as it was,
// in order, and ends with the new report.
#include <cstdlib>
#include <string_view>

#include "penloft/app/telemetry/usage_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace penloft::app;
    const std::string_view old_text(reinterpret_cast<const char*>(data), size);
    const updates::Date today{std::chrono::year(2026), std::chrono::December, std::chrono::day(16)};
    const std::string out = telemetry::appended_log(old_text, today, "{\"day\":\"2026-12-15\"}");
    if (!out.ends_with("{\"day\":\"2026-12-15\"}\n")) std::abort();
    // Each kept line is a line of the old text, in order.
    size_t searched = 0;
    std::string_view rest(out);
    rest.remove_suffix(std::string_view("{\"day\":\"2026-12-15\"}\n").size());
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        const size_t found = old_text.find(line, searched);
        if (found == std::string_view::npos) std::abort();
        searched = found + line.size();
        rest.remove_prefix(end + 1);
    }
    return 0;
}
