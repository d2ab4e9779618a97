/*
 * Reports broken invariants in two ways: by ending the process with a line on stderr, or by
 * building a text with the source location and an optional backtrace for the caller to return.
 */
#include "vorn/common/fatal.h"

#include <cstdio>
#include <cstdlib>

#include <execinfo.h>
#include <fmt/format.h>

namespace vorn {

void fatal(std::string_view message) {
    // A string_view need not end in a null byte, so the length is passed as the precision.
    std::fprintf(stderr, "vorn: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

namespace {

bool backtrace_enabled() {
    const char* value = std::getenv("VORN_BACKTRACE");
    return value != nullptr && std::string_view(value) == "1";
}

std::string capture_backtrace() {
    void* frames[64];
    const int count = backtrace(frames, 64);
    char** symbols = backtrace_symbols(frames, count);
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += fmt::format("{:4}: {}\n", i, symbols != nullptr ? symbols[i] : "?");
    }
    // The symbol strings live in the one block that is freed here, so they are copied into the
    // text first.
    std::free(symbols);
    return text;
}

}  // namespace

std::string message_with_location(std::string message, std::source_location where) {
    std::string text =
        fmt::format("{} at {}:{}:{}", message, where.file_name(), where.line(), where.column());
    if (backtrace_enabled()) {
        text += "\nBacktrace:\n";
        text += capture_backtrace();
    }
    text.shrink_to_fit();
    return text;
}

}  // namespace vorn
