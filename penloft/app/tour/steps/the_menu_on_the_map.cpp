/*
 * Works the history map's menu through two of its entries and prints what each leaves behind. The
 * map is fitted first and then copied, and past_named_checkpoint picks one frame from that copy.
 * The cell and the window point worked out from it serve the rest of the walk, for the press that
 * opens the menu, the list of its entries and the second press before continuing. The entries
 * themselves are not clicked: dispatch sends their actions to the window. The pane is read again
 * after each settle, once is_alive has been checked.
 */
#include "penloft/app/tour/steps/the_menu_on_the_map.h"

#include <variant>

#include "penloft/app/actions/actions.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/tour/input.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "penloft/app/tour/shell.h"
#include "penloft/app/tour/steps/the_history_view.h"
#include "penloft/canvas/document/document_view.h"
#include "ui/core/app.h"
#include "ui/window/window.h"

namespace penloft::app::tour::the_menu_on_the_map {
namespace {

using history_pane::BandCommand;
using history_pane::HistoryPane;

ui::Task<void> settle(const Run& r) {
    return pacing::settle(r.pace, r.window, r.app);
}

// Does not test that the app still lives, so run checks is_alive before each use. Fetch the pane
// again after an await rather than keeping the reference.
const HistoryPane& pane_of(const Run& r) {
    return r.shell.read(r.app.app()).history_pane().read(r.app.app());
}

// As the menu's entry does: the keyboard back to the pane the menu acts for, then the action.
void dispatch(const Run& r, const ui::Action& action) {
    if (!r.app.is_alive()) return;
    (void)r.app.update_window(r.window, [&](ui::Window& window, ui::App& app) {
        r.shell.read(app).history_pane().read(app).focus_handle().focus(window.focus());
        (void)window.dispatch_action(action);
    });
}

// The labels the menu offers at the cell, separators left out, as a list.
std::string offers(const HistoryPane& pane, shared::history_map::Cell at) {
    // The cell was chosen on an earlier copy of the map but is looked up in the pane's present
    // snapshot, so its track and frame numbers must still fit. With no step to stand on, the
    // version is an empty frontier. A cell with no info gives "[]".
    const auto& history = pane.history();
    const vorn::Frontiers version =
        history && history->current_step ? history->current_step->version : vorn::Frontiers{};
    const auto cell = history_pane::cell_info(*pane.map_snapshot().shared_tracks, at, version);
    std::string out = "[";
    if (cell) {
        for (const auto entry : HistoryPane::menu_entries(*cell)) {
            if (entry == history_pane::HistoryMenuEntry::Separator) continue;
            // Only the opening bracket is there before the first label, so two labels get one
            // comma between them and a single label gets none.
            if (out.size() > 1) out += ", ";
            out += report::quoted(history_pane::menu_label(entry));
        }
    }
    return out + "]";
}

// Tells which kind of thing the open naming field will name, or "None" when no field is open. Two
// targets are tested for; whatever else the variant holds is reported as a path.
std::string field_target(const HistoryPane& pane) {
    const auto& naming = pane.naming();
    if (!naming) return "None";
    const std::string_view word =
        std::holds_alternative<history_pane::NameCheckpointTarget>(naming->target)
            ? "checkpoint"
        : std::holds_alternative<history_pane::AddCheckpointTarget>(naming->target)
            ? "new checkpoint"
            : "path";
    return "Some(" + report::quoted(word) + ")";
}

}  // namespace

std::optional<shared::history_map::Cell> past_named_checkpoint(
    const history_pane::DrawnGraph& graph) {
    const auto& tracks = *graph.shared_tracks;
    for (uint32_t t = 0; t < tracks.size(); ++t) {
        for (uint32_t f = 0; f < tracks[t].frames.size(); ++f) {
            const auto& frame = tracks[t].frames[f];
            // Frame positions count from the graph's own left edge. In a graph 800 wide, frames at
            // 0 and at 800 are passed over, so the press lands inside the map.
            if (frame.checkpoint && frame.checkpoint->name && !frame.current && frame.x > 0 &&
                frame.x < graph.bounds.size.width)
                return shared::history_map::Cell{t, f};
        }
    }
    return std::nullopt;
}

ui::Task<void> run(Run r) {
    input::press(r.window, r.app, "secondary-3");
    co_await settle(r);
    the_history_view::emit(r, BandCommand::Now);
    co_await settle(r);
    the_history_view::emit(r, BandCommand::Fit);
    co_await settle(r);
    if (!r.app.is_alive()) co_return;

    // Taken only after the fit has settled, since the fit decides where frames stand. The search
    // dereferences the tracks without a test, so it is skipped when nothing has been drawn.
    const history_pane::DrawnGraph graph = pane_of(r).map_snapshot();
    const auto cell = graph.drawn ? past_named_checkpoint(graph) : std::nullopt;
    if (!cell) {
        report::print("drive: menu   no past checkpoint was drawn to right-click");
        co_return;
    }
    // The press wants window coordinates, so the graph's origin is added: a frame at x 120 in a
    // graph that starts at 40 is pressed at 160. The height is the track's, shared by its frames.
    const ui::Point at{(*graph.shared_tracks)[cell->track].frames[cell->frame].x +
                           graph.bounds.origin.x,
                       (*graph.shared_tracks)[cell->track].y + graph.bounds.origin.y};
    input::right_press(r.window, r.app, at.x, at.y);
    co_await settle(r);
    if (!r.app.is_alive()) co_return;
    report::print(fmt::format("drive: rclick menu open {} · offers {}",
                              pane_of(r).menu_target().has_value(), offers(pane_of(r), *cell)));
    co_await pacing::shot("the menu on the map, over a past checkpoint", r.shots, r.app);

    dispatch(r, app::NameThisCheckpoint{});
    co_await settle(r);
    if (!r.app.is_alive()) co_return;
    report::print("drive: name   the field is open for the " + field_target(pane_of(r)));
    input::type_text(r.window, r.app, "the opening, kept");
    if (!r.app.is_alive()) co_return;
    const auto& naming = pane_of(r).naming();
    report::print("drive: name   the field holds " +
                  report::quoted_option(naming ? std::optional(naming->input.read(r.app.app()).text())
                                               : std::nullopt));
    (void)r.app.update_window(r.window, [&](ui::Window&, ui::App& app) {
        // Naming ends by a direct call on the pane, not by a key, so the key that would confirm
        // the field is not exercised here.
        r.shell.read(app).history_pane().update(
            app, [](HistoryPane& pane, ui::Context<HistoryPane>& cx) { pane.finish_naming(cx); });
    });
    co_await settle(r);
    report::print("drive: name   checkpoints now " + the_history_view::checkpoint_names(r));

    // The same point is pressed again without reading the map anew, which relies on the frame not
    // having moved while it was named. No cell is passed with the action below, so this press is
    // where the step says which checkpoint it means.
    input::right_press(r.window, r.app, at.x, at.y);
    co_await settle(r);
    dispatch(r, app::ContinueFromHere{});
    co_await settle(r);
    if (!r.app.is_alive()) co_return;
    const auto& shell = r.shell.read(r.app.app());
    report::print(fmt::format(
        "drive: cont   history {} · canvas {} · bar {} · caret at {} · checkpoints {}",
        shell.history_shown() ? "open" : "closed", shell.reading() ? "read only" : "live",
        report::quoted(shell.notice().value_or("")),
        shell.document_view().read(r.app.app()).document_offset(),
        shell.history().checkpoint_steps().size()));
    (void)tour::shell::keyboard_owner("cont", r.window, r.app);
}

}  // namespace penloft::app::tour::the_menu_on_the_map
