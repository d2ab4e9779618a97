/*
 * Formats the current calendar date with zero padding, using UTC when the local time cannot be
 * worked out.
 */
#include "penloft/shared/document/local_date.h"

#include <ctime>

#include <fmt/format.h>

namespace penloft::shared::document {

std::string local_date_today() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    if (::localtime_r(&now, &parts) == nullptr) ::gmtime_r(&now, &parts);
    // tm_year counts from 1900 and tm_mon from zero.
    return fmt::format("{:04}-{:02}-{:02}", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
}

}  // namespace penloft::shared::document
