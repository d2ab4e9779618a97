/*
 * Lets a caller run Qt's event loop by hand and read back what a window shows on the screen.
 * Events have to be processed before the pixels are read, since painting happens while they are
 * handled.
 */
#include "ui/backend_qt/qt_window_probe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <cmath>

#include "ui/backend_qt/qt_platform.h"
#include "ui/backend_qt/qt_scene_render.h"

namespace ui::backend_qt {

void process_events() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void process_events_for(std::chrono::milliseconds duration) {
    QElapsedTimer timer;
    timer.start();
    // Each pass handles events for at most 5 ms before the clock is checked again; a zero duration
    // handles none.
    while (timer.elapsed() < duration.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

std::optional<ImageData> shown_pixels(PlatformWindow& window, Bounds area) {
    QWindow& shown = qt_window_of(window);
    QScreen* screen = shown.screen();
    if (screen == nullptr) return std::nullopt;
    // The origin is rounded down and the size up to whole pixels: a width of 20.3 grabs 21.
    return rgba_pixels(screen
                           ->grabWindow(shown.winId(), static_cast<int>(std::floor(area.left())),
                                        static_cast<int>(std::floor(area.top())),
                                        static_cast<int>(std::ceil(area.size.width)),
                                        static_cast<int>(std::ceil(area.size.height)))
                           .toImage());
}

}  // namespace ui::backend_qt
