// The scripted run's checks of the document window itself: the close key over an untitled
// document, which the window's closing prompt must refuse, and narrowing and widening the window,
// after which the text column must wrap anew. Neither opens a document of its own. Main thread
// only; each is one task that the main script awaits.
#pragma once

#include <cstddef>
#include <string_view>

#include "penloft/app/tour/run.h"
#include "ui/core/task.h"

namespace penloft::app::tour::the_window {

// What the close line says of the windows left open: only exactly one reads as refused.
std::string_view close_verdict(size_t windows_open);

// Presses the close key, then prints "drive: close  ⌘W over an untitled penloft: …" and
// "drive: sheet  no sheet was attached · …" with the windows open after each settle.
ui::Task<void> run(Run run);

// Resizes the window to 560 by 760, then back to 1100 by 760, printing after each the geometry
// line and "drive: <label> the window is …px · the column wraps at …px · <n> blocks reshaped for
// it".
ui::Task<void> narrow(Run run);

}  // namespace penloft::app::tour::the_window
