// The platform over Qt 6: makes the Qt application object and runs Qt's event loop. One per
// process, made and used on the main thread. Works on a desktop, under Xvfb and with
// QT_QPA_PLATFORM=offscreen.
#pragma once

#include <memory>

#include "ui/window/appearance.h"
#include "ui/window/dialogs.h"
#include "ui/window/platform.h"

class QImage;
class QWindow;

namespace ui::backend_qt {

struct QtPlatformOptions {
    // None reads the desktop portal's setting.
    std::unique_ptr<AppearanceSource> appearance;
    // None shows Qt's own message boxes and file dialogs.
    std::unique_ptr<DialogProvider> dialogs;
};

// `argc` and `argv` must outlive the platform, as Qt keeps them.
std::unique_ptr<Platform> make_qt_platform(int& argc, char** argv, QtPlatformOptions options);

// The Qt window behind a window of the Qt platform, for tests that send it Qt's own events.
QWindow& qt_window_of(PlatformWindow& window);

// What the window shows now, in device pixels, as the desktop has it; null while it shows
// nothing. For tests that check a real window's painting.
QImage current_frame(PlatformWindow& window);

}  // namespace ui::backend_qt
