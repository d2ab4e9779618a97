// The save dialog of a document window: where it starts, what it suggests, and what happens once
// the writer has chosen a path. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "ui/core/app.h"

namespace penloft::shared::document {
class OpenDocument;
}

namespace penloft::app::shell {

class Shell;

namespace dialogs {

// What the dialog does once the document is saved.
enum class AfterSave : uint8_t { Close = 0, CloseAndQuit = 1, StayOpen = 2 };

// The folder of the document's file, else of the file it was imported from, else the current
// folder ("." when it cannot be read).
std::string start_folder(const shared::document::OpenDocument& document);
// The file name of the document's file, else its base name followed by ".penloft".
std::string suggested_name(const shared::document::OpenDocument& document);

// Asks the platform for a new path and, once it answers, saves there and closes as `after` says.
// A cancelled or failed save that was a step of quitting abandons a pending restart.
void save_dialog(Shell& shell, AfterSave after, ui::Window& window, ui::Context<Shell>& cx);

}  // namespace dialogs
}  // namespace penloft::app::shell
