/*
 * Turns a count of seconds and nanoseconds into RFC 3339 text and back. Writing splits the seconds
 * into a day number and a second of the day, then turns the day into a year, month and day.
 * Reading runs a Scanner once from left to right, checks each field before the next is read, and
 * gives up at the first that does not fit. The parsed date becomes a day number again, to which
 * the time is added and from which the offset is taken.
 */
#include "penloft/core/model/utc_time.h"

#include <climits>
#include <iterator>

#include <fmt/format.h>

namespace penloft::core {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back (Howard Hinnant's algorithms).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, so that a leap day falls at its end: January 1970 counts as
    // month 10 of 1969.
    y -= m <= 2;
    // Division truncates toward zero, so a negative year is first shifted down: -1 lands in era -1
    // with yoe 399, which keeps yoe within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, era 4 and doe 135080 give 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct Civil {
    int64_t year;
    unsigned month;
    unsigned day;
};

Civil civil_from_days(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Taking out the leap days passed so far leaves years of 365 days. The last term keeps the
    // final day of an era, doe 146096, in year 399 instead of 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

// Rounds down where plain division rounds toward zero, so one second before the epoch is day -1,
// second 86399, and not a negative time of day 0.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool is_leap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, as it indexes the table; parse_rfc3339 checks that first.
unsigned days_in_month(int64_t y, unsigned m) {
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

// Reads forward over text it does not own, which must outlive it. The position never passes the
// end, so the size left in digits cannot wrap. A failed digits, take or next leaves the position
// alone, which lets callers try one character after another.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}
    std::optional<unsigned> digits(size_t count) {
        if (text_.size() - pos_ < count) return std::nullopt;
        unsigned value = 0;
        for (size_t i = 0; i < count; ++i) {
            const char c = text_[pos_ + i];
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        pos_ += count;
        return value;
    }
    // Four digits, or a sign and four to twelve: the years rfc3339_text writes.
    std::optional<int64_t> year() {
        const bool negative = take('-');
        const bool sign = negative || take('+');
        size_t count = 0;
        while (pos_ + count < text_.size() && text_[pos_ + count] >= '0' &&
               text_[pos_ + count] <= '9')
            ++count;
        // A longer year needs its sign: "+10000" reads and "10000" does not. Twelve digits also
        // keep the value well within int64_t.
        if (sign ? count < 4 || count > 12 : count != 4) return std::nullopt;
        int64_t value = 0;
        for (size_t i = 0; i < count; ++i)
            value = value * 10 + (text_[pos_ + i] - '0');
        pos_ += count;
        return negative ? -value : value;
    }
    bool take(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) return ++pos_, true;
        return false;
    }
    std::optional<char> next() {
        if (pos_ >= text_.size()) return std::nullopt;
        return text_[pos_++];
    }
    bool at_digit() const { return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9'; }
    bool done() const { return pos_ == text_.size(); }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace

std::string rfc3339_text(UtcTime time) {
    const int64_t days = floor_div(time.seconds, 86400);
    const int64_t secs = time.seconds - days * 86400;
    const Civil date = civil_from_days(days);
    // Years outside 0..9999 take a sign and at least four digits, so that they read back.
    std::string out = date.year >= 0 && date.year <= 9999 ? fmt::format("{:04}", date.year)
                                                          : fmt::format("{:+05}", date.year);
    fmt::format_to(std::back_inserter(out), "-{:02}-{:02}T{:02}:{:02}:{:02}", date.month, date.day,
                   secs / 3600, secs / 60 % 60, secs % 60);
    // The coarsest unit that loses nothing is tried first: 500,000,000 gives ".500", 1,000 gives
    // ".000001" and 1,500 gives ".000001500".
    if (time.nanos % 1'000'000 == 0) {
        if (time.nanos != 0) out += fmt::format(".{:03}", time.nanos / 1'000'000);
    } else if (time.nanos % 1'000 == 0) {
        out += fmt::format(".{:06}", time.nanos / 1'000);
    } else {
        out += fmt::format(".{:09}", time.nanos);
    }
    out += 'Z';
    return out;
}

std::optional<UtcTime> parse_rfc3339(std::string_view text) {
    Scanner in(text);
    const auto year = in.year();
    if (!year || !in.take('-')) return std::nullopt;
    const auto month = in.digits(2);
    if (!month || *month < 1 || *month > 12 || !in.take('-')) return std::nullopt;
    const auto day = in.digits(2);
    if (!day || *day < 1 || *day > days_in_month(*year, *month)) return std::nullopt;
    if (!in.take('T') && !in.take('t') && !in.take(' ')) return std::nullopt;
    const auto hour = in.digits(2);
    if (!hour || *hour > 23 || !in.take(':')) return std::nullopt;
    const auto minute = in.digits(2);
    if (!minute || *minute > 59 || !in.take(':')) return std::nullopt;
    // A leap second reads as the last second of its minute.
    const auto second = in.digits(2);
    if (!second || *second > 60) return std::nullopt;
    uint32_t nanos = 0;
    if (in.take('.')) {
        if (!in.at_digit()) return std::nullopt;
        uint32_t scale = 100'000'000;
        while (in.at_digit()) {
            const unsigned digit = *in.digits(1);
            // The ninth digit has scale 1, after which the scale falls to 0, so a tenth digit is
            // refused, even a zero, and not rounded away.
            if (scale == 0) return std::nullopt;
            nanos += digit * scale;
            scale /= 10;
        }
    }
    int64_t offset = 0;
    const auto zone = in.next();
    if (!zone) return std::nullopt;
    if (*zone == '+' || *zone == '-') {
        const auto oh = in.digits(2);
        if (!oh || *oh > 23 || !in.take(':')) return std::nullopt;
        const auto om = in.digits(2);
        if (!om || *om > 59) return std::nullopt;
        // The offset is how far local time runs ahead of UTC, hence subtracted below: 12:00+02:00
        // has offset 7200 and becomes 10:00Z.
        offset = (*zone == '+' ? 1 : -1) * static_cast<int64_t>(*oh * 3600 + *om * 60);
    } else if (*zone != 'Z' && *zone != 'z') {
        return std::nullopt;
    }
    if (!in.done()) return std::nullopt;
    // Twelve-digit years can exceed int64_t once their days are multiplied by 86400, so the sum is
    // made in 128 bits and its range checked before narrowing.
    const __int128 seconds =
        static_cast<__int128>(days_from_civil(*year, *month, *day)) * 86400 +
        static_cast<int64_t>(*hour * 3600 + *minute * 60 + (*second == 60 ? 59 : *second)) -
        offset;
    if (seconds < INT64_MIN || seconds > INT64_MAX) return std::nullopt;
    return UtcTime{static_cast<int64_t>(seconds), nanos};
}

}  // namespace penloft::core
