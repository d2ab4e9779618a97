/*
 * Draws a fixed-height track whose fill takes a share of the track's width, so 25 percent covers a
 * quarter of whatever the parent gives.
 */
#include "ui/kit/progress_bar.h"

#include <algorithm>
#include <cmath>

#include "ui/kit/theme.h"

namespace ui {

float ProgressBar::clamped(float percent) {
    // std::clamp would hand not-a-number straight back, since comparisons with it are false.
    if (std::isnan(percent)) return 0;
    return std::clamp(percent, 0.0f, 100.0f);
}

Div ProgressBar::render(Window&, App& app) && {
    const ThemeColors& colors = theme(app).colors;
    return div()
        .w(Fraction{1})
        .h(Pixels{6})
        .rounded(Pixels{3})
        .overflow_hidden()
        .bg(colors.muted_background)
        .child(div()
                   .h(Fraction{1})
                   .w(Fraction{clamped(percent_) / 100})
                   .rounded(Pixels{3})
                   .bg(colors.progress_bar));
}

}  // namespace ui
