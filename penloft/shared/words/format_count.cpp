/*
 * Inserts the commas while copying the digits from left to right.
 */
#include "penloft/shared/words/format_count.h"

namespace penloft::shared::words {

std::string format_count(std::uint64_t count) {
    const std::string digits = std::to_string(count);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where a multiple of three digits remains: 1234567 gets one with 6 and with
        // 3 left. The check on `i` keeps 123 from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

}  // namespace penloft::shared::words
