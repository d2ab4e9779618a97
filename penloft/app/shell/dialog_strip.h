// While the kit shows a dialog in a document window, a strip over the title bar keeps the pointer
// from the bar beneath and lets a press and a move there drag the window. Main thread, inside the
// Shell's render.
#pragma once

#include <memory>

#include "ui/core/app.h"
#include "ui/element/element.h"

namespace penloft::app::shell {

// "dialog-title-bar", 34 px over the top of the window. `pressed` lives as long as the window:
// a left press on the strip sets it, a release or a press elsewhere clears it, and a move over
// the strip while it is set clears it and starts moving the window.
ui::AnyElement dialog_strip(const std::shared_ptr<bool>& pressed);

}  // namespace penloft::app::shell
