// The document window's title bar: the application menu button, the outline toggle and the
// document's name on the left, the comments and history toggles on the right; while a menu is
// open, the row of menus in place of all but the menu button. Built afresh each frame from the
// Shell. Main thread, inside the Shell's render.
#pragma once

#include "ui/core/app.h"
#include "ui/element/element.h"

namespace penloft::app::shell {
class Shell;
}

namespace penloft::app::shell::title_bar {

ui::AnyElement render(Shell& shell, ui::Window& window, ui::Context<Shell>& cx);

}  // namespace penloft::app::shell::title_bar
