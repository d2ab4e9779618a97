// Counts as the writer reads them. Pure; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace penloft::shared::words {

// Decimal digits with "," before every group of three from the right, whatever the locale:
// 1234567 gives "1,234,567".
std::string format_count(std::uint64_t count);

}  // namespace penloft::shared::words
