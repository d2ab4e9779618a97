/*
 * Builds the store, puts the defaults in force, reads the file over them, falls back to the kept
 * copy if that read failed, and leaves a task behind that follows the folder.
 */
#include "penloft/app/settings/startup.h"

#include <cstdio>

#include "penloft/app/settings/apply.h"
#include "penloft/app/settings/store.h"
#include "penloft/app/settings/watch/watcher_task.h"
#include "ui/core/app.h"

namespace penloft::app::settings {

void start_up(ui::App& app, const std::optional<std::filesystem::path>& settings_folder, bool scripted,
              const std::optional<std::filesystem::path>& data_folder) {
    Store store;
    if (settings_folder) store.settings_file = *settings_folder / kFileName;
    if (data_folder) store.last_good_file = *data_folder / kLastGoodFileName;
    store.report = scripted;
    app.set_global(std::move(store));
    apply(Settings{}, true, app);
    reload(app);
    // Has to follow reload: it acts on the problem and the absent last_text that a failed first
    // read leaves behind.
    recall_last_good(app);
    const auto file = settings_file(app);
    if (file && file->has_parent_path()) {
        // The folder is copied into the closure, since the detached task outlives this function's
        // locals.
        app.spawn([folder = file->parent_path()](ui::AsyncApp cx) {
               return watch::watcher_task(folder, std::move(cx));
           }).detach();
    }
    if (scripted) {
        if (file) {
            std::fprintf(stderr, "settings: file %s\n", file->c_str());
        } else {
            std::fprintf(stderr, "settings: none, there is no config directory\n");
        }
    }
}

}  // namespace penloft::app::settings
