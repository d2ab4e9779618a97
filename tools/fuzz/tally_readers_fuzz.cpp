// Arbitrary JSON as the "days" and "cohorts" members: each reader answers a map or a refusal,
// and what it answers holds only what the text held.
#include <cstdlib>
#include <string_view>

#include "penloft/app/telemetry/tally_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace penloft;
    const auto value = core::format::parse_json(
        std::string_view(reinterpret_cast<const char*>(data), size), core::format::RepeatedKeys::Kept);
    if (!value) return 0;
    if (auto days = app::telemetry::read_days(*value)) {
        if (days->size() > value->members().size()) std::abort();
    }
    if (auto cohorts = app::telemetry::read_cohorts(*value)) {
        if (cohorts->size() > value->members().size()) std::abort();
    }
    return 0;
}
