/*
 * Drags one heading row above another and prints the outline and the heading order before the
 * drag, after the drop and after the undo. `run` finds both rows by their text, drives the pointer
 * through lift, carry and release, and reads the pane while the row is still held, because that is
 * when the lifted row and the drop line exist. After each change it settles and checks that the
 * app is alive before reading again.
 */
#include "penloft/app/tour/steps/drag_a_section.h"

#include "penloft/app/outline/outline.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/tour/files.h"
#include "penloft/app/tour/input.h"
#include "penloft/app/tour/outline.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "penloft/app/tour/row_drag.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/shared/fixture/samples.h"
#include "ui/core/app.h"

namespace penloft::app::tour::drag_a_section {
namespace {

using row_drag::DropLine;

std::string line_text(const std::optional<DropLine>& line) {
    if (!line) return "no slot";
    switch (line->kind) {
        case DropLine::Kind::Above:
            return "above " + line->text;
        case DropLine::Kind::Lost:
            return "a row the pane has lost: " + line->text;
        // Leaves the switch for the shared return below, which also ends the function for the
        // compiler's sake.
        case DropLine::Kind::End:
            break;
    }
    return "the end of the penloft";
}

ui::Point centre(const ui::Bounds& place) {
    return {place.origin.x + place.size.width * 0.5f, place.origin.y + place.size.height * 0.5f};
}

}  // namespace

std::string headings(const Run& run) {
    ui::App& app = run.app.app();
    const auto& shown = *run.shell.read(app).document_view().read(app).shown();
    std::string joined;
    // Only blocks that start a section count, and `end` is exclusive: a block from 4 to 9 yields
    // five bytes. Blocks without the flag add neither text nor separator.
    for (const auto& block : shown.blocks) {
        if (!block.section_start) continue;
        if (!joined.empty()) joined += ", ";
        joined += shown.text.substr(block.start, block.end - block.start);
    }
    return joined;
}

ui::Task<void> run(Run run) {
    const auto opened =
        co_await files::open_fixture(shared::fixture::three_sections(), "drag", run);
    if (!opened) co_return;
    const files::RemovedAtEnd fixture(opened->path);
    if (!run.app.is_alive()) co_return;
    const auto pane = tour::shell::outline_pane(run.shell, run.app.app());
    tour::shell::print_outline(run.shell, "move", run.app.app());
    report::line("move", "the penloft reads {}", headings(run));

    const auto three =
        row_drag::row_place_of(pane, "Three", row_drag::RowFilter::Any, run.app.app());
    if (!three) {
        report::line("move", "the pane draws no row for chapter Three");
        co_return;
    }
    const ui::Point press = centre(*three);
    report::line("move", "press on chapter Three at {:.0f},{:.0f}", press.x, press.y);
    row_drag::lift(run, press);
    if (!run.app.is_alive()) co_return;
    // Looked up only after the lift, so the position is the one the row has during the drag. From
    // here on an early exit must release the pointer first.
    const auto one = row_drag::row_place_of(pane, "One", row_drag::RowFilter::Any, run.app.app());
    if (!one) {
        report::line("move", "the pane draws no row for chapter One");
        row_drag::release(run, press);
        co_return;
    }
    // A quarter of the way down keeps the pointer in the row's upper half, to put the drop line
    // above it: a row 24 high at y 40 gives 46.
    const ui::Point target{one->origin.x + one->size.width * 0.5f,
                           one->origin.y + one->size.height * 0.25f};
    row_drag::carry(run, press, target);
    if (!run.app.is_alive()) co_return;
    // This reference is used up before the next await, so it never outlives a change to the pane.
    const auto& carrying = pane.read(run.app.app());
    report::line("move", "lifted {} · the line is {}",
                 report::quoted_option(row_drag::lifted(carrying)),
                 line_text(row_drag::drop_line(carrying)));
    co_await pacing::shot(
        "a chapter lifted: the row raised under the pointer and the drop line at the head of the "
        "penloft",
        run.shots, run.app);

    row_drag::release(run, target);
    co_await pacing::settle(run.pace, run.window, run.app);
    if (!run.app.is_alive()) co_return;
    tour::shell::print_outline(run.shell, "drop", run.app.app());
    report::line("drop", "the penloft reads {}", headings(run));

    input::press(run.window, run.app, "secondary-z");
    co_await pacing::settle(run.pace, run.window, run.app);
    if (!run.app.is_alive()) co_return;
    tour::shell::print_outline(run.shell, "undo", run.app.app());
    report::line("undo", "the penloft reads {}", headings(run));
}

}  // namespace penloft::app::tour::drag_a_section
