/*
 * Pins the exact text of the scripted run's report, from the padded label through the printed form
 * of each value to the bytes on standard output. The helpers that build text return strings, so
 * tables compare them directly, while line and print write to the stream and need a capture. The
 * last test expects the process itself to end, so its body runs in a child process.
 */
#include "penloft/app/tour/report.h"

#include <cmath>
#include <csignal>

#include <gtest/gtest.h>
#include <unistd.h>

namespace penloft::app::tour::report {
namespace PENLOFT_FILE_LOCAL {

// The label field is six characters wide, followed by one space. "⌘X" is two characters but four
// bytes, so it gets four spaces of padding where a byte count would give two. Longer labels keep
// their full text and the one space.
TEST(ReportLineTest, LabelsArePaddedInCharactersAndNeverCut) {
    struct Case {
        std::string_view label;
        std::string_view line;
    };
    const Case cases[] = {
        {"\u2318X", "drive: \u2318X     cut"},
        {"before", "drive: before cut"},
        {"esc", "drive: esc    cut"},
        {"", "drive:        cut"},
        {"secondary-1", "drive: secondary-1 cut"},
        {"\u2325\u21e7right", "drive: \u2325\u21e7right cut"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(labelled(c.label, "cut"), c.line) << c.label;
}

TEST(ReportLineTest, ValuesPrintInTheirFixedForms) {
    struct Case {
        std::string got;
        std::string_view want;
    };
    // The halves of an id combine as high * 2^64 + low. The values 12.25 and 2.25 are exact in
    // binary, so they are true ties and round to the even digit, 12.2 and 2.2.
    const Case cases[] = {
        {quoted("a\"b"), R"("a\"b")"},
        {quoted("back\\slash\ttab\nline"), R"("back\\slash\ttab\nline")"},
        {quoted(std::string_view("\x1b", 1)), R"("\u{1b}")"},
        {quoted("\u2014 stays"), "\"\u2014 stays\""},
        {quoted_option(std::nullopt), "None"},
        {quoted_option(std::string("a\"b")), R"(Some("a\"b"))"},
        {flag_option(std::nullopt), "None"},
        {flag_option(true), "Some(true)"},
        {flag_option(false), "Some(false)"},
        {ulid_debug(core::Ulid{0, 0}), "Ulid(0)"},
        {ulid_debug(core::Ulid{0, 1}), "Ulid(1)"},
        // Both halves count: 2^64 + 5, and the largest value.
        {ulid_debug(core::Ulid{1, 5}), "Ulid(18446744073709551621)"},
        {ulid_debug(core::Ulid{~0ULL, ~0ULL}), "Ulid(340282366920938463463374607431768211455)"},
        {fmt::format("[{:>6.1}]", Number{-12.25}), "[ -12.2]"},
        {fmt::format("[{:5.1}]", Number{3}), "[  3.0]"},
        {fmt::format("[{:.1}]", Number{2.25}), "[2.2]"},
        {fmt::format("[{:>4.0}]", Number{702.4}), "[ 702]"},
        {fmt::format("[{:>6.1}]", Number{NAN}), "[   NaN]"},
        {fmt::format("[{:<6}]", Number{1.5}), "[1.5   ]"},
        {fmt::format("{0} \u2192 {1} · {1} \u2192 {2}", 1, 2, 1), "1 \u2192 2 · 2 \u2192 1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(ReportLineTest, ALineGoesOutWholeOnStandardOutput) {
    ::testing::internal::CaptureStdout();
    line("cycle", "{} \u2192 {}", 1, 2);
    print("drive: done");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "drive: cycle  1 \u2192 2\ndrive: done\n");
}

TEST(ReportLineDeathTest, AClosedStandardOutputEndsTheRunWithOneLine) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // With the read end closed, a write to the pipe raises SIGPIPE, which would kill the child
    // before it could report anything. Ignoring the signal first turns that into a failed write,
    // which print answers with exit code 1. Codes 3 and 0 mark a failed setup and a print that
    // returned.
    EXPECT_EXIT(
        {
            int pipe_ends[2];
            if (::pipe(pipe_ends) != 0) std::_Exit(3);
            ::close(pipe_ends[0]);
            ::dup2(pipe_ends[1], STDOUT_FILENO);
            ignore_broken_pipe();
            print("drive: done");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1),
        "^penloft: the scripted run's report could not be written, so the run ends\n$");
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::tour::report
