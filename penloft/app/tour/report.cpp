/*
 * Builds the lines of the scripted run's report and writes them straight to the standard output
 * descriptor. The value forms only return strings; line formats and labels a text and hands it to
 * print, which does the writing. A failed flush or write ends the process in report_lost. For a
 * closed pipe that works only if ignore_broken_pipe has run first, since SIGPIPE would otherwise
 * kill the process before the write could return.
 */
#include "penloft/app/tour/report.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace penloft::app::tour::report {
namespace {

size_t scalar_count(std::string_view text) {
    size_t count = 0;
    for (const char byte : text) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are skipped, so the two bytes
        // of "é" count as one.
        if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++count;
    }
    return count;
}

[[noreturn]] void report_lost() {
    static constexpr std::string_view line =
        "penloft: the scripted run's report could not be written, so the run ends\n";
    (void)!::write(STDERR_FILENO, line.data(), line.size());
    // Leaves without running exit handlers or flushing stdio, whose output has nowhere to go.
    std::_Exit(1);
}

}  // namespace

std::string padded_label(std::string_view label) {
    std::string padded(label);
    const size_t count = scalar_count(label);
    // The test also keeps the unsigned subtraction from wrapping for labels longer than six.
    if (count < 6) padded.append(6 - count, ' ');
    return padded;
}

std::string labelled(std::string_view label, std::string_view text) {
    std::string line = "drive: ";
    line += padded_label(label);
    line += ' ';
    line += text;
    return line;
}

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char byte : text) {
        // A plain char may be signed, and bytes above 0x7F would then be negative and pass for
        // control characters. As unsigned values they are copied through, which keeps UTF-8 text
        // whole.
        const auto code = static_cast<unsigned char>(byte);
        switch (byte) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (code < 0x20 || code == 0x7F) {
                    out += fmt::format("\\u{{{:x}}}", code);
                } else {
                    out += byte;
                }
        }
    }
    out += '"';
    return out;
}

std::string quoted_option(const std::optional<std::string>& text) {
    return text ? "Some(" + quoted(std::string_view(*text)) + ")" : "None";
}

std::string flag_option(std::optional<bool> flag) {
    return flag ? (*flag ? "Some(true)" : "Some(false)") : "None";
}

std::string ulid_debug(const core::Ulid& id) {
    // The high half is widened before the shift, as shifting a 64-bit value by 64 is undefined.
    // With hi 1 and lo 0 the result is 18446744073709551616.
    unsigned __int128 value = (static_cast<unsigned __int128>(id.hi) << 64) | id.lo;
    std::string digits;
    // Digits come out lowest first, so each goes in at the front. The body runs once even for
    // zero, which prints as 0.
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value != 0);
    return "Ulid(" + digits + ")";
}

void print(std::string_view line) {
    std::string whole(line);
    whole += '\n';
    // Whatever stdio holds goes first, so the lines keep their order.
    if (std::fflush(stdout) != 0) report_lost();
    size_t written = 0;
    while (written < whole.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, whole.data() + written, whole.size() - written);
        if (n < 0 && errno == EINTR) continue;
        // A write may take only part of the line, so the loop goes on from where it stopped. A
        // result of 0 counts as lost too, or the loop might never end.
        if (n <= 0) report_lost();
        written += static_cast<size_t>(n);
    }
}

void ignore_broken_pipe() {
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace penloft::app::tour::report
