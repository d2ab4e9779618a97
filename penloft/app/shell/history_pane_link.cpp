// The history pane in its window: plugged into the body, fed the window's history, and the
// window's answers to its band commands and naming requests.
#include <utility>
#include <variant>

#include "penloft/app/shell/shell.h"
#include "penloft/core/history/history_view.h"
#include "penloft/shared/history_map/paths.h"

namespace penloft::app::shell {

using history_pane::HistoryPane;

void Shell::plug_history_pane(ui::Context<Shell>& cx) {
    history_pane_ = HistoryPane::create(cx.app());
    panes_.history = PaneSlot{.view = [pane = *history_pane_] { return ui::AnyElement(pane); },
                              .focus = history_pane_->read(cx.app()).focus_handle()};
    history_pane_events_.push_back(cx.subscribe<history_pane::BandCommand>(
        *history_pane_, [](Shell& shell, const ui::Entity<HistoryPane>&,
                           const history_pane::BandCommand& command, ui::Context<Shell>& scx) {
            shell.history_pane_->update(scx.app(), [&](HistoryPane& pane, auto& pcx) {
                pane.run_band_command(command, pcx);
            });
        }));
    history_pane_events_.push_back(cx.subscribe<history_pane::HistoryRequest>(
        *history_pane_, [](Shell& shell, const ui::Entity<HistoryPane>&,
                           const history_pane::HistoryRequest& request, ui::Context<Shell>& scx) {
            shell.carry_out(request, scx);
        }));
    history_pane_events_.push_back(cx.subscribe<history_pane::MarkerPlaced>(
        *history_pane_, [](Shell& shell, const ui::Entity<HistoryPane>&,
                           const history_pane::MarkerPlaced& placed, ui::Context<Shell>& scx) {
            const core::Step* step = placed.current ? nullptr : shell.history_.find_step(placed.step);
            shell.show_version(step ? std::optional(step->version) : std::nullopt, scx);
        }));
    push_history(cx);
}

void Shell::push_history(ui::Context<Shell>& cx) {
    auto view = std::make_shared<const core::HistoryView>(
        core::view_history(history_, &view_->read(cx.app()).session().peer().doc()));
    const size_t paths = shared::history_map::path_count(*view);
    history_pane_->update(cx.app(), [&](HistoryPane& pane, auto& pcx) {
        pane.receive_history(std::move(view), pcx);
        set_history_map(paths, pane.layout() == history_pane::PaneLayout::Timeline);
    });
}

void Shell::carry_out(const history_pane::HistoryRequest& request, ui::Context<Shell>& cx) {
    bool changed = false;
    if (const auto* named = std::get_if<history_pane::NameCheckpointRequest>(&request.kind)) {
        changed = name_checkpoint(named->step, named->name, cx);
    } else if (const auto* path = std::get_if<history_pane::NamePathRequest>(&request.kind)) {
        changed = name_path(path->path, path->name, cx);
    } else if (const auto* add = std::get_if<history_pane::AddCheckpointRequest>(&request.kind)) {
        // The working frame of a path stands for no step yet: syncing makes it one.
        if (add->cell->frame.recorded) {
            changed = name_checkpoint(add->cell->frame.step, add->name, cx);
        } else if (const auto made = sync_history(cx)) {
            changed = name_checkpoint(made->id, add->name, cx);
        }
    }
    if (const auto* from = std::get_if<history_pane::ContinueRequest>(&request.kind);
        from && from->cell->frame.recorded) {
        // Continuing moves the document view, which needs the window: busy while the pane's
        // event runs, so it waits for the end of this update.
        cx.app().defer([self = cx.weak_entity(), id = window_id_,
                        step = from->cell->frame.step](ui::App& app) {
            (void)app.update_window(id, [&](ui::Window& window, ui::App& wapp) {
                (void)self.update(wapp, [&](Shell& shell, ui::Context<Shell>& scx) {
                    shell.continue_from_checkpoint(step, std::nullopt, window, scx);
                });
            });
        });
    }
    if (changed) push_history(cx);
}

}  // namespace penloft::app::shell
