/*
 * Routes a file path to a document window. `receiver` picks the window; when there is one, its
 * shell handles the path inside that window's update. When there is none, the document is opened
 * here first and then moved into a new window, and a failure to open it is printed to stderr and
 * leaves no window behind.
 */
#include "penloft/app/open_files/open_files.h"

#include <cstdio>

#include "penloft/app/shell/document_windows.h"
#include "penloft/app/shell/window_opening.h"

namespace penloft::app::open_files {

namespace {

std::optional<shell::DocumentWindow> receiver(ui::WindowId fallback, ui::App& app) {
    if (const auto active = app.active_window()) {
        // An active window that is not a document window falls through to the fallback.
        if (auto entry = shell::DocumentWindows::find(app, *active)) return entry;
    }
    if (auto entry = shell::DocumentWindows::find(app, fallback)) return entry;
    const auto open = shell::DocumentWindows::open(app);
    if (open.empty()) return std::nullopt;
    return open.front();
}

}  // namespace

void open_path_in_active_window(const std::filesystem::path& path, ui::WindowId fallback,
                                ui::App& app) {
    const auto entry = receiver(fallback, app);
    if (!entry) {
        auto document = shared::document::OpenDocument::open(path);
        if (!document) {
            std::fprintf(stderr, "penloft: %s\n", document.error().message().c_str());
            return;
        }
        // Read before the next statement moves the document away.
        std::optional<std::string> notice = document->opening_notice();
        (void)shell::open_document_window(app, std::move(*document),
                                          shell::Opening{.notice = std::move(notice), .scripted = false, .checker = {}});
        return;
    }
    // The window decides: a pristine one takes the file in place, one holding writing keeps it.
    (void)app.update_window(entry->window, [&](ui::Window& window, ui::App& cx) {
        entry->shell.update(cx, [&](shell::Shell& shell, ui::Context<shell::Shell>& scx) {
            shell::open_window_for(shell, path, window, scx);
        });
    });
}

}  // namespace penloft::app::open_files
