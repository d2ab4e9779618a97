/*
 * Flattens a tree into rows and draws them. TreeState::set_items stores the items and their
 * expanded flags, rebuild_entries turns both into entries_, and the two renderers read entries_ by
 * row index. An item index counts all items in preorder and survives a toggle, while a row index
 * counts shown rows and may shift. The selection is a row index, so whatever rebuilds the rows has
 * to clear it or find it again. Keys and presses come back through with_tree to TreeState's
 * methods.
 */
#include "ui/kit/tree_list.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>

#include "ui/element/svg.h"
#include "ui/element/text.h"
#include "ui/element/uniform_list.h"
#include "ui/kit/actions.h"
#include "ui/kit/control_focus.h"
#include "ui/kit/icons.h"
#include "ui/kit/theme.h"

namespace ui {

// One per shown row: a list of hundreds of thousands of rows keeps them all.
static_assert(sizeof(TreeEntry) <= 12);

// TreeItem values laid out in preorder, as the state's own items.
class TreeState::LabelledItems final : public TreeItems {
public:
    struct Item {
        std::string id;
        std::string label;
        size_t depth = 0;
    };

    // Appends `roots` and their descendants, each one's expanded flag to `expanded`.
    void add(std::vector<TreeItem>& roots, size_t depth, std::vector<bool>& expanded) {
        // A parent goes in before its children, so roots A (with children B and C) and D become A
        // 0, B 1, C 1, D 0. Both vectors grow together, which keeps flag n the flag of item n. The
        // strings are moved out of the caller's values.
        for (TreeItem& root : roots) {
            items_.push_back({std::move(root.id), std::move(root.label), depth});
            expanded.push_back(root.expanded);
            add(root.children, depth + 1, expanded);
        }
    }
    // False when no item has that id or it had that label already.
    bool relabel(std::string_view id, std::string label) {
        // A linear search; with duplicate ids the first in preorder is relabelled.
        const auto found =
            std::ranges::find_if(items_, [&](const Item& item) { return item.id == id; });
        if (found == items_.end() || found->label == label) return false;
        found->label = std::move(label);
        return true;
    }

