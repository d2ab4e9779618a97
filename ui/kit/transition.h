// Value transitions: a number or a colour that moves to its target over a duration along a cubic
// Bezier curve instead of jumping, for animated chrome. The state is kept in the window's element
// state under the element being drawn, the given key and the property's name: the first use
// starts at the target; a later change of target starts from the value shown at that moment.
// While a transition runs it asks the window for further frames. Under reduced motion it jumps to
// its target, as every transition does while the kit-wide "no animation" setting is on or the
// desktop reports that the user wants reduced motion. Main thread only, while a window draws.
#pragma once

#include <chrono>
#include <string_view>

#include "ui/element/element_id.h"
#include "ui/paint/color.h"

namespace ui {

class App;
class Window;

// A timing curve from (0, 0) to (1, 1) through control points (x1, y1) and (x2, y2).
struct CubicBezier {
    float x1 = 0;
    float y1 = 0;
    float x2 = 1;
    float y2 = 1;

    static constexpr CubicBezier linear() { return {0, 0, 1, 1}; }
    static constexpr CubicBezier ease_out() { return {0, 0, 0.58f, 1}; }
    // The curve's progress at time fraction `t` (clamped to 0..1).
    float at(float t) const;
};

struct TransitionSpec {
    std::chrono::milliseconds duration{100};
    CubicBezier curve = CubicBezier::ease_out();
    bool reduced_motion = false;
};

// The kit-wide "no animation" setting, for people who want no motion on screen: while it is on,
// transitions show their target at once and ask for no frames. Off until set.
void set_no_animation(App& app, bool on);
bool no_animation(App& app);

// The value to draw now of the transition kept under `key` and `property`, heading for `target`.
float transition(Window& window, App& app, const ElementId& key, std::string_view property,
                 float target, const TransitionSpec& spec);
Hsla transition(Window& window, App& app, const ElementId& key, std::string_view property,
                Hsla target, const TransitionSpec& spec);

}  // namespace ui
