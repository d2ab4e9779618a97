// Dragging an outline row with the pointer, as a writer would: a press on the row that lifts it
// 8 px straight up, a carry to the target in six equal steps and a release, each input followed
// by one frame drawn at once; and the reads of the pane that the drag steps report: where a row
// lies and where the drop line stands. Main thread only, between the run's awaits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "penloft/app/tour/run.h"
#include "ui/core/entity.h"
#include "ui/core/geometry.h"

namespace penloft::app::outline {
class Outline;
}

namespace penloft::app::tour::row_drag {

enum class RowFilter : uint8_t { Any, Lists, Items };

// The place of the first row, in the pane's order, that passes the filter and whose label
// begins with `text`; none when there is none or the tree does not show it.
std::optional<ui::Bounds> row_place_of(const ui::Entity<app::outline::Outline>& pane,
                                       std::string_view text, RowFilter filter, ui::App& app);

// Moves the pointer to `at`, presses the left button there and moves 8 px up with it held.
void lift(const Run& run, ui::Point at);
// Moves with the left button held from `from` to `to` in six equal steps.
void carry(const Run& run, ui::Point from, ui::Point to);
// Lets the left button go at `at`.
void release(const Run& run, ui::Point at);

// The label of the row the pane carries; none when it carries nothing or has lost the row.
std::optional<std::string> lifted(const app::outline::Outline& pane);

// Where the pane's drop line stands while a row is carried: above a row (`text` is its label),
// above a row the pane no longer holds (`text` is its id), or at the end of the penloft.
struct DropLine {
    enum class Kind : uint8_t { Above, Lost, End };
    Kind kind = Kind::End;
    std::string text;
    // The list level a drop there gives.
    std::optional<uint8_t> level;
};
// None when no drop place is chosen.
std::optional<DropLine> drop_line(const app::outline::Outline& pane);

}  // namespace penloft::app::tour::row_drag
