#include "ui/kit/progress_bar.h"

#include <algorithm>
#include <cmath>

#include "ui/kit/theme.h"

namespace ui {

Div ProgressBar::render(Window&, App& app) && {
    const ThemeColors& colors = theme(app).colors;
    const float share = std::isnan(percent_) ? 0 : std::clamp(percent_, 0.0f, 100.0f) / 100;
    Div fill =
        div().h(relative(1)).w(relative(share)).rounded(px(kHeight / 2)).bg(colors.progress_bar);
    return div()
        .w(relative(1))
        .h(px(kHeight))
        .rounded(px(kHeight / 2))
        .overflow_hidden()
        .bg(colors.progress_bar.opacity(0.2f))
        .child(std::move(fill));
}

}  // namespace ui
