// PlatformClipboard: the desktop's clipboard for the document view, all formats in one item:
// the plain text, "text/html" (raw HTML, no header), "text/rtf" (read under "application/rtf"
// as well) and "application/x-penloft-fragment" (the fragment's compact JSON, no NUL). A form
// that does not read is left out, so a paste falls to the next one and at last to the text.
// Start-up installs one as the application's InstalledClipboard; each window hands it to its
// document view. Stateless; main thread only.
#pragma once

#include <memory>

#include "penloft/canvas/clipboard/clipboard.h"

namespace ui {
class App;
}

namespace penloft::app::clipboard {

class PlatformClipboard final : public canvas::ClipboardProvider {
public:
    // Replaces the clipboard with whatever members are present; with none, it empties it.
    void write(canvas::ClipboardContents contents, ui::App& app) override;
    canvas::ClipboardContents read(ui::App& app) override;
};

// The application global that holds the clipboard every document view is given.
struct InstalledClipboard {
    std::shared_ptr<canvas::ClipboardProvider> clipboard;
};

// Installs a PlatformClipboard as the application's InstalledClipboard.
void install_clipboard(ui::App& app);

}  // namespace penloft::app::clipboard
