// Arbitrary bytes as "telemetry.json": refused, or read into days and cohorts that the tally
// writes back to text which reads as the same.
#include <cstdlib>
#include <string_view>

#include "penloft/app/telemetry/tally.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace penloft::app::telemetry;
    auto file = read_tally(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!file) return 0;
    Tally tally;
    const Date oldest{std::chrono::year(0), std::chrono::January, std::chrono::day(1)};
    tally.today = [] { return Date{std::chrono::year(2026), std::chrono::December, std::chrono::day(16)}; };
    tally.days = recent_days(file->days, oldest);
    tally.cohorts = file->cohorts;
    auto again = read_tally(tally_text(tally));
    if (!again || recent_days(again->days, oldest) != tally.days || again->cohorts != tally.cohorts) std::abort();
    return 0;
}
