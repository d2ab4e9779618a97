/*
 * Keeps one global list of windows with weak Shell handles and answers three ever narrower
 * questions from it: live entries, those not closing, and the one for a given window. Being weak,
 * the list keeps no Shell alive, but the entries it returns hold strong handles.
 */
#include "penloft/app/shell/document_windows.h"

#include <algorithm>

#include "penloft/app/shell/shell.h"

namespace penloft::app::shell {

void DocumentWindows::register_window(ui::App& app, ui::WindowId window,
                                      const ui::Entity<Shell>& shell) {
    DocumentWindows next;
    if (const auto* current = app.try_global<DocumentWindows>()) {
        for (const Entry& entry : current->entries_) {
            // The upgraded handle serves only as a test; the weak entry itself is copied, in its
            // old order.
            if (entry.shell.upgrade()) next.entries_.push_back(entry);
        }
    }
    next.entries_.push_back({window, shell.downgrade()});
    app.set_global(std::move(next));
}

std::vector<DocumentWindow> DocumentWindows::live(ui::App& app) {
    std::vector<DocumentWindow> found;
    const auto* registry = app.try_global<DocumentWindows>();
    if (registry == nullptr) return found;
    const std::vector<ui::WindowId> windows = app.windows();
    for (const Entry& entry : registry->entries_) {
        // A Shell can outlive its window while another handle holds it, so both are checked.
        if (std::ranges::find(windows, entry.window) == windows.end()) continue;
        if (auto shell = entry.shell.upgrade()) found.push_back({entry.window, *shell});
    }
    return found;
}

std::vector<DocumentWindow> DocumentWindows::open(ui::App& app) {
    std::vector<DocumentWindow> found = live(app);
    std::erase_if(found,
                  [&](const DocumentWindow& entry) { return entry.shell.read(app).is_closing(); });
    return found;
}

std::optional<DocumentWindow> DocumentWindows::find(ui::App& app, ui::WindowId window) {
    for (DocumentWindow& entry : open(app)) {
        // `open` returned a temporary list, so moving an entry out disturbs nothing in the
        // registry.
        if (entry.window == window) return std::move(entry);
    }
    return std::nullopt;
}

}  // namespace penloft::app::shell
