// The outline pane steps of the scripted run: showing and hiding the pane with its chord,
// walking its rows with the keyboard, and opening and shutting every row through the pane's two
// actions. None changes the text. Main thread only; each is one task that the main script awaits.
#pragma once

#include <optional>
#include <string_view>

#include "penloft/app/tour/run.h"
#include "ui/core/entity.h"
#include "ui/core/task.h"

namespace penloft::app::outline {
class Outline;
}

namespace penloft::app::tour::the_outline_pane {

// Presses "ctrl-cmd-s" twice, each time printing "drive: toggle outline showing|away".
ui::Task<void> toggle(Run run);

// Moves the keyboard into the pane, opens and shuts the first row with rows under it (a take's
// row aside) with "enter", activates three rows that have a place in the text with "space",
// leaves with "escape" and puts the caret back: "drive: enter  press …" twice, the outline
// labelled "enter", "drive: space  the selection is on …" three times and "drive: space  esc
// left the keyboard in …". "drive: enter  the pane draws no row with rows under it" alone when
// no row fits.
ui::Task<void> run(Run run);

// Expands every row, then collapses them, printing the rows shown before and after each, then
// the outline labelled "folds".
ui::Task<void> rows(Run run);

// Whether the row is open, as the pane folds it; none when the pane holds no such row.
std::optional<bool> row_open(const ui::Entity<app::outline::Outline>& pane, std::string_view row_id,
                             ui::App& app);

}  // namespace penloft::app::tour::the_outline_pane
