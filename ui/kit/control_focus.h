// How a kit control takes the keyboard: the focus handle it keeps across frames when its owner
// gives none, so that Tab reaches every control, and the ring drawn round it while it holds the
// keyboard. Main thread only.
#pragma once

#include "ui/element/div.h"

namespace ui {

// The focus handle of the control `id` among the elements being laid out, kept from frame to
// frame; call it while the control renders.
FocusHandle control_focus(Window& window, const ElementId& id);

// A 2-pixel ring in the theme's ring colour just outside its parent, a box whose corners are
// rounded by `corner_radius` and whose border is `parent_border` wide; nothing the parent is in
// may clip it.
Div focus_ring(App& app, float corner_radius, float parent_border);

}  // namespace ui
