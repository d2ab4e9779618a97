// Scenes built primitive by primitive, rendered offscreen and read back pixel by pixel.
#pragma once

#include <QColor>
#include <QImage>
#include <memory>
#include <string_view>
#include <vector>

#include "qt_platform_fixture.h"
#include "ui/backend_qt/qt_scene_render.h"
#include "ui/paint/scene_builder.h"

namespace ui::backend_qt {

// A plain filled box: the border widths are zero. The mask stays empty because tests paint this
// through a SceneBuilder, which applies its content mask; a quad put straight into a Scene needs
// one set.
inline Quad quad(Bounds bounds, Hsla background, Corners<float> radii = {}) {
    return {.bounds = bounds,
            .mask = {},
            .background = background,
            .border_color = {},
            .border_widths = {},
            .border_style = BorderStyle::Solid,
            .corner_radii = radii};
}

// Widths go clockwise from the top, so {2, 4, 6, 8} is 2 on top, 4 right, 6 at the bottom and 8
// left.
inline Quad bordered(Bounds bounds, Hsla background, Hsla border, Edges<float> widths,
                     BorderStyle style = BorderStyle::Solid, Corners<float> radii = {}) {
    return {.bounds = bounds,
            .mask = {},
            .background = background,
            .border_color = border,
            .border_widths = widths,
            .border_style = style,
            .corner_radii = radii};
}

// A vertex flagged true starts a line and one flagged false continues it. The dash list alternates
// painted and skipped lengths; left empty, the line is solid.
inline PathPrimitive stroke(std::vector<PathPrimitive::Vertex> vertices, Hsla colour, float width,
                            std::vector<float> dash = {}) {
    return {.vertices = std::move(vertices),
            .mask = {},
            .color = colour,
            .stroke_width = width,
            .dash = std::move(dash),
            .filled = false};
}

// The origin is the top left of a solid line: at {10, 20} with a width of 60 it covers row 20 from
// column 10 to 69.
inline Underline underline(Point origin, float width, Hsla colour, bool wavy) {
    return {.origin = origin,
            .width = width,
            .thickness = 1,
            .color = colour,
            .wavy = wavy,
            .mask = {}};
}

// Copies the text into a buffer that the scene can share. Each call makes a new buffer, so a test
// whose frames must share one source calls this once and keeps the result.
inline std::shared_ptr<const std::vector<uint8_t>> svg_source(std::string_view text) {
    return std::make_shared<const std::vector<uint8_t>>(text.begin(), text.end());
}

// A disc filling its 10 x 10 box, drawn in black as icon sources are.
constexpr std::string_view kDiscSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">)"
    R"(<circle cx="5" cy="5" r="5" fill="black"/></svg>)";

// Offscreen renders need no window, but glyph runs need the platform's fonts.
class QtSceneTest : public QtPlatformTest {
protected:
    // The scene of `paint`, built over `size` and rendered at `scale`.
    template <class F>
    static QImage render(Size size, F&& paint, float scale = 1,
                         const GlyphFontSource* fonts = nullptr) {
        // The scene starts at (0, 0), so at scale 1 the coordinates in a test are also pixel
        // positions. At scale 2 the point (10, 5) lands on pixel (20, 10).
        SceneBuilder builder({{0, 0}, size});
        paint(builder);
        return render_scene(builder.scene(), size, scale, fonts);
    }

    // Device pixel (x, y), unpremultiplied.
    static QColor at(const QImage& image, int x, int y) { return image.pixelColor(x, y); }
    // Clear means an alpha of exactly 0, so even a faint smoothed edge counts as painted.
    static bool clear(const QImage& image, int x, int y) { return at(image, x, y).alpha() == 0; }
    static bool is(const QImage& image, int x, int y, QColor expected) {
        const QColor actual = at(image, x, y);
        // An allowance of 2 per channel absorbs the rounding of blending and of turning
        // premultiplied colours back.
        const auto close = [](int a, int b) { return std::abs(a - b) <= 2; };
        return close(actual.red(), expected.red()) && close(actual.green(), expected.green()) &&
               close(actual.blue(), expected.blue()) && close(actual.alpha(), expected.alpha());
    }
};

}  // namespace ui::backend_qt
