/*
 * Maps the updater's status to the notice to show, and carries out the notice's two buttons. The
 * status overload is a plain function of its arguments; the App overload reads status and `asked`
 * from the global updater and passes them on. The button handlers look up the same global and do
 * nothing when it is absent.
 */
#include "penloft/app/updates/notice.h"

#include "penloft/app/updates/updater.h"

namespace penloft::app::updates {

// Progress, up-to-date and failed check or download show only when the user asked. A ready update
// and a failed install show regardless of `asked`.
std::optional<UpdateNotice> update_notice(const UpdateStatus& status, bool asked) {
    const auto when_asked = [&](const char* text, NoticeKind kind) -> std::optional<UpdateNotice> {
        if (!asked) return std::nullopt;
        return UpdateNotice{text, kind};
    };
    if (std::holds_alternative<StatusUpToDate>(status)) return when_asked("Penloft is up to date", NoticeKind::Text);
    if (std::holds_alternative<StatusDownloading>(status)) return when_asked("Downloading update…", NoticeKind::Text);
    if (std::holds_alternative<StatusInstalling>(status)) return when_asked("Installing update…", NoticeKind::Text);
    if (const auto* ready = std::get_if<StatusReady>(&status)) {
        return UpdateNotice{ready->required ? "Restart to install required update" : "Restart to update",
                            NoticeKind::Restart};
    }
    if (const auto* failed = std::get_if<StatusFailed>(&status)) {
        switch (failed->step) {
            case UpdateStep::Check: return when_asked("Couldn’t check for updates", NoticeKind::Dismissable);
            case UpdateStep::Download: return when_asked("Couldn’t download update", NoticeKind::Dismissable);
            case UpdateStep::Install: return UpdateNotice{"Couldn’t install update", NoticeKind::Text};
        }
    }
    // Any status not matched above shows nothing, even when asked.
    return std::nullopt;
}

std::optional<UpdateNotice> update_notice(ui::App& app) {
    const auto* global = app.try_global<UpdaterGlobal>();
    if (!global) return std::nullopt;
    const Updater& updater = global->updater.read(app);
    return update_notice(updater.status, updater.asked);
}

bool restart_clicked(ui::App& app) {
    const auto* global = app.try_global<UpdaterGlobal>();
    if (!global) return false;
    // The status is read again at the click, so a notice drawn earlier cannot restart into an
    // update that is no longer ready.
    const auto* ready = std::get_if<StatusReady>(&global->updater.read(app).status);
    if (!ready) return false;
    app.set_restart_program(ready->installed);
    return true;
}

void dismiss_clicked(ui::App& app) {
    const auto* global = app.try_global<UpdaterGlobal>();
    if (!global) return;
    global->updater.update(app, [](Updater& updater, ui::Context<Updater>& cx) { updater.dismiss(cx); });
}

}  // namespace penloft::app::updates
