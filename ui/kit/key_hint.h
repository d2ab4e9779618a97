// Key hints: the keystrokes bound to an action where a focus handle sits, as the user reads them
// ("Ctrl+S"), for menus, tooltips and key badges. Main thread only.
#pragma once

#include <optional>
#include <string>

#include "ui/input/action.h"
#include "ui/input/focus.h"

namespace ui {

class App;
class Window;

// The display text of the binding in force for `action` on the key-context path of `context`
// (of the window's focused element when none) in the window's last frame; none when no binding
// is in force there.
std::optional<std::string> key_hint(const Action& action, std::optional<FocusHandle> context,
                                    Window& window, App& app);

}  // namespace ui
