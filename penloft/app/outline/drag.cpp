// Pressing, hovering and dragging rows: the drag state, the place the pointer chooses, and the
// drop that moves a block run through the document view in one history step.
#include <algorithm>
#include <cstdio>

#include "penloft/app/outline/outline.h"
#include "penloft/core/model/blocks.h"
#include "ui/window/window.h"

namespace penloft::app::outline {

namespace {

using DocumentView = canvas::document::DocumentView;

void report_refusal(const core::MoveError& error) {
    // A refusal over a shared take is dropped without a message; other refusals go to stderr.
    if (error.get<core::MoveError::SharesTake>()) return;
    std::fprintf(stderr, "outline: the move was refused: %s\n", error.message().c_str());
}

}  // namespace

// A press first settles a name still being typed and only then looks up the row, since finishing
// the name may change the rows. It also gives the pane the keyboard, even if `id` names no row.
void Outline::note_press(std::string_view id, ui::Window& window, ui::Context<Outline>& cx) {
    if (naming_) {
        // The field loses the keyboard to the pane, which applies what it holds.
        std::string name = naming_->field.read(cx.app()).text();
        // Trims spaces and tabs at both ends: "  draft " becomes "draft". A name of blanks becomes
        // empty, and for it `npos + 1` is 0, so the erase below has nothing to remove; it is then
        // passed on as no name.
        const auto first = name.find_first_not_of(" \t");
        name = first == std::string::npos ? std::string() : name.substr(first);
        name.erase(name.find_last_not_of(" \t") + 1);
        finish_naming(name.empty() ? std::nullopt : std::optional(std::move(name)), cx);
    }
    const OutlineEntry* row = row_by_id(id);
    if (row) {
        const auto stored = open_.find(row->id);
        // Keeps the stored open flag as it was at the press, with none meaning that no flag was
        // stored. `begin_drag` prefers this value, because activating the row may change the flag
        // before the drag starts.
        pressed_ = {row->id, stored == open_.end() ? std::nullopt : std::optional(stored->second)};
    }
    focus_.focus(window.focus());
    cx.notify();
}

void Outline::set_hovered(std::string_view id, bool hovered, ui::Context<Outline>& cx) {
    if (hovered) {
        if (hovered_ && *hovered_ == id) return;
        hovered_ = SharedText(id);
    } else {
        // A leave that arrives after another row was entered is ignored; otherwise it would clear
        // the new row's hover.
        if (!hovered_ || *hovered_ != id) return;
        hovered_.reset();
    }
    cx.notify();
}

// Returns false and leaves `drag_` untouched if edits are refused, the row is unknown or not a
// block, or the document cannot move its run. Otherwise it records what is carried and where it
// may land.
bool Outline::begin_drag(std::string_view id, float grab_offset, ui::Context<Outline>& cx) {
    if (refused(cx)) return false;
    const auto at = rows_view().position(id);
    if (!at) return false;
    const OutlineEntry& row = (*rows_)[*at];
    const auto kind = block_kind(row);
    if (!kind) return false;
    const core::Document& document = view_.read(cx.app()).session().document();
    if (auto run = core::extent_in_sequence(document.root, row.node, *kind); !run) {
        report_refusal(run.error());
        return false;
    }
    DragState state;
    state.carried = carried_ids(rows_view(), *at);
    state.carried_row = row.id;
    state.grab_offset = grab_offset;
    if (pressed_ && pressed_->first == row.id) {
        state.open_before = pressed_->second;
    } else if (const auto stored = open_.find(row.id); stored != open_.end()) {
        state.open_before = stored->second;
    }
    state.places = drop_places(rows_view(), id);
    drag_ = std::move(state);
    rebuild_tree(cx);
    return true;
}

void Outline::drag_move(ui::Point pointer, float element_top, ui::App& app,
                        ui::Context<Outline>& cx) {
    if (!drag_) return;
    const ui::TreeState& tree = tree_.read(app);
    const ui::Bounds area = tree.list_area();
    const float scroll = tree.scroll_offset();
    const std::vector<SharedText> shown = shown_row_ids();
    // Turns the pointer into list coordinates. With the list's top at 100, a scroll offset of -66
    // and the pointer at y 150, the place is sought 116 below the first row's top. Taking
    // `grab_offset` off x makes sideways movement count from where the row was grabbed.
    const auto chosen = choose_place(drag_->places, shown, pointer.y - area.top() - scroll,
                                     pointer.x - area.left() - drag_->grab_offset);
    if (!chosen) {
        if (!drag_->target) return;
        drag_->target.reset();
        cx.notify();
        return;
    }
    // Back from list to element coordinates: gap 2 lies two row pitches below the first row's top,
    // shifted by the scroll.
    const float line_y = area.top() + scroll + kRowPitch * static_cast<float>(chosen->gap) -
                         element_top;
    // Without this test each small movement within one gap would ask for a redraw.
    if (drag_->target == chosen->place && drag_->drop_line_y == line_y) return;
    drag_->target = chosen->place;
    drag_->drop_line_y = line_y;
    cx.notify();
}

void Outline::drop(ui::Window& window, ui::Context<Outline>& cx) {
    // The drag is taken out of the pane first, so each return below leaves none behind, and
    // `finish` puts the open flag back.
    auto state = std::exchange(drag_, std::nullopt);
    if (!state) return;
    const auto finish = [&] { restore_open_flag(state->carried_row, state->open_before, cx); };
    if (!state->target || *state->target >= state->places.size()) return finish();
    const DropPlace place = state->places[*state->target];
    if (refused(cx)) return finish();
    const OutlineEntry* found = row_by_id(state->carried_row.view());
    const auto kind = found ? block_kind(*found) : std::nullopt;
    if (!kind) return finish();
    const core::Ulid node = found->node;
    // The document may have changed since the drag began, so the chosen place must still be among
    // those offered now.
    const auto again = drop_places(rows_view(), state->carried_row.view());
    if (std::ranges::find(again, place) == again.end()) return finish();
    // Starts as not moved, so an update that does not run ends like a move that changed nothing.
    std::expected<bool, core::MoveError> moved = false;
    const bool list_move = *kind == core::ExtentKind::Item || *kind == core::ExtentKind::List;
    view_.update(cx.app(), [&](DocumentView& view, ui::Context<DocumentView>& vcx) {
        moved = view.move_blocks(node, *kind, place.anchor,
                                 list_move ? place.level : std::nullopt, vcx);
    });
    if (!moved) {
        report_refusal(moved.error());
    } else if (*moved) {
        // The rows must be refreshed before the selection, which looks for the carried row at its
        // new place.
        refresh_rows(cx);
        restore_open_flag(state->carried_row, state->open_before, cx);
        select_row(state->carried_row.view(), cx);
        go_to_node(node, window, cx);
        return;
    }
    finish();
}

void Outline::end_drag_outside(ui::Context<Outline>& cx) {
    // After a completed drop `drag_` is already empty and this does nothing.
    auto state = std::exchange(drag_, std::nullopt);
    if (state) restore_open_flag(state->carried_row, state->open_before, cx);
}

void Outline::restore_open_flag(const SharedText& id, std::optional<bool> flag,
                                ui::Context<Outline>& cx) {
    if (flag) {
        open_[id] = *flag;
    } else {
        // No flag is not the same as false: erasing the entry gives the row back its default
        // state.
        open_.erase(id);
    }
    pressed_.reset();
    rebuild_tree(cx);
}

// Bounds are computed from the row's place among the shown rows, so a row scrolled out of the list
// still gets bounds beyond its edge; a row that is not shown gets none.
std::optional<ui::Bounds> Outline::row_place(std::string_view id, ui::App& app) const {
    const auto shown = shown_row_ids();
    const auto found = std::ranges::find(shown, SharedText(id));
    if (found == shown.end()) return std::nullopt;
    const ui::TreeState& tree = tree_.read(app);
    const ui::Bounds area = tree.list_area();
    const auto g = static_cast<float>(found - shown.begin());
    return ui::Bounds{{area.left(), area.top() + kRowPitch * g + tree.scroll_offset()},
                      {area.size.width, kRowPitch}};
}

std::optional<size_t> Outline::row_at(ui::Point point, ui::App& app) const {
    const ui::TreeState& tree = tree_.read(app);
    const ui::Bounds area = tree.list_area();
    if (!area.contains(point)) return std::nullopt;
    // The reverse of `row_place`: 2.7 pitches down falls in entry 2. Space below the last entry
    // gives none, and the result is a position in the rows, not in the tree list.
    const float down = (point.y - area.top() - tree.scroll_offset()) / kRowPitch;
    if (down < 0 || down >= static_cast<float>(tree.entries().size())) return std::nullopt;
    const ui::TreeEntry& entry = tree.entries()[static_cast<size_t>(down)];
    return rows_view().position(tree.id(entry));
}

}  // namespace penloft::app::outline
