// The body of a document window, between its title bar and its status bar: the outline pane on
// the left, the reading pane in the middle, the comments or export pane on the right and the
// history pane along the bottom, divided by the splits "shell", "penloft-and-comments" and
// "window". Built afresh each frame from the Shell; only the splits' states survive between
// frames. A hidden pane takes its split away. Main thread, inside the Shell's render.
#pragma once

#include "ui/core/app.h"
#include "ui/core/geometry.h"
#include "ui/element/element.h"

namespace penloft::app::shell {

class Shell;

// The split "window" with the history pane below the body while the pane is shown, else the
// body alone; `area` is the window's drawing area.
ui::AnyElement body_with_history(Shell& shell, float line_height, ui::Size area,
                                 ui::Window& window, ui::Context<Shell>& cx);
// The outline pane beside the document column in the split "shell" while the outline is
// shown, else the document column alone.
ui::AnyElement body_layout(Shell& shell, float line_height, float window_width,
                           ui::Window& window, ui::Context<Shell>& cx);
// The reading pane with the side pane beside it in the split "penloft-and-comments".
ui::AnyElement document_and_comments(Shell& shell, float line_height, ui::Window& window,
                                     ui::Context<Shell>& cx);
// "penloft-pane" around the find bar, the document view and the Context Bar; "reading-pane"
// while a reading is shown.
ui::AnyElement reading_pane(Shell& shell, float line_height, ui::Window& window,
                            ui::Context<Shell>& cx);

}  // namespace penloft::app::shell
