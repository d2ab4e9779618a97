/*
 * Sends one request down one of three ways: a new untitled window, a window already open, or the
 * queue of open requests.
 */
#include "penloft/app/single_instance/take_request.h"

#include "penloft/app/shell/document_windows.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/shell/window_opening.h"
#include "ui/window/window.h"

namespace penloft::app::single_instance {

void take_request(ui::App& app, open_files::OpenRequests& requests, const Request& request) {
    if (!request.path) {
        shell::open_new_untitled(app, shell::Opening{}, {});
        return;
    }
    for (const shell::DocumentWindow& entry : shell::DocumentWindows::open(app)) {
        const auto& shown = entry.shell.read(app).document().path();
        // A document without a path never matches. The first match ends the search, so at most one
        // window is brought forward.
        if (!shown || !shell::same_file(*shown, *request.path)) continue;
        (void)app.update_window(entry.window, [](ui::Window& window, ui::App&) { window.activate(); });
        return;
    }
    requests.deliver(*request.path);
}

}  // namespace penloft::app::single_instance
