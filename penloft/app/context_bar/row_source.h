// Where the Context Bar's row comes from: what the document view's caret stands in (an open
// stack of takes, a comparison, a choice point, a selection) and how wide the reading pane is.
// Read each frame; no state. Main thread.
#pragma once

#include <optional>

#include "penloft/app/context_bar/items.h"

namespace penloft::canvas::document {
class DocumentView;
}
namespace ui {
class App;
class Window;
}  // namespace ui

namespace penloft::app::context_bar {

// What the caret offers; none when it stands in nothing the bar serves, or when the choice point
// or its take in use cannot be found.
std::optional<RowState> row_state(const canvas::document::DocumentView& view);

// The row for the caret, folded to fit a reading pane `pane_width` wide less its 32 px margin;
// before the pane was measured every row fits.
std::optional<Row> build_row(const canvas::document::DocumentView& view,
                             std::optional<float> pane_width, const TextWidth& width);

// Widths of texts as the bar draws them: the interface font at 0.875 rem.
TextWidth text_width(ui::Window& window, ui::App& app);

}  // namespace penloft::app::context_bar
