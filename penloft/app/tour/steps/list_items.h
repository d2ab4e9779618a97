// The scripted run's list items step: on a list three levels deep it prints where every block's
// marker, text and second row were drawn, folds and unfolds the list in the outline, then turns
// the closing paragraph into list items and back with the list keys and the Format menu's
// command, types "- " before the words of the opening paragraph, and prints after each change
// what the caret's block has become and where its marker, glyphs and caret were drawn. Main
// thread only; one task of the run.
#pragma once

#include <optional>
#include <string>

#include "penloft/app/tour/run.h"
#include "penloft/core/model/marker_kind.h"
#include "ui/core/task.h"

namespace penloft::canvas::document {
class DocumentView;
}

namespace penloft::app::tour::list_items {

// "a bulleted item at depth 1", "a numbered item at depth 2" or "a paragraph".
std::string list_state(const std::optional<core::MarkerKind>& kind);

// The caret's block as drawn: "<marker> at x <l>..<r> · glyphs at x <l>..<r> · caret at x <c>",
// with "no marker", "glyphs not painted" and "no caret" for what was not drawn; "the caret is in
// no block" when no laid-out block holds it. x from the layout's left edge.
std::string caret_marker(const penloft::canvas::document::DocumentView& view);

ui::Task<void> run(Run the_run);

}  // namespace penloft::app::tour::list_items
