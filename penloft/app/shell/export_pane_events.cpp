// The document window's side of its Export All pane: making it, showing it, giving it the
// title, and answering its events.
#include <cstdlib>

#include "penloft/app/export_pane/export_pane.h"
#include "penloft/app/export_pane/export_run.h"
#include "penloft/app/shell/shell.h"
#include "ui/window/window.h"

namespace penloft::app::shell {

namespace {

// The folder an export starts in: the document's, else its import source's, else the working
// folder.
std::filesystem::path document_folder(const shared::document::OpenDocument& document) {
    // The import source counts only when the document has no path of its own. A bare file name
    // such as "a.penloft" has no parent, so the function returns "." and does not try the import
    // source.
    const auto& file = document.path() ? document.path() : document.import_source();
    if (file && file->has_parent_path()) return file->parent_path();
    return ".";
}

std::optional<std::filesystem::path> home_folder() {
    const char* home = std::getenv("HOME");
    // A HOME that is set but empty counts as unset, so that no empty path passes for a folder.
    if (home == nullptr || *home == '\0') return std::nullopt;
    return std::filesystem::path(home);
}

}  // namespace

void Shell::build_export_pane(ui::Window& window, ui::Context<Shell>& cx) {
    export_pane_ = cx.app().new_entity<export_pane::ExportPane>(
        [&](ui::Context<export_pane::ExportPane>& pcx) {
            // The pane learns here whether it is already the side pane on show, so `view_` and
            // `side_pane_` must be set before it is built.
            return export_pane::ExportPane(*view_, export_pane::ExportPane::system_worker_count(),
                                           home_folder(), side_pane_ == SidePane::ExportAll, pcx);
        });
    export_pane_events_ = cx.subscribe_in<export_pane::ExportPaneEvent>(
        *export_pane_, window.id(),
        [](Shell& shell, const auto&, const export_pane::ExportPaneEvent& event,
           ui::Window& shown, ui::Context<Shell>& scx) {
            shell.on_export_pane_event(event, shown, scx);
        });
    // The closure holds its own handle of the pane, so the slot can draw it without going through
    // the Shell.
    panes_.export_all = PaneSlot{.view = [pane = *export_pane_] { return ui::AnyElement(pane); },
                                 .focus = export_pane_->read(cx.app()).pane_focus()};
    give_export_pane_title(cx.app());
}

void Shell::give_export_pane_title(ui::App& app) {
    export_pane_->update(app, [&](export_pane::ExportPane& pane, auto& pcx) {
        pane.set_export_name(document_.title(), pcx);
    });
}

void Shell::prepare_export_pane(ui::Window& window, ui::App& app, bool was_hidden) {
    export_pane_->update(app, [&](export_pane::ExportPane& pane, auto& pcx) {
        // A pane already on show only gets the focus; folder and name are prepared anew just when
        // it was hidden.
        if (was_hidden) pane.prepare(document_folder(document_), document_.title(), pcx);
        pane.focus_list(window, pcx);
    });
}

void Shell::on_export_pane_event(const export_pane::ExportPaneEvent& event, ui::Window& window,
                                 ui::Context<Shell>& cx) {
    using Event = export_pane::ExportPaneEvent;
    if (const auto* notice = std::get_if<Event::Notice>(&event.value)) {
        // Marked as good, the notice goes away at the next document change, unlike a problem.
        notice_ = notice->text;
        notice_is_good_ = true;
        cx.notify();
        return;
    }
    if (std::holds_alternative<Event::Hide>(event.value)) {
        close_export_pane(window, cx);
        return;
    }
    // Every event other than a notice or a hide ends up here and starts the export. The window's
    // history copy can lag behind the session, so a missing current step is looked up once more
    // after a pull.
    const core::Step* step = history_.current_step();
    if (step == nullptr) {
        pull_session_steps(cx.app());
        step = history_.current_step();
    }
    if (step == nullptr) {
        report_problem("the penloft stands at no step of its history", cx);
        return;
    }
    // The id is copied out so that the export does not depend on a pointer into the history during
    // the update.
    const core::Ulid id = step->id;
    export_pane_->update(cx.app(), [&](export_pane::ExportPane& pane, auto& pcx) {
        export_pane::export_files(pane, id, pcx);
    });
}

}  // namespace penloft::app::shell
