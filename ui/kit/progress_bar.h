// Progress bar: a track filled from the left to a share of its width. Built fresh each frame;
// main thread only.
#pragma once

#include "ui/element/div.h"
#include "ui/kit/component.h"

namespace ui {

class ProgressBar : public Component<ProgressBar> {
public:
    // Percent done: 0 empty, 100 full; values outside, and a value that is not a number, are
    // taken as the nearest of those (not a number as 0).
    ProgressBar&& value(float percent) && {
        percent_ = percent;
        return self();
    }

    Div render(Window& window, App& app) &&;

    static constexpr float kHeight = 8;

private:
    float percent_ = 0;
};

inline ProgressBar progress_bar() {
    return {};
}

}  // namespace ui
