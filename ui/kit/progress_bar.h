// ProgressBar: a thin track filled to a percentage; values outside 0..100 (or not a number) are
// drawn clamped. Main thread only.
#pragma once

#include "ui/element/div.h"
#include "ui/kit/component.h"

namespace ui {

class ProgressBar : public Component<ProgressBar> {
public:
    explicit ProgressBar(float percent) : percent_(percent) {}

    Div render(Window& window, App& app) &&;

    // `percent` as the bar draws it: within 0..100, 0 for not a number.
    static float clamped(float percent);

private:
    float percent_;
};

}  // namespace ui