    size_t size() const override { return items_.size(); }
    size_t depth(size_t item) const override { return items_[item].depth; }
    std::string_view id(size_t item) const override { return items_[item].id; }
    std::string label(size_t item) const override { return items_[item].label; }

private:
    std::vector<Item> items_;
};

// Starts with an empty set of items, not a null pointer, so that items() can dereference items_
// before the first set_items. labelled_ stays null, which makes set_label do nothing until then.
TreeState::TreeState() : items_(std::make_shared<LabelledItems>()) {}

// Walks the items in preorder without recursion. Take owner depths 0, 5, 9, 5 with the second item
// collapsed and the first expanded: items 0, 1 and 3 get rows at depths 0, 1 and 1, and item 2 is
// skipped. It has to run after a change to items_ or expanded_, and it leaves selected_ to the
// callers.
void TreeState::rebuild_entries() {
    const TreeItems& items = *items_;
    const size_t count = items.size();
    // The owner's depths only order an item against its neighbours: the rows count their own.
    std::vector<size_t> open_depths;
    auto visit = [&](auto&& on_row) {
        open_depths.clear();
        // SIZE_MAX means nothing is hidden; otherwise this is the depth of the collapsed item
        // whose descendants are being skipped.
        size_t hidden_below = SIZE_MAX;
        for (size_t item = 0; item < count; ++item) {
            const size_t depth = items.depth(item);
            // Drops the items as deep or deeper, which cannot be ancestors. What stays is the
            // chain of ancestors, and its length is the row's depth.
            while (!open_depths.empty() && open_depths.back() >= depth)
                open_depths.pop_back();
            // An item no deeper than the collapsed one lies outside it, so rows start again here.
            if (depth <= hidden_below) hidden_below = SIZE_MAX;
            const bool expandable = item + 1 < count && items.depth(item + 1) > depth;
            if (hidden_below == SIZE_MAX) {
                on_row(TreeEntry{.item = static_cast<uint32_t>(item),
                                 .depth = static_cast<uint32_t>(open_depths.size()),
                                 .expandable = expandable,
                                 .expanded = expandable && is_expanded(item)});
                if (expandable && !is_expanded(item)) hidden_below = depth;
            }
            open_depths.push_back(depth);
        }
    };
    // Counted first: a list of hundreds of thousands of rows is laid out once, at its size.
    size_t shown = 0;
    visit([&](const TreeEntry&) { ++shown; });
    entries_.clear();
    entries_.shrink_to_fit();
    entries_.reserve(shown);
    visit([&](const TreeEntry& entry) { entries_.push_back(entry); });
}

void TreeState::set_items(std::vector<TreeItem> roots, Context<TreeState>& cx) {
    auto labelled = std::make_shared<LabelledItems>();
    std::vector<bool> expanded;
    labelled->add(roots, 0, expanded);
    // This overload resets labelled_, so the member has to be set after the call; set before it,
    // set_label would find nothing to change.
    set_items(labelled, std::move(expanded), cx);
    labelled_ = std::move(labelled);
}

void TreeState::set_items(std::shared_ptr<const TreeItems> items, std::vector<bool> expanded,
                          Context<TreeState>& cx) {
    items_ = std::move(items);
    labelled_.reset();
    expanded_ = std::move(expanded);
    rebuild_entries();
    selected_.reset();
    cx.notify();
}

void TreeState::set_label(std::string_view id, std::string label, Context<TreeState>& cx) {
    if (labelled_ && labelled_->relabel(id, std::move(label))) cx.notify();
}

void TreeState::select(std::optional<size_t> index, Context<TreeState>& cx) {
    // An index past the rows clears the selection, which keeps selected_ valid for the unchecked
    // lookups into entries_ in the methods below.
    selected_ = index && *index < entries_.size() ? index : std::nullopt;
    if (selected_) scroll_.scroll_to_row(*selected_);
    cx.notify();
}

void TreeState::select_id(std::string_view id, Context<TreeState>& cx) {
    for (size_t index = 0; index < entries_.size(); ++index) {
        if (this->id(entries_[index]) == id) {
            select(index, cx);
            return;
        }
    }
}

void TreeState::select_step(int step, Context<TreeState>& cx) {
    if (entries_.empty()) return;
    if (!selected_) {
        // With nothing selected, a step down starts at the first row and a step up at the last.
        select(step > 0 ? 0 : entries_.size() - 1, cx);
    } else if (step < 0) {
        select(*selected_ == 0 ? 0 : *selected_ - 1, cx);
    } else {
        select(std::min(*selected_ + 1, entries_.size() - 1), cx);
    }
}

void TreeState::set_expanded(size_t index, bool expanded, Context<TreeState>& cx) {
    if (index >= entries_.size()) return;
    // A copy, since rebuild_entries clears the vector it comes from.
    const TreeEntry entry = entries_[index];
    if (!entry.expandable || entry.expanded == expanded) return;
    std::optional<std::string> selected_id;
    // Remembered by id, because after the rebuild the same row index may mean another item.
    if (selected_) selected_id = std::string(this->id(entries_[*selected_]));
    // There may be fewer flags than items. A missing one reads as false, so the vector grows only
    // when an item beyond its end is toggled.
    if (expanded_.size() <= entry.item) expanded_.resize(entry.item + 1, false);
    expanded_[entry.item] = expanded;
    std::string id(items_->id(entry.item));
    rebuild_entries();
    // select_id leaves the selection alone when it finds nothing, so it is cleared first;
    // otherwise the old index would pass for a match.
    selected_.reset();
    // With rows A, B and C, where B and C are children of A and C is selected, collapsing row 0
    // leaves only A: the search for C fails and row 0 is selected instead. Row `index` has not
    // moved, as the rows before it are unchanged.
    if (selected_id) select_id(*selected_id, cx);
    // Only the toggled item's rows came or went: a selection no longer shown was inside it.
    if (selected_id && !selected_) select(index, cx);
    cx.emit(TreeToggled{std::move(id), expanded});
    cx.notify();
}

void TreeState::expand_or_enter(Context<TreeState>& cx) {
    if (!selected_) return;
    const TreeEntry entry = entries_[*selected_];
    if (!entry.expandable) return;
    if (!entry.expanded) {
        set_expanded(*selected_, true, cx);
    } else {
        // An expanded item has at least one child, and the first is the very next row, so this
        // index is in range.
        select(*selected_ + 1, cx);
    }
}

void TreeState::collapse_or_leave(Context<TreeState>& cx) {
    if (!selected_) return;
    const TreeEntry entry = entries_[*selected_];
    if (entry.expanded) {
        set_expanded(*selected_, false, cx);
        return;
    }
    // Goes up to the nearest shallower row, which in preorder is the parent: from row 3 of depths
    // 0, 1, 2, 2 it passes row 2 and stops at row 1. Testing before the decrement reaches row 0
    // without wrapping the unsigned index. A root finds no such row and stays selected.
    for (size_t at = *selected_; at-- > 0;) {
        if (entries_[at].depth < entry.depth) {
            select(at, cx);
            return;
        }
    }
}

void TreeState::confirm(Context<TreeState>& cx) {
    if (selected_) cx.emit(TreeConfirmed{*selected_});
}

namespace {

// Handlers hold the tree weakly, so that a closure kept by an element does not keep the state
// alive.
template <class F>
void with_tree(const WeakEntity<TreeState>& tree, App& app, F f) {
    (void)tree.update(app, [&](TreeState& state, Context<TreeState>& cx) { f(state, cx); });
}

}  // namespace

Div TreeList::render(Window& window, App& app) && {
    window.observe_view(state_);
    const TreeState& state = state_.read(app);
    const WeakEntity<TreeState> tree = state_.downgrade();
    const bool focused = state.focus_handle().is_focused(window.focus());
    const size_t count = state.entries().size();

    if (whole_row_height_) return std::move(*this).render_whole_rows(window, app);
    // The state may change between render and this call, so the closure captures a weak handle,
    // reads the rows afresh and checks `end` against their present number.
    auto rows = [tree, row_builder = row_](size_t first, size_t end, Window& w, App& a) {
        std::vector<AnyElement> built;
        auto shown = tree.upgrade();
        if (!shown) return built;
        const TreeState& current = shown->read(a);
        const ThemeColors& palette = theme(a).colors;
        for (size_t index = first; index < end && index < current.entries().size(); ++index) {
            const TreeEntry& entry = current.entries()[index];
            const bool selected = current.selected_index() == index;
            // A leaf keeps the empty box, so that contents at the same depth line up with or
            // without a chevron.
            Div chevron = div().flex_row().items_center().justify_center().size(Pixels{16}).flex_shrink(
                0);
            if (entry.expandable) {
                const bool open = entry.expanded;
                std::move(chevron)
                    .id("chevron")
                    .cursor(CursorStyle::PointingHand)
                    .on_mouse_down(MouseButton::left,
                                   [tree, index, open](const MouseDown&, Window& ww, App& aa) {
                                       // The chevron lies inside the row, so the press is kept
                                       // from going on to the row around it.
                                       ww.stop_propagation();
                                       with_tree(tree, aa, [&](TreeState& s, Context<TreeState>& c) {
                                           s.set_expanded(index, !open, c);
                                       });
                                   })
                    .child(icon(open ? IconName::ChevronDown : IconName::ChevronRight)
                               .color(palette.muted_foreground)
                               .size(Pixels{14}));
            }
            // The left padding carries the indent: 4 pixels plus 16 per level, so a row at depth 2
            // starts 36 pixels in. Leaves report no expanded state at all, as opposed to a false
            // one.
            Div row = div()
                          .id(ElementId(static_cast<uint64_t>(index)))
                          .flex_row()
                          .items_center()
                          .gap(Pixels{4})
                          .flex_shrink(0)
                          .h(Pixels{TreeState::kRowHeight})
                          .padding(
                              {Pixels{0}, Pixels{8}, Pixels{0},
                               Pixels{4 + TreeState::kIndent * static_cast<float>(entry.depth)}})
                          .rounded(Pixels{4})
                          .whitespace_nowrap()
                          .overflow_hidden()
                          .accessible(AccessRole::tree_item, current.label(entry))
                          .accessible_state({.focusable = false,
                                             .focused = false,
                                             .disabled = false,
                                             .checked = std::nullopt,
                                             .selected = selected,
                                             .expanded = entry.expandable
                                                             ? std::optional<bool>(entry.expanded)
                                                             : std::nullopt})
                          .cursor(CursorStyle::PointingHand)
                          .hover([hover = palette.list_hover_background, selected](Style& style) {
                              if (!selected) style.background = hover;
                          })
                          .on_click([tree, index](const ClickEvent&, Window&, App& aa) {
                              // Selecting comes first, because confirm sends the index of the
                              // selected row.
                              with_tree(tree, aa, [&](TreeState& s, Context<TreeState>& c) {
                                  s.select(index, c);
                                  s.confirm(c);
                              });
                          })
                          .child(std::move(chevron))
                          .child(row_builder ? row_builder(entry, selected, w, a)
                                             : AnyElement(text(current.label(entry))));
            if (selected) std::move(row).bg(palette.list_active_background);
            built.push_back(AnyElement(std::move(row)));
        }
        return built;
    };

    // The list as a whole takes the focus, which is why the rows above are marked as not
    // focusable. The key actions act on the selected row, so they need no row index of their own.
    Div list = div()
                   .id(id_)
                   .flex_col()
                   .w(Fraction{1})
                   .track_focus(state.focus_handle())
                   .tab_stop()
                   .accessible(AccessRole::tree, accessible_name_)
                   .key_context(KeyContext(kTreeContext))
                   .on_action<SelectUp>([tree](const SelectUp&, Window&, App& a) {
                       with_tree(tree, a,
                                 [](TreeState& s, Context<TreeState>& c) { s.select_step(-1, c); });
                   })
                   .on_action<SelectDown>([tree](const SelectDown&, Window&, App& a) {
                       with_tree(tree, a,
                                 [](TreeState& s, Context<TreeState>& c) { s.select_step(1, c); });
                   })
                   .on_action<Expand>([tree](const Expand&, Window&, App& a) {
                       with_tree(tree, a,
                                 [](TreeState& s, Context<TreeState>& c) { s.expand_or_enter(c); });
                   })
                   .on_action<Collapse>([tree](const Collapse&, Window&, App& a) {
                       with_tree(tree, a, [](TreeState& s, Context<TreeState>& c) {
                           s.collapse_or_leave(c);
                       });
                   })
                   .on_action<Confirm>([tree](const Confirm&, Window&, App& a) {
                       with_tree(tree, a, [](TreeState& s, Context<TreeState>& c) { s.confirm(c); });
                   })
                   .child(uniform_list("tree-rows", count, std::move(rows))
                              .row_height(TreeState::kRowHeight)
                              .p(Pixels{4})
                              .max_h(Pixels{max_height_})
                              .track_scroll(state.scroll_handle()));
    if (focused) std::move(list).child(focus_ring(app, 6, 0));
    return list;
}

// Follows the same pattern as render, with the row left entirely to the builder. The builder is
// called without a check, so row_ must hold a function; whole_rows sets it together with the
// height.
Div TreeList::render_whole_rows(Window& window, App& app) && {
    window.observe_view(state_);
    const TreeState& state = state_.read(app);
    const WeakEntity<TreeState> tree = state_.downgrade();
    auto rows = [tree, row_builder = row_](size_t first, size_t end, Window& w, App& a) {
        std::vector<AnyElement> built;
        auto shown = tree.upgrade();
        if (!shown) return built;
        const TreeState& current = shown->read(a);
        for (size_t index = first; index < end && index < current.entries().size(); ++index) {
            built.push_back(
                row_builder(current.entries()[index], current.selected_index() == index, w, a));
        }
        return built;
    };
    UniformList list = uniform_list("tree-rows", state.entries().size(), std::move(rows))
                           .row_height(*whole_row_height_)
                           .size_full()
                           .track_scroll(state.scroll_handle());
    if (row_key_) {
        // The key is asked for with the same arguments as the builder, so it can reflect the entry
        // and whether it is selected. A tree that is gone or an index past the present rows gives
        // no key.
        std::move(list).keep_rows(
            [tree, key = row_key_](size_t index, Window& w, App& a) -> std::optional<std::string> {
                auto shown = tree.upgrade();
                if (!shown) return std::nullopt;
                const TreeState& current = shown->read(a);
                if (index >= current.entries().size()) return std::nullopt;
                return key(current.entries()[index], current.selected_index() == index, w, a);
            });
    }
    return div()
        .id(id_)
        .flex_col()
        .size_full()
        .accessible(AccessRole::tree, accessible_name_)
        .child(std::move(list));
}

}  // namespace ui
