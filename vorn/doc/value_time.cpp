/*
 * Reads RFC 3339 text into a UTC instant with nanosecond resolution. A cursor hands out
 * fixed-width numbers and single characters from left to right, and the parser asks for them in
 * the order of the format. The first mismatch or out-of-range field ends the parse with none, so a
 * partly read time never leaves it. The parts are added up only after the whole text is consumed.
 */
#include "vorn/doc/value_time.h"

#include <cstdint>

namespace vorn {

namespace {

// A strict left-to-right reader of fixed-width digits and single characters.
class DigitReader {
public:
    explicit DigitReader(std::string_view text) : text_(text) {}

    // The cursor moves only once all `width` characters have proved to be digits, so a failed call
    // consumes nothing. "07" gives 0, then 0 * 10 + 7 = 7.
    std::optional<int> digits(size_t width) {
        if (text_.size() - at_ < width) return std::nullopt;
        int value = 0;
        for (size_t i = 0; i < width; ++i) {
            const char c = text_[at_ + i];
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
        }
        at_ += width;
        return value;
    }
    bool eat(char c) {
        if (at_ == text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }
    std::optional<char> peek() const {
        if (at_ == text_.size()) return std::nullopt;
        return text_[at_];
    }
    bool at_end() const { return at_ == text_.size(); }

private:
    std::string_view text_;
    size_t at_ = 0;
};

}  // namespace

std::optional<UtcTime> parse_rfc3339(std::string_view text) {
    using namespace std::chrono;
    DigitReader in(text);
    const std::optional<int> year = in.digits(4);
    if (!year || !in.eat('-')) return std::nullopt;
    const std::optional<int> month = in.digits(2);
    if (!month || !in.eat('-')) return std::nullopt;
    const std::optional<int> day = in.digits(2);
    if (!day) return std::nullopt;
    // ok() checks the day against its month and year: 2023-02-29 gives none, 2024-02-29 passes.
    const year_month_day date{std::chrono::year(*year), std::chrono::month(unsigned(*month)),
                              std::chrono::day(unsigned(*day))};
    if (!date.ok()) return std::nullopt;
    if (!in.eat('T') && !in.eat('t') && !in.eat(' ')) return std::nullopt;

    const std::optional<int> hour = in.digits(2);
    if (!hour || !in.eat(':')) return std::nullopt;
    const std::optional<int> minute = in.digits(2);
    if (!minute || !in.eat(':')) return std::nullopt;
    const std::optional<int> second = in.digits(2);
    if (!second || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    int64_t fraction_ns = 0;
    if (in.eat('.')) {
        // The first digit is worth 100'000'000 ns and each next one a tenth of that: ".25" gives
        // 200'000'000 + 50'000'000. After nine digits the scale is 0, so further digits are
        // consumed but add nothing.
        int64_t scale = 100'000'000;
        size_t count = 0;
        while (std::optional<char> c = in.peek()) {
            if (*c < '0' || *c > '9') break;
            in.digits(1);
            fraction_ns += (*c - '0') * scale;
            scale /= 10;
            ++count;
        }
        // A point must be followed by at least one digit.
        if (count == 0) return std::nullopt;
    }

    minutes offset{0};
    if (!in.eat('Z') && !in.eat('z')) {
        int sign = 0;
        if (in.eat('+')) {
            sign = 1;
        } else if (in.eat('-')) {
            sign = -1;
        } else {
            return std::nullopt;
        }
        const std::optional<int> off_hour = in.digits(2);
        if (!off_hour || !in.eat(':')) return std::nullopt;
        const std::optional<int> off_minute = in.digits(2);
        if (!off_minute || *off_hour > 23 || *off_minute > 59) return std::nullopt;
        // The sign covers hours and minutes together: -05:30 is -330 minutes.
        offset = minutes(sign * (*off_hour * 60 + *off_minute));
    }
    if (!in.at_end()) return std::nullopt;

    const sys_days midnight{date};
    // Local time is ahead of UTC by the offset, so it is subtracted: 12:00:00+02:00 gives 10:00
    // UTC.
    return UtcTime(midnight) + hours(*hour) + minutes(*minute) + seconds(*second) +
           nanoseconds(fraction_ns) - offset;
}

std::optional<UtcTime> time_of_value(const VornValue& value) {
    if (value.kind() != VornValue::Kind::String) return std::nullopt;
    return parse_rfc3339(value.as_string());
}

}  // namespace vorn
