// How the Context Bar comes and goes from frame to frame: it enters over 100 ms, stays while it
// has a row, holds its last row for 200 ms after the row goes away and then fades over 100 ms;
// under reduced motion it appears at once and vanishes after the 200 ms. A row that comes back
// before the bar has gone continues the same appearance. Kept by the window between frames;
// time is given, so that it can be tested. Main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "penloft/app/context_bar/items.h"

namespace penloft::app::context_bar {

enum class BarPhase : uint8_t { Entering = 0, Shown = 1, Holding = 2, Fading = 3, Hidden = 4 };

struct BarFrame {
    std::optional<Row> row;
    BarPhase phase = BarPhase::Hidden;
    // Entering: how far in, 0 to 1; Fading: how much is left, 1 to 0.
    float progress = 0;
    // Counts appearances: a new one restarts the entrance.
    uint64_t generation = 0;
};

class Memory {
public:
    using Clock = std::chrono::steady_clock;

    explicit Memory(Clock::time_point now) : shown_since_(now) {}

    // The bar for this frame, given this frame's row (none when there is nothing to offer).
    BarFrame advance(std::optional<Row> row, Clock::time_point now, bool reduced_motion);

private:
    std::optional<Row> row_;
    Clock::time_point shown_since_;
    std::optional<Clock::time_point> leaving_since_;
    uint64_t generation_ = 0;
};

}  // namespace penloft::app::context_bar
