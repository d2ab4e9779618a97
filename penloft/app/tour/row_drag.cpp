/*
 * Drags an outline row by sending mouse events to the run's window, and reads back what the pane
 * made of them. A drag is lift, carry and release in that order, and the caller supplies matching
 * points, since nothing here remembers where the pointer is. A frame is drawn after each event, so
 * the next one meets a pane that has already drawn the last one's effect. The reads of a drag look
 * its row ids up in the pane again, because a row can vanish while it is carried.
 */
#include "penloft/app/tour/row_drag.h"

#include "penloft/app/outline/outline.h"
#include "penloft/app/tour/input.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/shared/outline/entry.h"
#include "ui/core/app.h"

namespace penloft::app::tour::row_drag {
namespace {

using app::outline::EntryKind;
using app::outline::OutlineEntry;

constexpr float kLift = 8;
constexpr int kCarrySteps = 6;

bool passes(const OutlineEntry& row, RowFilter filter) {
    switch (filter) {
        case RowFilter::Lists:
            return row.kind.is<EntryKind::List>();
        case RowFilter::Items:
            return row.kind.is<EntryKind::Item>();
        case RowFilter::Any:
            break;
    }
    return true;
}

void send(const Run& run, const ui::InputEvent& event) {
    input::mouse_button(run.window, run.app, event);
    pacing::draw_now(run.window, run.app);
}

}  // namespace

std::optional<ui::Bounds> row_place_of(const ui::Entity<app::outline::Outline>& pane,
                                       std::string_view text, RowFilter filter, ui::App& app) {
    const app::outline::Outline& shown = pane.read(app);
    for (const OutlineEntry& row : *shown.rows()) {
        // The first match ends the search even if the tree does not show that row; later matches
        // are not tried. An empty text matches the first row that passes the filter.
        if (passes(row, filter) && shared::outline::display_text(row).view().starts_with(text))
            return shown.row_place(row.id.view(), app);
    }
    return std::nullopt;
}

void lift(const Run& run, ui::Point at) {
    // The pointer arrives and a frame is drawn before the press, so the row has seen it come.
    input::move_pointer(run.window, run.app, at.x, at.y);
    pacing::draw_now(run.window, run.app);
    send(run, ui::MouseDown{ui::MouseButton::left, at, {}, 1});
    // The y axis points down, so a press at y 200 is followed by a move to 192.
    send(run, ui::MouseMove{ui::Point{at.x, at.y - kLift}, {}, ui::MouseButton::left});
}

void carry(const Run& run, ui::Point from, ui::Point to) {
    // Counting starts at 1 because the pointer is taken to be at the starting point already. From
    // y 100 to 160 the moves go to 110, 120 and so on up to 160, where the last part is 1.
    for (int step = 1; step <= kCarrySteps; ++step) {
        const float part = static_cast<float>(step) / kCarrySteps;
        const ui::Point at{from.x + (to.x - from.x) * part, from.y + (to.y - from.y) * part};
        send(run, ui::MouseMove{at, {}, ui::MouseButton::left});
    }
}

void release(const Run& run, ui::Point at) {
    send(run, ui::MouseUp{ui::MouseButton::left, at, {}, 1});
}

std::optional<std::string> lifted(const app::outline::Outline& pane) {
    if (!pane.drag()) return std::nullopt;
    const OutlineEntry* row = pane.row_by_id(pane.drag()->carried_row.view());
    if (!row) return std::nullopt;
    return shared::outline::display_text(*row).str();
}

std::optional<DropLine> drop_line(const app::outline::Outline& pane) {
    const auto& drag = pane.drag();
    // The target is an index into the drag's places, and one out of range is treated like no
    // target.
    if (!drag || !drag->target || *drag->target >= drag->places.size()) return std::nullopt;
    const app::outline::DropPlace& place = drag->places[*drag->target];
    DropLine line{.kind = DropLine::Kind::End, .text = {}, .level = place.level};
    // A place without a row is the end, which the line was set to above. A row that the pane no
    // longer holds still gives its id, so the report can tell which one was lost.
    if (place.row) {
        const OutlineEntry* row = pane.row_by_id(place.row->view());
        line.kind = row ? DropLine::Kind::Above : DropLine::Kind::Lost;
        line.text = row ? shared::outline::display_text(*row).str() : place.row->str();
    }
    return line;
}

}  // namespace penloft::app::tour::row_drag
