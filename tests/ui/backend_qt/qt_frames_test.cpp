/*
 * Checks that a window stops drawing once its content has settled and draws again only when
 * something asks for it. The test compares readings of the fixture's running frame count across
 * stretches of event loop time: idle, after an explicit refresh, after a key press, and idle
 * again. Each reading is a baseline for the next wait, so the order of the steps matters.
 */
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

#include "qt_app_fixture.h"
#include "ui/element/text.h"
#include "ui/kit/input.h"

namespace ui::backend_qt {
namespace PENLOFT_FILE_LOCAL {

using QtFrames = QtAppTest;

TEST_F(QtFrames, AnIdleWindowDrawsNoFrameAfterItsFirst) {
    auto state = app_->new_entity<InputState>([](Context<InputState>&) { return InputState{}; });
    Window& shown = open([state](Window& window, App& app) -> AnyElement {
        // The input has to hold the focus, or the key sent to the window below would not end up in
        // its text.
        state.read(app).focus_handle().focus(window.focus());
        return div()
            .size_full()
            .bg(rgb(0xffffff))
            .child(text("Nothing moves here"))
            .child(Input(state));
    });
    // The first frames settle what the first one found (the focus, the hover).
    run_for(std::chrono::milliseconds(200));
    const int settled = frames();
    run_for(std::chrono::seconds(1));
    EXPECT_EQ(frames() - settled, 0) << "frames drawn in an idle second";

    // What asks for frames gets them, and then the window is idle again.
    shown.refresh();
    EXPECT_TRUE(run_until([&] { return frames() > settled; }));
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&qt_window_of(window().platform_window()), &key);
    EXPECT_TRUE(run_until([&] { return state.read(*app_).text() == "a"; }));
    // Read once the text already holds the key, so the next wait can be met only by a frame drawn
    // after that.
    const int typed = frames();
    EXPECT_TRUE(run_until([&] { return frames() > typed; })) << "typing draws";
    run_for(std::chrono::milliseconds(100));
    const int after = frames();
    run_for(std::chrono::milliseconds(500));
    EXPECT_EQ(frames(), after);
}

}  // namespace
}  // namespace ui::backend_qt
