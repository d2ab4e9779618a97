#include "ui/kit/transition.h"

// g++ 12 at -O2 sees the application's queued effects (a variant) as maybe uninitialised once a
// global is set here; they are not.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <cmath>
#include <optional>

#include "ui/core/app.h"
#include "ui/kit/theme.h"
#include "ui/window/window.h"

namespace ui {
namespace {

template <class T>
T run_transition(Window& window, App& app, const ElementId& key, const T& target,
                 std::chrono::milliseconds duration, const CubicBezier& curve) {
    using State = TransitionState<T>;
    const auto now = app.foreground().now();
    const bool jump = reduced_motion(app);
    const auto [value, moving] = window.with_element_id(key, [&] {
        return window.with_element_state<State>(
            window.global_element_id(), [&](std::optional<State> state) {
                if (!state || jump) {
                    return std::pair{std::pair{target, false}, State{target, target, now}};
                }
                if (!(state->to == target)) {
                    state = State{state->value_at(now, duration, curve).first, target, now};
                }
                return std::pair{state->value_at(now, duration, curve), *state};
            });
    });
    if (moving) window.request_animation_frame();
    return value;
}

}  // namespace

bool reduced_motion(App& app) {
    const auto* settings = app.try_global<MotionSettings>();
    return settings && settings->reduce_motion;
}

void set_reduced_motion(App& app, bool reduce) {
    app.set_global(MotionSettings{.reduce_motion = reduce});
    refresh_windows(app);
}

float transition(Window& window, App& app, const ElementId& key, float target,
                 std::chrono::milliseconds duration, const CubicBezier& curve) {
    return run_transition(window, app, key, target, duration, curve);
}

Hsla transition(Window& window, App& app, const ElementId& key, const Hsla& target,
                std::chrono::milliseconds duration, const CubicBezier& curve) {
    return run_transition(window, app, key, target, duration, curve);
}

Hsla interpolate(const Hsla& from, const Hsla& to, float amount) {
    // A grey or clear colour has no hue of its own to leave from or arrive at.
    float from_hue = from.s <= 0 || from.a <= 0 ? to.h : from.h;
    const float to_hue = to.s <= 0 || to.a <= 0 ? from_hue : to.h;
    if (to_hue - from_hue > 0.5f) from_hue += 1;
    if (from_hue - to_hue > 0.5f) from_hue -= 1;
    float hue = interpolate(from_hue, to_hue, amount);
    hue -= std::floor(hue);
    return {hue, interpolate(from.s, to.s, amount), interpolate(from.l, to.l, amount),
            interpolate(from.a, to.a, amount)};
}

}  // namespace ui
