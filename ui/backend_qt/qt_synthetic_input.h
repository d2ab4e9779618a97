// Input made up by the program itself, for self-tests and scripted runs that must go through
// the same path as the desktop's input. Main thread only.
#pragma once

#include <string_view>

#include "ui/window/input_event.h"
#include "ui/window/platform_window.h"

namespace ui::backend_qt {

// Queues a press and a release of the key named as KeyDown names it ("a", "enter", "f10") on
// Qt's event queue for `window`, behind what is already queued. False for a name it cannot type.
[[nodiscard]] bool post_key_press(PlatformWindow& window, std::string_view key,
                                  Modifiers modifiers);

}  // namespace ui::backend_qt
