// Carrying out a row's context-menu entry, and the name field of a take or choice point.
#include <algorithm>

#include "penloft/app/outline/outline.h"
#include "penloft/shared/outline/text_ranges.h"
#include "ui/window/window.h"

namespace penloft::app::outline {

namespace {

using DocumentView = canvas::document::DocumentView;

// Passes repeat until one removes nothing, because the ends may mix kinds of space. For a no-break
// space, a blank and "a", the first pass gets past the blank's turn before it removes the no-break
// space, and the second removes the blank. Spaces inside the text stay, and a text of spaces alone
// comes out empty.
std::string trimmed(std::string_view text) {
    // ASCII and the common Unicode spaces (no-break, ideographic) at either end.
    static constexpr std::string_view kSpaces[] = {" ", "\t", "\n", "\r", "\v", "\f",
                                                   "\u00A0", "\u2007", "\u202F", "\u3000"};
    for (bool cut = true; cut;) {
        cut = false;
        for (std::string_view space : kSpaces) {
            if (text.starts_with(space)) {
                text.remove_prefix(space.size());
                cut = true;
            }
            if (text.ends_with(space)) {
                text.remove_suffix(space.size());
                cut = true;
            }
        }
    }
    return std::string(text);
}

}  // namespace

// Works in two stages. The first switch finishes the entries that need no text range and returns;
// the four that act on a range break out of it and share the refusal check and the projection
// below.
void Outline::run_menu_entry(const MenuEntry& entry, ui::Window& window,
                             ui::Context<Outline>& cx) {
    using Kind = MenuEntry::Kind;
    const NameTarget& target = entry.target;
    // Selects the range and runs `edit` on it in the document view.
    auto on_range = [&](const shared::outline::TextRange& range, auto edit) {
        // A node with no range, or an empty one, leaves the caret, the selection and the document
        // as they were.
        if (!range || range->start >= range->end) return;
        view_.update(cx.app(), [&](DocumentView& view, ui::Context<DocumentView>& vcx) {
            view.move_caret_to(range->start, true, false, false, vcx);
            view.move_caret_to(range->end, true, true, false, vcx);
            edit(view, vcx);
        });
    };
    switch (entry.kind) {
        case Kind::Select: {
            if (refused(cx)) return;
            view_.update(cx.app(), [&](DocumentView& view, ui::Context<DocumentView>& vcx) {
                view.select_alternative(target.alternative, target.take_node, vcx);
                // The document view takes the focus only when the caret could be placed; the flash
                // comes either way.
                if (view.caret_to_alt_end(target.alternative, vcx)) {
                    view.focus_handle().focus(window.focus());
                }
                view.flash_node(target.alternative, vcx);
            });
            return;
        }
        case Kind::AddTake: add_take(target.alternative, cx); return;
        case Kind::Name: start_naming(target, window, cx); return;
        case Kind::RemoveName:
            apply_name(target, std::nullopt, cx);
            cx.notify();
            return;
        case Kind::DeleteTake: {
            if (refused(cx)) return;
            view_.update(cx.app(), [&](DocumentView& view, ui::Context<DocumentView>& vcx) {
                view.delete_take(target.alternative, target.take_node, vcx);
            });
            return;
        }
        case Kind::MoveCursor: go_to_node(entry.node(), window, cx); return;
        case Kind::Fork:
        case Kind::DeleteSection:
        case Kind::DeleteParagraph:
        case Kind::DeleteList: break;
    }
    // Once this check is passed the pane is at the present, so the projection below is the
    // session's own and its offsets fit the document view that is edited.
    if (refused(cx)) return;
    const auto projection = shown_projection(cx.app());
    // The rows serve only to work out the range, which happens before on_range is entered. The
    // edit itself may come back through on_view_change and replace rows_, so nothing should read
    // this reference after it.
    const Rows& rows = *rows_;
    const core::Ulid node = entry.node();
    switch (entry.kind) {
        case Kind::Fork:
            on_range(shared::outline::text_range_of_node(rows, lookups_.by_node, *projection, node),
                     [&](DocumentView& view, ui::Context<DocumentView>& vcx) {
                         view.focus_handle().focus(window.focus());
                         view.fork(window, vcx);
                     });
            return;
        case Kind::DeleteSection:
            on_range(shared::outline::range_with_children_of_node(rows, lookups_.by_node,
                                                                  *projection, node),
                     [](DocumentView& view, ui::Context<DocumentView>& vcx) {
                         view.delete_forward(vcx);
                     });
            return;
        case Kind::DeleteParagraph:
            on_range(shared::outline::block_range_of_node(rows, lookups_.by_node, *projection, node),
                     [](DocumentView& view, ui::Context<DocumentView>& vcx) {
                         view.delete_forward(vcx);
                     });
            return;
        case Kind::DeleteList:
            // The list is looked up by row id, "list-" and the node's text, where the other three
            // entries go through the by_node lookup.
            on_range(shared::outline::range_with_children(rows, lookups_.by_id, *projection,
                                                          "list-" + node.to_string()),
                     [](DocumentView& view, ui::Context<DocumentView>& vcx) {
                         view.delete_forward(vcx);
                     });
            return;
        default: return;
    }
}

// Replaces any field already open. The new field is subscribed to and focused before naming_ takes
// it over, and the document stays unchanged until finish_naming.
void Outline::start_naming(const NameTarget& target, ui::Window& window,
                           ui::Context<Outline>& cx) {
    if (refused(cx)) return;
    // These prefixes must match the ids the rows carry: "alternative-" goes with a take's own
    // node, "variant-" with the choice point.
    const SharedText row_id = target.take
                                  ? SharedText("alternative-", target.take_node.to_string())
                                  : SharedText("variant-", target.alternative.to_string());
    const OutlineEntry* row = row_by_id(row_id.view());
    const std::string initial = row && row->named ? first_text(*row).str() : std::string();
    // Opens the rows above this one, as a field in a closed branch would not be seen.
    reveal_row(row_id.view(), cx);
    naming_.reset();
    auto field = cx.app().new_entity<ui::InputState>([&](ui::Context<ui::InputState>& icx) {
        ui::InputState state;
        state.set_placeholder(target.take ? "name take" : "name takes");
        state.set_text(initial, icx);
        return state;
    });
    auto subscription = cx.template subscribe<ui::InputEntered>(
        field, [](Outline& self, const ui::Entity<ui::InputState>& from, const ui::InputEntered&,
                  ui::Context<Outline>& c) {
            // Enter counts only when it comes from the field now open, not from one that was
            // closed or replaced.
            if (!self.naming_ || !(self.naming_->field == from)) return;
            std::string name = trimmed(from.read(c.app()).text());
            // An empty name, or one of spaces alone, becomes none, which removes the name.
            self.finish_naming(name.empty() ? std::nullopt : std::optional(std::move(name)), c);
        });
    field.read(cx.app()).focus_handle().focus(window.focus());
    naming_ = NamingState{target, std::move(field), std::move(subscription), row_id};
    cx.notify();
}

// The state is moved out before the name is applied, so naming_ is already empty if the change to
// the document rebuilds the rows meanwhile. A second call finds nothing and does nothing. The
// local copy keeps the field and its subscription alive to the end of the call.
void Outline::finish_naming(std::optional<std::string> name, ui::Context<Outline>& cx) {
    auto state = std::exchange(naming_, std::nullopt);
    if (!state) return;
    apply_name(state->target, std::move(name), cx);
    cx.notify();
}

// Closes the field and leaves the name as it was.
void Outline::drop_naming(ui::Context<Outline>& cx) {
    if (!naming_) return;
    naming_.reset();
    cx.notify();
}

}  // namespace penloft::app::outline
