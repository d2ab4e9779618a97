/*
 * Draws one frame of a checkbox: a small rounded box whose border and fill follow the checked
 * state, with a tick painted inside it when checked. The box is only the mark itself;
 * `render_toggle`, inherited from the shared toggle base, takes it over and answers the element
 * that is drawn.
 */
#include "ui/kit/checkbox.h"

#include "ui/element/canvas.h"
#include "ui/kit/theme.h"
#include "ui/window/window.h"

namespace ui {
namespace {

// A tick stroked 2 pixels wide, which reads on the small box in either theme where a line icon
// scaled down would be a hairline.
Canvas tick(Hsla color) {
    // The colour is captured by value because the callback paints after this function has
    // returned.
    return canvas(nullptr,
                  [color](Bounds bounds, std::any&, Window& window, App&) {
                      // Maps fractions of the canvas to window points. On the 12-pixel canvas
                      // (0.4, 0.8) lands 4.8 pixels right of and 9.6 below its top left corner, so
                      // the tick scales with the size set below.
                      auto at = [&](float x, float y) {
                          return Point{bounds.left() + x * bounds.size.width,
                                       bounds.top() + y * bounds.size.height};
                      };
                      window.scene_builder().paint_path(
                          PathPrimitive{.vertices = {{at(0.12f, 0.52f), true},
                                                     {at(0.4f, 0.8f), false},
                                                     {at(0.9f, 0.22f), false}},
                                        .mask = {},
                                        .color = color,
                                        .stroke_width = 2,
                                        .dash = {},
                                        .filled = false});
                  })
        .size(Pixels{12});
}

}  // namespace

Div Checkbox::render(Window& window, App& app) && {
    const ThemeColors& colors = theme(app).colors;
    Div box = div()
                  .flex_row()
                  .items_center()
                  .justify_center()
                  .size(Pixels{16})
                  .rounded(Pixels{4})
                  .border(Pixels{1})
                  .border_color(checked_ ? colors.primary_background : colors.input_border);
    // Checked, border and fill share one colour and the box reads as solid.
    if (checked_) {
        std::move(box)
            .bg(colors.primary_background)
            .child(tick(colors.primary_foreground));
    } else {
        std::move(box).bg(colors.background);
    }
    return render_toggle(std::move(box), window, app);
}

}  // namespace ui
