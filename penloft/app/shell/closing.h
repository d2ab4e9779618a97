// Closing a document window: whether it may close at once, the prompt that asks the writer when
// unsaved writing would be lost, and quitting window after window. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "ui/core/app.h"
#include "ui/window/dialogs.h"

namespace penloft::app::shell {

class Shell;

// What closing a window would give up, which decides the prompt's words.
enum class Unsaved : uint8_t {
    // A document without a file.
    NewDocument,
    // A file that could not be written again.
    NotWritten,
    // Recovered changes to a file, which the writer has not chosen to save into it.
    Recovered,
};

// The prompt for a window whose changes would be lost: "Do you want to keep this new document
// …?", "… could not be saved." or "Do you want to save the recovered changes to …?". Its
// buttons are Save (0, the default), Cancel (1, the cancel button) and Delete (2).
ui::Prompt closing_prompt(const std::string& title, Unsaved unsaved);

// True when the window may close now: it is closing already, or nothing unsaved would be lost
// once a document with a file has been written again. Otherwise shows the prompt, whose answer
// decides later, and answers false.
bool close_prompt(Shell& shell, bool quitting, ui::Window& window, ui::Context<Shell>& cx);

// Asks the document windows, first to last, to close as steps of quitting; with none left,
// restarts when a restart is pending, else quits.
void continue_quitting(ui::App& app);

}  // namespace penloft::app::shell
