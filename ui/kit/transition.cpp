#include "ui/kit/transition.h"

// g++ 12 at -O2 sees the application's queued effects (a variant) as maybe uninitialised once a
// global's update is inlined here; they are not.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <algorithm>
#include <cmath>

#include "ui/core/app.h"
#include "ui/window/platform.h"
#include "ui/window/window.h"

namespace ui {
namespace {

using Clock = PlatformDispatcher::Clock;

struct NoAnimation {
    bool on = false;
};

template <class T>
struct Transition {
    T from;
    T to;
    Clock::time_point start;
};

// The desktop's own setting, for everyone who asked for less motion there rather than here.
bool platform_reduces_motion(const App& app) {
    return app.platform() && app.platform()->reduced_motion();
}

float mix(float a, float b, float t) {
    return a + (b - a) * t;
}

Hsla mix(Hsla a, Hsla b, float t) {
    // The shorter way round the hue circle.
    float dh = b.h - a.h;
    if (dh > 0.5f) dh -= 1;
    if (dh < -0.5f) dh += 1;
    float h = a.h + dh * t;
    h -= std::floor(h);
    return {h, mix(a.s, b.s, t), mix(a.l, b.l, t), mix(a.a, b.a, t)};
}

template <class T>
T run(Window& window, App& app, const ElementId& key, std::string_view property, T target,
      const TransitionSpec& spec) {
    const Clock::time_point now = app.dispatcher().now();
    const bool jump = spec.reduced_motion || no_animation(app) || platform_reduces_motion(app);
    return window.with_element_id(key, [&] {
        return window.with_element_id(ElementId(property), [&] {
            return window.with_element_state<Transition<T>>(
                window.global_element_id(), [&](std::optional<Transition<T>> kept) {
                    Transition<T> state = kept.value_or(Transition<T>{target, target, now});
                    auto progress = [&](const Transition<T>& at) {
                        if (jump || spec.duration.count() <= 0) return 1.0f;
                        const float elapsed =
                            std::chrono::duration<float, std::milli>(now - at.start).count();
                        return std::clamp(elapsed / static_cast<float>(spec.duration.count()), 0.0f,
                                          1.0f);
                    };
                    if (jump) {
                        // Settled, so that turning animation back on replays nothing.
                        state = {target, target, now};
                    } else if (!(state.to == target)) {
                        // Part-way through: start again from what is shown now.
                        state = {mix(state.from, state.to, spec.curve.at(progress(state))), target,
                                 now};
                    }
                    const float t = progress(state);
                    if (t < 1 && !(state.from == state.to)) window.request_animation_frame();
                    return std::pair{mix(state.from, state.to, spec.curve.at(t)), state};
                });
        });
    });
}

}  // namespace

void set_no_animation(App& app, bool on) {
    app.set_global(NoAnimation{.on = on});
}

bool no_animation(App& app) {
    const NoAnimation* setting = app.try_global<NoAnimation>();
    return setting && setting->on;
}

float CubicBezier::at(float t) const {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    auto coordinate = [](float p1, float p2, float s) {
        const float u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    // x(s) rises from 0 to 1 for control points within 0..1: bisect for the s with x(s) = t.
    float low = 0, high = 1, s = t;
    for (int step = 0; step < 40; ++step) {
        s = (low + high) / 2;
        if (coordinate(x1, x2, s) < t) {
            low = s;
        } else {
            high = s;
        }
    }
    return coordinate(y1, y2, s);
}

float transition(Window& window, App& app, const ElementId& key, std::string_view property,
                 float target, const TransitionSpec& spec) {
    return run(window, app, key, property, target, spec);
}

Hsla transition(Window& window, App& app, const ElementId& key, std::string_view property,
                Hsla target, const TransitionSpec& spec) {
    return run(window, app, key, property, target, spec);
}

}  // namespace ui
