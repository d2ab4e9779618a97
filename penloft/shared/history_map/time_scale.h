// TimeScale: the five scales of the history map's time axis, and the conversions between a
// moment and its horizontal offset (pixels from the Unix epoch at the scale's rate). Pure; any
// thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "penloft/shared/history_map/calendar.h"

namespace penloft::shared::history_map {

class TimeScale {
public:
    enum Value : uint8_t { Hour, Day, Week, Month, Year };

    constexpr TimeScale(Value value) : value_(value) {}
    constexpr Value value() const { return value_; }
    constexpr bool operator==(const TimeScale&) const = default;

    // The scale named exactly "Hour", "Day", "Week", "Month" or "Year"; none for any other text.
    static std::optional<TimeScale> parse(std::string_view text);
    std::string_view name() const;

    // Never fails: a NaN offset is the epoch, offsets beyond the representable moments
    // saturate, and a `Year` month outside the calendar is January 1970.
    Moment time_at(double offset) const;
    // Exact to the millisecond at the linear scales; `Year` gives every calendar month 120 px
    // and ignores the nanoseconds.
    double offset_of(Moment moment) const;

private:
    Value value_;
};

inline constexpr TimeScale kTimeScales[] = {TimeScale::Hour, TimeScale::Day, TimeScale::Week,
                                            TimeScale::Month, TimeScale::Year};

}  // namespace penloft::shared::history_map
