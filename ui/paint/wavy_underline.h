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

// The wave from the underline's origin across its width, so that a painter strokes it or draws
// one period of it to repeat. Empty when the underline has no width or thickness.
Polyline wave_points(const Underline& underline);

}  // namespace ui
