#include "penloft/shared/export/summary.h"

#include <fmt/format.h>

#include "penloft/shared/words/format_count.h"
#include "vorn/common/overloaded.h"

namespace penloft::shared::export_ {

namespace {

// A power of a thousand that fits a machine word twice over, so that adding it to the low part
// pads that part to whole groups.
const mpz_class chunk_base("1000000000000000000");
constexpr uint64_t chunk_base_word = 1'000'000'000'000'000'000ULL;

}  // namespace

std::string group_digits(const mpz_class& number) {
    if (number.fits_ulong_p()) return words::format_count(number.get_ui());
    const mpz_class high = number / chunk_base;
    const mpz_class low = number % chunk_base;
    // "1,000,…" with the low part added: everything after the leading "1" is its padded groups.
    return group_digits(high) + words::format_count(chunk_base_word + low.get_ui()).substr(1);
}

std::string file_count(uint64_t count) {
    if (count == 1) return "1 file";
    return group_digits(count) + " files";
}

std::string summary(const ExportOutcome& outcome, const mpz_class& total,
                    std::string_view destination) {
    return std::visit(
        vorn::Overloaded{
            [&](const Exported& e) {
                return fmt::format("Exported {} to {}", file_count(e.written), destination);
            },
            [&](const Stopped& e) {
                return fmt::format("Stopped after {} of {} files in {}", group_digits(e.written),
                                   group_digits(total), destination);
            },
            [&](const Failed& e) {
                return fmt::format("Could not write {}: {}. Stopped after {} of {} files in {}",
                                   e.file, e.message, group_digits(e.written), group_digits(total),
                                   destination);
            },
        },
        outcome);
}

}  // namespace penloft::shared::export_
