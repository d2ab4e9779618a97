// The shape of a wavy underline as a polyline that a painter strokes at the underline's
// thickness. Pure; any thread.
#pragma once

#include <vector>

#include "ui/paint/dash_pattern.h"
#include "ui/paint/scene.h"

namespace ui {

// The wave runs along a centre line half a thickness below the origin, swinging one thickness
// (at least one pixel) above and below it, one full swing every six amplitudes.
float wave_amplitude(const Underline& underline);
float wave_period(const Underline& underline);

// The part of the wave between `from_x` and `to_x` (window coordinates), so that a long
// underline costs only what is visible; the wave keeps the phase it has from its origin. Empty
// when the underline has no width or thickness, or the range misses it.
Polyline wave_points(const Underline& underline, float from_x, float to_x);

}  // namespace ui
