// TreeList: a list of nested items, drawn one row per item whose ancestors are all expanded,
// indented by depth, with a chevron before each item that has children; a press on the chevron
// expands or collapses the item, a press on the row selects it. TreeState reads the items (its
// own copy of TreeItem values, or an owner's TreeItems read on demand), keeps which of them are
// expanded and the selection; Up and Down move the selection over the shown rows, Right expands
// the selected item (or moves to its first child), Left collapses it (or moves to its parent),
// Enter confirms. It emits TreeToggled when an item is expanded or collapsed and TreeConfirmed
// on Enter or a press, keeps the selected row in sight and builds only the rows in view. The
// owner may draw the rows itself. Assistive technology sees a tree of items named by their
// labels, selected and expanded as shown. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/app.h"
#include "ui/element/div.h"
#include "ui/element/list_scroll_handle.h"
#include "ui/kit/component.h"

namespace ui {

struct TreeItem {
    std::string id;
    std::string label;
    std::vector<TreeItem> children;
    bool expanded = false;
};

// Items as their owner keeps them, read by index in preorder: an item's children are the items
// after it that sit deeper, up to the next one that does not. The list reads them when it draws
// or looks up a row and copies none, so that hundreds of thousands of items cost no object each.
class TreeItems {
public:
    virtual ~TreeItems() = default;
    virtual size_t size() const = 0;
    // Only its order against its neighbours' counts: a child sits deeper than its parent.
    virtual size_t depth(size_t item) const = 0;
    virtual std::string_view id(size_t item) const = 0;
    virtual std::string label(size_t item) const = 0;
};

// A shown row: its item, how deep it sits (roots at 0), whether it has children and shows them.
struct TreeEntry {
    uint32_t item = 0;
    uint32_t depth = 0;
    bool expandable = false;
    bool expanded = false;
};

struct TreeToggled {
    std::string id;
    bool expanded = false;
};
struct TreeConfirmed {
    size_t index = 0;
};

class TreeState : public EventEmitter<TreeToggled>, public EventEmitter<TreeConfirmed> {
public:
    static constexpr float kRowHeight = 26;
    static constexpr float kIndent = 16;

    TreeState();
    // A copy would share the TreeItem values that set_label changes.
    TreeState(const TreeState&) = delete;
    TreeState& operator=(const TreeState&) = delete;
    TreeState(TreeState&&) = default;
    TreeState& operator=(TreeState&&) = default;

    // Replaces the items; nothing stays selected.
    void set_items(std::vector<TreeItem> roots, Context<TreeState>& cx);
    // The same with items the owner keeps, `expanded` holding a flag for each (missing ones
    // false); the owner may change what the items answer only as long as their ids and depths
    // stay, and then notifies the list.
    void set_items(std::shared_ptr<const TreeItems> items, std::vector<bool> expanded,
                   Context<TreeState>& cx);
    const TreeItems& items() const { return *items_; }
    bool is_expanded(size_t item) const { return item < expanded_.size() && expanded_[item]; }
    // The label of the item `id` when the items came as TreeItem, wherever it sits; the rows and
    // the selection stay.
    void set_label(std::string_view id, std::string label, Context<TreeState>& cx);
    // The rows shown, in order.
    const std::vector<TreeEntry>& entries() const { return entries_; }
    std::string_view id(const TreeEntry& entry) const { return items_->id(entry.item); }
    std::string label(const TreeEntry& entry) const { return items_->label(entry.item); }
    std::optional<size_t> selected_index() const { return selected_; }
    const FocusHandle& focus_handle() const { return focus_; }
    const ListScrollHandle& scroll_handle() const { return scroll_; }
    // The rows' area in window coordinates and how far its content is scrolled (0 at the top,
    // negative below), as of the last frame.
    Bounds list_area() const { return scroll_.scroll().bounds(); }
    float scroll_offset() const { return scroll_.scroll().offset().y; }

    // Selects the row at `index` (none past the rows) and scrolls it into view.
    void select(std::optional<size_t> index, Context<TreeState>& cx);
    // Selects the row of the item `id`; nothing when it is not shown.
    void select_id(std::string_view id, Context<TreeState>& cx);
    // Moves the selection `step` rows on, stopping at either end.
    void select_step(int step, Context<TreeState>& cx);
    // Expands or collapses the item of row `index`, which must have children, and emits
    // TreeToggled; a selection inside a collapsed item moves to it.
    void set_expanded(size_t index, bool expanded, Context<TreeState>& cx);
    // Right: expands the selected item, or selects its first child when it is expanded.
    void expand_or_enter(Context<TreeState>& cx);
    // Left: collapses the selected item, or selects its parent when it is collapsed or a leaf.
    void collapse_or_leave(Context<TreeState>& cx);
    void confirm(Context<TreeState>& cx);

private:
    class LabelledItems;

    void rebuild_entries();

    std::shared_ptr<const TreeItems> items_;
    // Set when the items came as TreeItem, which this state keeps and may relabel.
    std::shared_ptr<LabelledItems> labelled_;
    std::vector<bool> expanded_;
    std::vector<TreeEntry> entries_;
    std::optional<size_t> selected_;
    FocusHandle focus_ = FocusHandle::create();
    ListScrollHandle scroll_;
};

class TreeList : public Component<TreeList> {
public:
    // Draws the content of one row (after the indent and the chevron).
    using RowBuilder = std::function<AnyElement(const TreeEntry&, bool selected, Window&, App&)>;

    TreeList(ElementId id, Entity<TreeState> state) : id_(std::move(id)), state_(std::move(state)) {}

    // Draws each row's content with `row` instead of its label.
    TreeList&& row(RowBuilder row) && {
        row_ = std::move(row);
        return self();
    }
    TreeList&& max_height(float height) && {
        max_height_ = height;
        return self();
    }
    // Each row is wholly what `row` draws, `row_height` high, with no indent, chevron, padding
    // or press of the list's own; the list fills its box and leaves the keyboard to the owner,
    // which moves the selection through TreeState.
    TreeList&& whole_rows(RowBuilder row, float row_height) && {
        row_ = std::move(row);
        whole_row_height_ = row_height;
        return self();
    }
    // With whole rows: what decides how a row looks, for the list to draw a row whose key has
    // not changed as it drew it last (see RowKeys).
    using RowKey =
        std::function<std::optional<std::string>(const TreeEntry&, bool selected, Window&, App&)>;
    TreeList&& keep_rows(RowKey key) && {
        row_key_ = std::move(key);
        return self();
    }
    // What assistive technology calls the tree ("Outline", say); unnamed unless set.
    TreeList&& accessible_name(std::string name) && {
        accessible_name_ = std::move(name);
        return self();
    }

    Div render(Window& window, App& app) &&;

private:
    Div render_whole_rows(Window& window, App& app) &&;

    ElementId id_;
    Entity<TreeState> state_;
    RowBuilder row_;
    RowKey row_key_;
    float max_height_ = 280;
    std::optional<float> whole_row_height_;
    std::string accessible_name_;
};

// The key context of a tree list holding the keyboard.
inline constexpr std::string_view kTreeContext = "TreeList";

}  // namespace ui
