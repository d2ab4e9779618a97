// Value transitions: a value that moves to each new target over a duration along an easing
// curve, one step per frame. Its state lives in the window's element state under a key, beside
// the element being drawn, for as long as each frame asks for it; the first frame, and every
// frame under reduced motion, takes the target at once. While it moves it asks the window for
// the next frame. Main thread only.
#pragma once

#include <algorithm>
#include <chrono>
#include <utility>

#include "ui/element/element_id.h"
#include "ui/kit/easing.h"
#include "ui/paint/color.h"

namespace ui {

class App;
class Window;

// The kit's "no animation" setting: on, transitions end at their targets at once.
struct MotionSettings {
    bool reduce_motion = false;
};

bool reduced_motion(App& app);
// Changes the setting and redraws every window.
void set_reduced_motion(App& app, bool reduce);

// The value of the transition kept under `key` for this frame, heading for `target`; a new
// target sets out from the value shown now. Any phase of a frame.
float transition(Window& window, App& app, const ElementId& key, float target,
                 std::chrono::milliseconds duration, const CubicBezier& curve);
// Colours move by each channel; the hue goes the short way round.
Hsla transition(Window& window, App& app, const ElementId& key, const Hsla& target,
                std::chrono::milliseconds duration, const CubicBezier& curve);

inline float interpolate(float from, float to, float amount) {
    return from + (to - from) * amount;
}
Hsla interpolate(const Hsla& from, const Hsla& to, float amount);

// How a transition stands: where it set out, where it goes, and since when. Plain value.
template <class T>
struct TransitionState {
    using Clock = std::chrono::steady_clock;

    T from;
    T to;
    Clock::time_point start;

    // The value at `now`, and whether it still moves.
    std::pair<T, bool> value_at(Clock::time_point now, Clock::duration duration,
                                const CubicBezier& curve) const {
        if (duration <= Clock::duration::zero() || now >= start + duration) return {to, false};
        const float progress = std::chrono::duration<float>(std::max(now - start, {})) /
                               std::chrono::duration<float>(duration);
        return {interpolate(from, to, curve.at(progress)), true};
    }
};

}  // namespace ui
