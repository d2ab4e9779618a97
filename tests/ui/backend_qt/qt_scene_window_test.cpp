#include <QImage>

#include "qt_scene_fixture.h"

namespace ui::backend_qt {
namespace {

using QtScenePresenting = QtSceneTest;

Scene two_quads(Hsla left, Hsla right) {
    SceneBuilder builder({{0, 0}, {400, 300}});
    builder.paint_quad(quad({{0, 0}, {200, 300}}, left));
    builder.paint_quad(quad({{200, 0}, {200, 300}}, right, Corners<float>::all(20)));
    return builder.take();
}

// The colour the window shows at logical (x, y), once it shows anything.
QColor shown_at(PlatformWindow& window, int x, int y) {
    const QImage frame = current_frame(window);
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

    // A repaint the desktop asks for shows the same scene again.
    window.resize_content({420, 300});
    EXPECT_TRUE(run_until([&] { return current_frame(window).width() >= 420; }));
    EXPECT_EQ(shown_at(window, 100, 150), QColor(0, 255, 0));
    EXPECT_EQ(shown_at(window, 410, 150), QColor(0xf5, 0xf5, 0xf5));
}

}  // namespace
}  // namespace ui::backend_qt
