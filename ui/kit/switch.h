// Switch: an on/off toggle drawn as a track with a knob that slides over when toggled, with an
// optional label; a click, or Enter or Space while it holds the keyboard, calls its handler with
// the state it asks for. The owner keeps the state and passes it in each frame. Main thread only.
#pragma once

#include "ui/element/div.h"
#include "ui/kit/labelled_toggle.h"

namespace ui {

class Switch : public LabelledToggle<Switch> {
public:
    using LabelledToggle::LabelledToggle;

    Div render(Window& window, App& app) &&;
};

}  // namespace ui
