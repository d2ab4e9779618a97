// DocumentWindows: the application's list of the document windows it opened, in registration
// order, each a window and a weak handle of its Shell. Entries of closed windows stay until the
// next registration drops them; every listing leaves them out. An application global, replaced
// as a whole on each registration. Main thread only.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "penloft/shared/document/same_file.h"
#include "ui/core/app.h"
#include "ui/window/window_id.h"

namespace penloft::app::shell {

class Shell;

struct DocumentWindow {
    ui::WindowId window;
    ui::Entity<Shell> shell;
};

class DocumentWindows {
public:
    // Appends the window, keeping the entries whose Shell still exists.
    static void register_window(ui::App& app, ui::WindowId window, const ui::Entity<Shell>& shell);
    // Entries whose window is open and whose Shell exists.
    static std::vector<DocumentWindow> live(ui::App& app);
    // Live entries whose Shell is not closing. Reads every Shell: not from inside a Shell's
    // update.
    static std::vector<DocumentWindow> open(ui::App& app);
    // The open entry of `window`, if any.
    static std::optional<DocumentWindow> find(ui::App& app, ui::WindowId window);

private:
    struct Entry {
        ui::WindowId window;
        ui::WeakEntity<Shell> shell;
    };
    std::vector<Entry> entries_;
};

using shared::document::same_file;

}  // namespace penloft::app::shell
