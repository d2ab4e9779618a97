// The document view's context menu: its items from the view's state at the opening (the
// spelling group, the edit group, the take group and the closing group), and the kit's popup
// menu built from them, with each entry's key shown beside it. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "penloft/canvas/column.h"
#include "penloft/canvas/document/document_view.h"
#include "ui/kit/popup_menu.h"

namespace penloft::canvas::document {

// What the items depend on.
struct ContextMenuFacts {
    // A selection that is not empty.
    bool selection = false;
    bool alternative_at_caret = false;
    // The session finds a passage in the selection, so a take can be made of it.
    bool passage = false;
    // The misspelled word at the caret, in the caret's column, and the checker's guesses.
    std::optional<Misspelling> misspelling;
    Column column;
    std::vector<std::string> guesses;
};

std::vector<ContextMenuItem> context_menu_items(const ContextMenuFacts& facts);

// `menu` with the items, its entries dispatching to the view focused by `focus`.
ui::PopupMenu fill_context_menu(ui::PopupMenu menu, const std::vector<ContextMenuItem>& items,
                                const ui::FocusHandle& focus);

}  // namespace penloft::canvas::document
