/*
 * Presents scenes to a real window and checks the pixels it ends up showing. A scene is built from
 * coloured quads and presented, then `run_until` polls `shown_at` until a telltale pixel has the
 * new colour; only after that are other pixels compared, since the frame may lag behind the call.
 * The second test also paints its final scene into a plain image with `QtScenePainter` and
 * compares the two pixel by pixel.
 */
#include <QImage>
#include <QPainter>
#include <cstdlib>

#include "qt_scene_fixture.h"

namespace ui::backend_qt {
namespace PENLOFT_FILE_LOCAL {

using QtScenePresenting = QtSceneTest;

Scene two_quads(Hsla left, Hsla right) {
    SceneBuilder builder({{0, 0}, {400, 300}});
    builder.paint_quad(quad({{0, 0}, {200, 300}}, left));
    // The radius of 20 leaves (398, 1) uncovered: it lies about 26 from the arc's centre at (380,
    // 20).
    builder.paint_quad(quad({{200, 0}, {200, 300}}, right, Corners<float>::all(20)));
    return builder.take();
}

// The colour the window shows at logical (x, y), once it shows anything.
QColor shown_at(PlatformWindow& window, int x, int y) {
    const QImage frame = current_frame(window);
    // An invalid colour equals none of the expected ones, so polling goes on until a frame exists.
    if (frame.isNull()) return {};
    const qreal ratio = window.scale_factor();
    return frame.pixelColor(static_cast<int>(x * ratio), static_cast<int>(y * ratio));
}

TEST_F(QtScenePresenting, AWindowShowsTheSceneLastPresentedToIt) {
    PlatformWindow& window = open_window();
    window.present(two_quads(rgb(0xff0000), rgb(0x0000ff)));
    EXPECT_TRUE(run_until([&] { return shown_at(window, 100, 150) == QColor(255, 0, 0); }));
    EXPECT_EQ(shown_at(window, 300, 150), QColor(0, 0, 255));
    EXPECT_EQ(shown_at(window, 398, 1), QColor(0xf5, 0xf5, 0xf5)) << "bare behind a corner";

    window.present(two_quads(rgb(0x00ff00), rgb(0x0000ff)));
    EXPECT_TRUE(run_until([&] { return shown_at(window, 100, 150) == QColor(0, 255, 0); }));

    // A repaint the desktop asks for shows the same scene again. An X server shows the grown
    // window before its new strip is painted, so the test waits for the strip.
    window.resize_content({420, 300});
    // x = 410 lies beyond the 400-wide scene, so only the window's own background can show there.
    EXPECT_TRUE(run_until([&] { return shown_at(window, 410, 150) == QColor(0xf5, 0xf5, 0xf5); }));
    EXPECT_EQ(shown_at(window, 100, 150), QColor(0, 255, 0));
}

// A grid of boxes, one of them `highlighted` and one `removed` from it.
Scene grid(int highlighted, int removed) {
    SceneBuilder builder({{0, 0}, {400, 300}});
    builder.paint_quad(quad({{0, 0}, {400, 300}}, rgb(0xffffff)));
    for (int i = 0; i < 48; ++i) {
        if (i == removed) continue;
        // Eight columns and six rows; box 9 starts at (58.5, 56.25), so (78, 76) is near its
        // centre. Fractional origins put edges between whole logical units.
        const Bounds box{{10.5f + (i % 8) * 48, 10.25f + (i / 8) * 46}, {40, 38}};
        builder.paint_quad(
            quad(box, i == highlighted ? rgb(0xcc2200) : rgb(0x3366cc), Corners<float>::all(6)));
    }
    return builder.take();
}

TEST_F(QtScenePresenting, ARepaintOfWhatChangedShowsWhatAWholeRepaintWould) {
    PlatformWindow& window = open_window();
    // -1 matches no index, so all 48 boxes are drawn alike.
    window.present(grid(-1, -1));
    ASSERT_TRUE(run_until([&] { return shown_at(window, 30, 30) == QColor(0x33, 0x66, 0xcc); }));
    const Scene changed = grid(9, 20);
    window.present(changed);
    ASSERT_TRUE(run_until([&] { return shown_at(window, 78, 76) == QColor(0xcc, 0x22, 0x00); }));

    const QImage shown = current_frame(window).convertToFormat(QImage::Format_ARGB32);
    QImage whole(shown.size(), QImage::Format_ARGB32_Premultiplied);
    // Lets the painter take logical coordinates, as the window does, on a scaled display.
    whole.setDevicePixelRatio(shown.devicePixelRatio());
    whole.fill(QColor(0xf5, 0xf5, 0xf5));
    {
        // The inner scope ends the painter before the image is converted and read.
        QPainter painter(&whole);
        QtScenePainter().paint(changed, painter);
    }
    whole = whole.convertToFormat(QImage::Format_ARGB32);
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QColor a = shown.pixelColor(x, y);
            const QColor b = whole.pixelColor(x, y);
            // Each channel may differ by 2 for rounding; a difference of 3 in one counts the
            // pixel.
            if (std::abs(a.red() - b.red()) > 2 || std::abs(a.green() - b.green()) > 2 ||
                std::abs(a.blue() - b.blue()) > 2) {
                ++differing;
            }
        }
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace ui::backend_qt
