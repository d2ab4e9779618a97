// The history pane in its window: plugged into the body, fed the window's history, and the
// window's answers to its band commands and naming requests.
#include <optional>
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

namespace {

// A request of the pane as the window's checkpoint command; none for a frame that stands for
// no step yet, which cannot be continued from.
std::optional<HistoryPaneCommand> command_for(const history_pane::HistoryRequest& request) {
    using Command = HistoryPaneCommand;
    if (const auto* named = std::get_if<history_pane::NameCheckpointRequest>(&request.kind)) {
        return Command{Command::NameCheckpoint{named->step, named->name}};
    }
    if (const auto* path = std::get_if<history_pane::NamePathRequest>(&request.kind)) {
        return Command{Command::NamePath{path->path, path->name}};
    }
    if (const auto* add = std::get_if<history_pane::AddCheckpointRequest>(&request.kind)) {
        // The working frame of a path is the present.
        const auto& frame = add->cell->frame;
        return Command{Command::AddCheckpoint{
            frame.recorded ? std::optional(frame.step) : std::nullopt, add->name}};
    }
    const auto& from = std::get<history_pane::ContinueRequest>(request.kind);
    if (!from.cell->frame.recorded) return std::nullopt;
    return Command{Command::Continue{from.cell->frame.step, std::nullopt}};
}

}  // namespace

void Shell::carry_out(const history_pane::HistoryRequest& request, ui::Context<Shell>& cx) {
    auto command = command_for(request);
    if (!command) return;
    // Continuing moves the document view, which needs the window: busy while the pane's event
    // runs, so every command waits for the end of this update.
    cx.app().defer([self = cx.weak_entity(), id = window_id_,
                    command = std::move(*command)](ui::App& app) {
        (void)app.update_window(id, [&](ui::Window& window, ui::App& wapp) {
            (void)self.update(wapp, [&](Shell& shell, ui::Context<Shell>& scx) {
                shell.run_checkpoint_command(command, window, scx);
                shell.push_history(scx);
            });
        });
    });
}

}  // namespace penloft::app::shell
