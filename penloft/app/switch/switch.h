// The program's on/off control: a 28 x 16 rounded track whose square knob slides right when on,
// an optional label beside it, and a double focus ring while it holds the keyboard. It takes
// its colours from the page's palette in the kit theme's appearance; the colour moves over
// 120 ms and the knob over 160 ms. It keeps no value: the owner passes `checked` each frame and
// stores what `on_change` receives. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ui/kit/labelled_toggle.h"

namespace penloft::app::switch_control {

class Switch : public ui::LabelledToggle<Switch> {
public:
    using LabelledToggle::LabelledToggle;

    ui::Div render(ui::Window& window, ui::App& app) &&;
};

}  // namespace penloft::app::switch_control
