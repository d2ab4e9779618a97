// Checkbox: a box with a tick when checked and an optional label beside it; a click on either,
// or Enter or Space while it holds the keyboard, calls its handler with the state it asks for.
// The owner keeps the state and passes it in each frame. Main thread only.
#pragma once

#include "ui/element/div.h"
#include "ui/kit/labelled_toggle.h"

namespace ui {

class Checkbox : public LabelledToggle<Checkbox> {
public:
    using LabelledToggle::LabelledToggle;

    Div render(Window& window, App& app) &&;
};

}  // namespace ui
