// The texts that count an Export All run's files and tell how it ended. Counts are grouped
// with "," whatever the locale. Pure functions; any thread. Include only where counts of
// versions are handled: it brings in the big integers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <gmpxx.h>

namespace penloft::shared::export_ {

// Every file of the run was written.
struct Exported {
    uint64_t written = 0;
};
// The run ended early without a failure.
struct Stopped {
    uint64_t written = 0;
};
struct Failed {
    // The name alone, without its folder.
    std::string file;
    std::string message;
    uint64_t written = 0;
};
using ExportOutcome = std::variant<Exported, Stopped, Failed>;

// Decimal digits with "," before every group of three from the right: "12,345,678".
std::string group_digits(const mpz_class& number);
// "1 file", else the grouped count and " files".
std::string file_count(uint64_t count);
// "Exported 2 files to Drafts", "Stopped after 3 of 8 files in Drafts", or "Could not write
// {file}: {message}. Stopped after …"; `total` is the number of files the run was to write.
std::string summary(const ExportOutcome& outcome, const mpz_class& total,
                    std::string_view destination);

}  // namespace penloft::shared::export_
