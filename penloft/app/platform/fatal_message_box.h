// The one message the program shows when it must end: a modal box over no window, shown only
// where there is a display to show it on. Main thread only, with the Qt platform made.
#pragma once

#include <string>

namespace penloft::app::platform {

// Waits until the box is dismissed; returns at once without a display.
void fatal_message_box(const std::string& message);

}  // namespace penloft::app::platform
