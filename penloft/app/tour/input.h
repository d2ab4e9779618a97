// The scripted run's synthetic input: typing, key chords, the space bar held and let go, and the
// pointer, each handed to the window's own dispatch inside one update of that window, as input
// from the hardware is. A window or application that has gone swallows the input silently. None
// of these waits for a frame. Main thread only.
#pragma once

#include <string_view>

#include "ui/core/async_app.h"
#include "ui/window/input_event.h"
#include "ui/window/window_id.h"

namespace penloft::app::shell {
class Shell;
}
namespace ui {
template <class T>
class Context;
}

namespace penloft::app::tour::input {

// One keystroke per character, parsed from the character itself and typing it, back to back.
void type_text(ui::WindowId window, const ui::AsyncApp& app, std::string_view text);
// The same, but a space goes out as the key "space" (still typing " ").
void type_chars(ui::WindowId window, const ui::AsyncApp& app, std::string_view text);
// One key-down of the last chord this platform binds for `chord` (the key maps' notation), or,
// when the platform binds none, the line "drive: <chord> is not bound on this platform".
void press(ui::WindowId window, const ui::AsyncApp& app, std::string_view chord);
// A key-down of the space bar when `down`, its key-up otherwise; then one frame at once.
void space(ui::WindowId window, const ui::AsyncApp& app, bool down);
// A pointer move to (x, y) with no button held.
void move_pointer(ui::WindowId window, const ui::AsyncApp& app, float x, float y);
// The caller's pointer input, unchanged.
void mouse_button(ui::WindowId window, const ui::AsyncApp& app, const ui::InputEvent& event);
// Within one update: a move to (x, y), then a right-button press there; no release follows.
void right_press(ui::WindowId window, const ui::AsyncApp& app, float x, float y);
// Types "x" at the very start of the Shell's document, as a typing step of its session.
// Called inside an update of the window that holds `shell`.
void type_x_at_start(app::shell::Shell& shell, ui::App& app);

}  // namespace penloft::app::tour::input
