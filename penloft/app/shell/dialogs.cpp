/*
 * Runs the save dialog of a document window and carries its answer back to the Shell. The dialog
 * answers through a callback, so nothing is saved when save_dialog returns. The callback holds a
 * weak Shell handle and the window's id, and looks both up again before it saves and perhaps
 * closes.
 */
#include "penloft/app/shell/dialogs.h"

#include <filesystem>
#include <system_error>

#include "penloft/app/shell/restarting.h"
#include "penloft/app/shell/shell.h"
#include "ui/window/platform.h"
#include "ui/window/window.h"

namespace penloft::app::shell::dialogs {

std::string start_folder(const shared::document::OpenDocument& document) {
    // A path that is a bare file name has no parent, so the folder returned is then empty.
    if (document.path()) return document.path()->parent_path().string();
    if (document.import_source()) return document.import_source()->parent_path().string();
    // With the error_code overload a working folder that cannot be read is reported here instead
    // of thrown.
    std::error_code error;
    std::filesystem::path current = std::filesystem::current_path(error);
    return error ? std::string(".") : current.string();
}

std::string suggested_name(const shared::document::OpenDocument& document) {
    return document.suggested_file_name();
}

void save_dialog(Shell& shell, AfterSave after, ui::Window& window, ui::Context<Shell>& cx) {
    ui::Platform* platform = cx.app().platform();
    if (platform == nullptr) return;
    const ui::NewPathOptions options{.directory = start_folder(shell.document()),
                                     .suggested_name = suggested_name(shell.document()),
                                     .filters = {},
                                     .parent = window.id()};
    platform->dialogs().prompt_for_new_path(
        options, [self = cx.weak_entity(), app = cx.app().to_async(), id = window.id(),
                  after](std::optional<std::string> path) {
            if (!app.is_alive()) return;
            const bool quitting = after == AfterSave::CloseAndQuit;
            // No path means the dialog was cancelled; the document stays unsaved and the window
            // stays open.
            if (!path) {
                if (quitting) abandon_restart(app.app());
                return;
            }
            auto updated = app.update_window(id, [&](ui::Window& found, ui::App& acx) {
                return self.update(acx, [&](Shell& saving, ui::Context<Shell>& scx) {
                    // A failed save returns before finish_close, so the window closes only over a
                    // document that was written.
                    if (!saving.save_to_path(std::filesystem::path(*path), scx)) {
                        if (quitting) abandon_restart(scx.app());
                        return;
                    }
                    if (after != AfterSave::StayOpen) saving.finish_close(quitting, found, scx);
                });
            });
            (void)updated;
        });
}

}  // namespace penloft::app::shell::dialogs
