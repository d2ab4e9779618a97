// The pane's keys and what activating a row does, and the edits it asks of the document view.
#include <algorithm>

#include "penloft/app/outline/outline.h"
#include "ui/window/window.h"

namespace penloft::app::outline {

namespace {

using DocumentView = canvas::document::DocumentView;

// For these kinds `row.node` is where the caret goes; Alternative and Take rows carry a further id
// in their kind and get branches of their own.
bool is_block(const OutlineEntry& row) {
    return row.kind.is<EntryKind::Heading>() || row.kind.is<EntryKind::Paragraph>() ||
           row.kind.is<EntryKind::List>() || row.kind.is<EntryKind::Item>();
}

}  // namespace

// `index` counts the tree list's entries, not `rows_`, so the row is found through the entry's id.
// Null past the end of the list.
const OutlineEntry* Outline::row_at_tree_index(size_t index, ui::App& app) const {
    const ui::TreeState& tree = tree_.read(app);
    if (index >= tree.entries().size()) return nullptr;
    return row_by_id(tree.id(tree.entries()[index]));
}

const OutlineEntry* Outline::selected_row(ui::App& app) const {
    const auto index = tree_.read(app).selected_index();
    return index ? row_at_tree_index(*index, app) : nullptr;
}

void Outline::select_index(size_t index, ui::Context<Outline>& cx) {
    tree_.update(cx.app(), [&](ui::TreeState& tree, ui::Context<ui::TreeState>& tcx) {
        tree.select(index, tcx);
    });
    cx.notify();
}

void Outline::select_down(ui::Context<Outline>& cx) {
    if (naming_) return;
    const ui::TreeState& tree = tree_.read(cx.app());
    const size_t n = tree.entries().size();
    if (const auto at = tree.selected_index()) {
        // The test for 0 comes first because `n - 1` would wrap around. With 3 entries, index 2
        // stays where it is.
        if (n == 0 || *at >= n - 1) return;
        select_index(*at + 1, cx);
    } else if (n > 0) {
        select_index(0, cx);
    }
}

void Outline::select_up(ui::Context<Outline>& cx) {
    if (naming_) return;
    const ui::TreeState& tree = tree_.read(cx.app());
    if (const auto at = tree.selected_index()) {
        if (*at == 0) return;
        select_index(*at - 1, cx);
    } else if (!tree.entries().empty()) {
        // With nothing selected, Up starts at the first row just as Down does.
        select_index(0, cx);
    }
}

// Closes an open row that has children; on a closed or childless row it moves the selection to the
// parent instead, so pressing Left again climbs the tree.
void Outline::select_left(ui::Context<Outline>& cx) {
    if (naming_) return;
    const OutlineEntry* row = selected_row(cx.app());
    if (!row) return;
    if (row->children > 0 && is_open(*row)) {
        set_open(row->id.view(), false, cx);
        return;
    }
    const auto parent = row->parent.get();
    if (!parent || *parent >= rows_->size()) return;
    const SharedText& parent_id = (*rows_)[*parent].id;
    // The parent is known by its place in `rows_`, while selection needs a place in the tree list,
    // so the list is searched for the parent's id. A parent that is not listed leaves the
    // selection alone.
    const ui::TreeState& tree = tree_.read(cx.app());
    for (size_t index = 0; index < tree.entries().size(); ++index) {
        if (tree.id(tree.entries()[index]) == parent_id.view()) {
            select_index(index, cx);
            return;
        }
    }
}

// The first press opens a closed row, the next one steps to its first child.
void Outline::select_right(ui::Context<Outline>& cx) {
    if (naming_) return;
    const auto at = tree_.read(cx.app()).selected_index();
    const OutlineEntry* row = at ? row_at_tree_index(*at, cx.app()) : nullptr;
    if (!row || row->children == 0) return;
    if (!is_open(*row)) {
        set_open(row->id.view(), true, cx);
        return;
    }
    const OutlineEntry* next = row_at_tree_index(*at + 1, cx.app());
    // Only a deeper row is a child: from depth 1 it steps to a next row at depth 2, but stays put
    // if the next row is at depth 1.
    if (next && next->depth > row->depth) select_index(*at + 1, cx);
}

void Outline::activate_selected(ui::Window& window, ui::Context<Outline>& cx) {
    if (naming_) return;
    const OutlineEntry* row = selected_row(cx.app());
    if (!row) return;
    // A take is activated even if it has children; other rows only open or close.
    if (row->kind.is<EntryKind::Take>()) {
        activate_row(row->id.str(), window, cx);
    } else if (row->children > 0) {
        set_open(row->id.view(), !is_open(*row), cx);
    }
}

// False only while a name is being typed, which lets the caller pass the key on; true even when
// nothing is selected. Unlike `activate_row`, this does not move the keyboard to the document
// view.
bool Outline::activate_in_place(ui::Context<Outline>& cx) {
    if (naming_) return false;
    const OutlineEntry* row = selected_row(cx.app());
    if (!row) return true;
    // A copy, so the row stays valid whatever the updates below do to `rows_`.
    const OutlineEntry selected = *row;
    if (is_block(selected)) {
        if (past_) {
            emit_position_of(selected.node, cx);
        } else {
            view_.update(cx.app(), [&](DocumentView& view, ui::Context<DocumentView>& vcx) {
                view.move_caret_to_node(selected.node, vcx);
            });
        }
    } else if (const auto* alternative = selected.kind.get<EntryKind::Alternative>()) {
        if (past_) {
            emit_position_of(alternative->node, cx);
        } else {
            view_.update(cx.app(), [&](DocumentView& view, ui::Context<DocumentView>& vcx) {
                view.caret_to_node(alternative->node, vcx);
            });
        }
    } else if (const auto* take = selected.kind.get<EntryKind::Take>(); take && !take->in_use) {
        // Still true when refused: the key has been dealt with. A take already in use does not get
        // this far and is left alone.
        if (refused(cx)) return true;
        view_.update(cx.app(), [&](DocumentView& view, ui::Context<DocumentView>& vcx) {
            view.select_alternative(take->alternative, selected.node, vcx);
            view.flash_node(take->alternative, vcx);
        });
    }
    return true;
}

void Outline::collapse_all(ui::Context<Outline>& cx) {
    for (const OutlineEntry& row : *rows_) {
        // Headings without a parent keep their flag, so the top-level sections stay as they were.
        if (row.children == 0 || (!row.parent.get() && row.kind.is<EntryKind::Heading>())) continue;
        open_[row.id] = false;
    }
    // The selected row may go out of sight, so the id of the nearest shown row is worked out
    // first, while the tree still has its old entries, and selected after the rebuild.
    std::optional<SharedText> keep;
    if (const OutlineEntry* selected = selected_row(cx.app())) {
        keep = nearest_shown_row(rows_view(), *rows_view().position(selected->id.view()));
    }
    rebuild_tree(cx);
    if (keep) select_row(keep->view(), cx);
}

void Outline::expand_all(ui::Context<Outline>& cx) {
    for (const OutlineEntry& row : *rows_) {
        // Rows without children get no flag, so the map holds no needless entries for them.
        if (row.children > 0) open_[row.id] = true;
    }
    rebuild_tree(cx);
}

void Outline::activate_row(std::string_view id, ui::Window& window, ui::Context<Outline>& cx) {
    const OutlineEntry* found = row_by_id(id);
    if (!found) return;
    // Copied because the updates below may outlast the row the pointer refers to.
    const OutlineEntry row = *found;
    if (is_block(row)) {
        go_to_node(row.node, window, cx);
    } else if (const auto* alternative = row.kind.get<EntryKind::Alternative>()) {
        // While `past_` is set the document view is left alone and the position is emitted
        // instead; `go_to_node` does the same for blocks.
        if (past_) {
            emit_position_of(alternative->node, cx);
            return;
        }
        view_.update(cx.app(), [&](DocumentView& view, ui::Context<DocumentView>& vcx) {
            view.focus_node(alternative->node, window, vcx);
        });
    } else if (const auto* take = row.kind.get<EntryKind::Take>()) {
        if (refused(cx)) return;
        view_.update(cx.app(), [&](DocumentView& view, ui::Context<DocumentView>& vcx) {
            view.select_alternative(take->alternative, row.node, vcx);
            // The keyboard moves to the document only if the caret found a place; the flash
            // follows either way.
            if (view.caret_to_alt_end(take->alternative, vcx)) {
                view.focus_handle().focus(window.focus());
            }
            view.flash_node(take->alternative, vcx);
        });
    }
}

void Outline::go_to_node(const core::Ulid& node, ui::Window& window, ui::Context<Outline>& cx) {
    if (past_) {
        emit_position_of(node, cx);
        return;
    }
    view_.update(cx.app(), [&](DocumentView& view, ui::Context<DocumentView>& vcx) {
        if (view.move_caret_to_node(node, vcx)) view.focus_handle().focus(window.focus());
    });
}

void Outline::add_take(const core::Ulid& alternative, ui::Context<Outline>& cx) {
    if (refused(cx)) return;
    view_.update(cx.app(), [&](DocumentView& view, ui::Context<DocumentView>& vcx) {
        view.add_take(alternative, vcx);
    });
    // The key has to match the id of the alternative's row, "variant-" and the node's id, or the
    // flag would apply to no row and the new take could stay hidden.
    open_[SharedText("variant-", alternative.to_string())] = true;
    // The rows follow from the view's change; the open flag holds once they arrive.
    rebuild_tree(cx);
}

void Outline::apply_name(const NameTarget& target, std::optional<std::string> name,
                         ui::Context<Outline>& cx) {
    if (refused(cx)) return;
    view_.update(cx.app(), [&](DocumentView& view, ui::Context<DocumentView>& vcx) {
        // `target.take` chooses between labelling one take and naming the whole alternative. An
        // empty optional is handed on as it is; `note_press` sends one when the field holds
        // nothing but blanks.
        if (target.take) {
            view.label_take(target.alternative, target.take_node, std::move(name), vcx);
        } else {
            view.name_alternative(target.alternative, std::move(name), vcx);
        }
    });
}

}  // namespace penloft::app::outline
