// The scripted run's report lines: "drive: ", a label left-aligned in six characters, a space and
// the text, written to standard output in one piece as soon as the check has run. The value
// forms below are the ones every check prints with. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "penloft/core/model/ulid.h"

namespace penloft::app::tour::report {

// The label padded with spaces to six characters (Unicode scalar values, not bytes); a longer
// label is kept whole.
std::string padded_label(std::string_view label);

// "drive: " + padded label + " " + text.
std::string labelled(std::string_view label, std::string_view text);

// The diagnostic form: the text in double quotes, a quote, a backslash and control characters
// escaped ("\n", "\t", "\u{1b}").
std::string quoted(std::string_view text);
// "None", or "Some(" + the quoted text + ")".
std::string quoted_option(const std::optional<std::string>& text);
// "None", "Some(true)" or "Some(false)".
std::string flag_option(std::optional<bool> flag);
// "Ulid(" + the identifier's 128-bit value in decimal + ")".
std::string ulid_debug(const core::Ulid& id);

// A number printed by a format spec such as "{:>6.1}"; NaN prints as "NaN" in the same field.
struct Number {
    double value = 0;
};

// Writes `line` and a line feed to standard output in one write, then flushes. A write that
// fails (a closed pipe above all) ends the process with exit code 1 and one "penloft:" line on
// standard error: a run whose report is lost has nothing left to do.
void print(std::string_view line);

// Formats the text and prints the labelled line.
template <class... Args>
void line(std::string_view label, fmt::format_string<Args...> text, Args&&... args) {
    print(labelled(label, fmt::format(text, std::forward<Args>(args)...)));
}

// Stops a closed standard output from killing the process by its signal, so that the failed
// write reaches `print`. Called once when a scripted run starts.
void ignore_broken_pipe();

}  // namespace penloft::app::tour::report

// "{:>6.1}": the precision counts decimals, as the run's templates mean it (fmt alone would
// count significant digits); a width without an alignment aligns right.
template <>
struct fmt::formatter<penloft::app::tour::report::Number> {
    char align = '>';
    size_t width = 0;
    std::optional<int> precision;

    constexpr auto parse(fmt::format_parse_context& cx) {
        auto it = cx.begin();
        const auto end = cx.end();
        if (it != end && (*it == '<' || *it == '>' || *it == '^')) align = *it++;
        while (it != end && *it >= '0' && *it <= '9')
            width = width * 10 + static_cast<size_t>(*it++ - '0');
        if (it != end && *it == '.') {
            ++it;
            int digits = 0;
            while (it != end && *it >= '0' && *it <= '9')
                digits = digits * 10 + (*it++ - '0');
            precision = digits;
        }
        if (it != end && *it != '}')
            throw fmt::format_error("a report number takes [<>^][width][.decimals]");
        return it;
    }

    template <class Context>
    auto format(const penloft::app::tour::report::Number& number, Context& cx) const {
        std::string text;
        if (number.value != number.value) {
            text = "NaN";
        } else if (precision) {
            text = fmt::format("{:.{}f}", number.value, *precision);
        } else {
            text = fmt::format("{}", number.value);
        }
        const size_t fill = text.size() < width ? width - text.size() : 0;
        const size_t before = align == '>' ? fill : align == '^' ? fill / 2 : 0;
        return fmt::format_to(cx.out(), "{}{}{}", std::string(before, ' '), text,
                              std::string(fill - before, ' '));
    }
};
