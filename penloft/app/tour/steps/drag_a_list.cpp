/*
 * Performs three pointer drags on the outline pane and prints, for each, the drop line as it stood
 * before the button was released. `run` opens the fixture and walks the table in order, while
 * `drag_and_drop` finds the rows, lifts, carries, reads the line and lets go. The drops are not
 * undone in between, so each drag works on the outline the previous one left. Because the app can
 * end during any input or wait, `is_alive` is checked before it is used again.
 */
#include "penloft/app/tour/steps/drag_a_list.h"

#include <array>
#include <string>

#include "penloft/app/outline/outline.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/tour/files.h"
#include "penloft/app/tour/input.h"
#include "penloft/app/tour/outline.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "penloft/app/tour/row_drag.h"
#include "penloft/shared/fixture/samples.h"
#include "ui/core/app.h"

namespace penloft::app::tour::drag_a_list {
namespace {

using row_drag::DropLine;
using row_drag::RowFilter;

// The first word of the fixture's closing paragraph: the neighbour's first name.
constexpr std::string_view kNeighbour = "Marta";

struct Drag {
    std::string_view name;
    RowFilter source_filter;
    std::string_view source;
    std::string_view target;
    // How far down the target row the carry ends, and how far right of the press.
    float fraction;
    float extra_x;
};

// The fraction picks the half of the target row the pointer ends in: on a row 20 high at y 100,
// 0.75 gives 115 and 0.25 gives 105. Only the item is also carried sideways.
constexpr std::array<Drag, 3> kDrags{{
    {"the list", RowFilter::Lists, "Brush first", kNeighbour, 0.75f, 0},
    {"an item", RowFilter::Items, "Then the dead wood", "Then the crossing", 0.75f, 48},
    {"a sub-list", RowFilter::Lists, "the cankered limbs", kNeighbour, 0.25f, 0},
}};

std::string where(const std::optional<DropLine>& line) {
    if (!line) return "the line is at no slot";
    std::string at = line->kind == DropLine::Kind::Above ? "above " + line->text
                     : line->kind == DropLine::Kind::Lost
                         ? "above a row the pane has lost: " + line->text
                         : std::string("at the end of the penloft");
    if (!line->level) return "the line was " + at;
    return fmt::format("the line was {}, at level {}", at, static_cast<int>(*line->level));
}

// One drag with its drop; answers what the pane showed just before the drop.
std::string drag_and_drop(const Run& run, const ui::Entity<app::outline::Outline>& pane,
                          const Drag& drag) {
    ui::App& app = run.app.app();
    const auto source = row_drag::row_place_of(pane, drag.source, drag.source_filter, app);
    if (!source) return "the pane draws no row for " + std::string(drag.source);
    const ui::Point press{source->origin.x + source->size.width * 0.5f,
                          source->origin.y + source->size.height * 0.5f};
    row_drag::lift(run, press);
    if (!run.app.is_alive()) return {};
    // The target is measured after the lift, so its place is the one it has while the source row
    // is raised.
    const auto target = row_drag::row_place_of(pane, drag.target, RowFilter::Any, app);
    if (!target) {
        // The button is already down here, so it is released where it was pressed instead of
        // leaving a drag under way for the next one.
        row_drag::release(run, press);
        return "the pane draws no row for " + std::string(drag.target);
    }
    const ui::Point to{press.x + drag.extra_x,
                       target->origin.y + target->size.height * drag.fraction};
    row_drag::carry(run, press, to);
    if (!run.app.is_alive()) return {};
    // Must come before the release, which ends the drag whose line is being described.
    std::string message = where(row_drag::drop_line(pane.read(app)));
    row_drag::release(run, to);
    return message;
}

}  // namespace

ui::Task<void> run(Run run) {
    const auto opened = co_await files::open_fixture(shared::fixture::nested_list(), "lists", run);
    if (!opened) co_return;
    // Its scope is the whole coroutine, so the early exits below are covered as well as the normal
    // end.
    const files::RemovedAtEnd fixture(opened->path);
    if (!run.app.is_alive()) co_return;
    const auto pane = tour::shell::outline_pane(run.shell, run.app.app());
    tour::shell::print_outline(run.shell, "lists", run.app.app());
    for (const Drag& drag : kDrags) {
        const std::string message = drag_and_drop(run, pane, drag);
        if (!run.app.is_alive()) co_return;
        report::line("lists", "{} {}: {}", drag.name, drag.source, message);
        co_await pacing::shot(fmt::format("{} dragged: the drop line at its level", drag.name),
                              run.shots, run.app);
        co_await pacing::settle(run.pace, run.window, run.app);
        if (!run.app.is_alive()) co_return;
        tour::shell::print_outline(run.shell, "drop", run.app.app());
    }
    // Pressed once after three drops, so the outline printed next should still show the first two.
    input::press(run.window, run.app, "secondary-z");
    co_await pacing::settle(run.pace, run.window, run.app);
    if (!run.app.is_alive()) co_return;
    tour::shell::print_outline(run.shell, "undo", run.app.app());
}

}  // namespace penloft::app::tour::drag_a_list
