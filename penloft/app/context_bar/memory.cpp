/*
 * Works out what the bar shows at a given moment from the last row, the start of its appearance
 * and the time the row went missing. advance is meant to be called with or without a row: the hold
 * is timed from the first call without one, and the kept row is handed back through hold and fade.
 */
#include "penloft/app/context_bar/memory.h"

#include <algorithm>

#include "ui/kit/transition.h"

namespace penloft::app::context_bar {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kEntrance{100};
constexpr milliseconds kHold{200};
constexpr milliseconds kFade{100};

milliseconds since(Memory::Clock::time_point from, Memory::Clock::time_point now) {
    // A time before `from` counts as no time passed.
    return std::max(std::chrono::duration_cast<milliseconds>(now - from), milliseconds{0});
}

float fraction(milliseconds part, milliseconds whole) {
    return std::clamp(static_cast<float>(part.count()) / static_cast<float>(whole.count()), 0.F,
                      1.F);
}

}  // namespace

BarFrame Memory::advance(std::optional<Row> row, Clock::time_point now, bool reduced_motion) {
    // Under reduced motion this equals kHold, so the bar is dropped before the Fading branch can
    // be reached.
    const milliseconds linger = reduced_motion ? kHold : kHold + kFade;
    BarFrame frame;
    if (!row) {
        if (!row_) return frame;
        if (!leaving_since_) leaving_since_ = now;
        const milliseconds left = since(*leaving_since_, now);
        if (left >= linger) {
            row_.reset();
            leaving_since_.reset();
            return frame;
        }
        if (left >= kHold) {
            frame.phase = BarPhase::Fading;
            frame.progress = 1 - ui::CubicBezier{0.42F, 0, 1, 1}.at(fraction(left - kHold, kFade));
        } else {
            frame.phase = BarPhase::Holding;
        }
    } else {
        // The time is tested as well as row_, because no call may have come after the linger ended
        // to clear it. With full motion, a row back after 150 ms keeps its generation and start
        // time; one back after 300 ms begins a new entrance.
        const bool gone = !row_ || (leaving_since_ && since(*leaving_since_, now) >= linger);
        if (gone) {
            ++generation_;
            shown_since_ = now;
        }
        row_ = std::move(row);
        leaving_since_.reset();
        const milliseconds shown = since(shown_since_, now);
        if (reduced_motion || shown >= kEntrance) {
            frame.phase = BarPhase::Shown;
        } else {
            frame.phase = BarPhase::Entering;
            frame.progress = ui::CubicBezier{0.2F, 0, 0, 1}.at(fraction(shown, kEntrance));
        }
    }
    frame.row = row_;
    frame.generation = generation_;
    return frame;
}

}  // namespace penloft::app::context_bar
