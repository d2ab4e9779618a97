/*
 * Stores a list's items in a small vector or a B-tree and keeps a table from child container to
 * its place in step with them. The vector form's table holds positions and is rebuilt after each
 * edit, while the tree form's table holds leaves, whose positions are counted on lookup. The fifth
 * item turns the vector into a tree, and a removal that leaves four or fewer turns it back.
 * References into the current form must not be used after such a switch.
 */
#include "vorn/state/list/list_state.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "vorn/common/fatal.h"

namespace vorn {

namespace {

// The pointer refers into the item, so it has to be used or copied before the item is moved.
const ContainerID* child_of(const ListStateItem& item) {
    return item.value.kind() == VornValue::Kind::Container ? &item.value.as_container() : nullptr;
}

// The measure passed to the tree's searches, which makes its positions item indexes.
uint64_t item_count(const ListItemTrait::Cache& count) {
    return static_cast<uint64_t>(count);
}

}  // namespace

void debug_fmt(DebugOut& out, const ListStateItem& item) {
    DebugStruct(out, "Elem").field("v", item.value).field("id", item.id).finish();
}

ListItemTrait::Cache ListItemTrait::combine(std::span<const Cache> children) {
    return std::accumulate(children.begin(), children.end(), Cache{0});
}

ListState::ListState(ContainerIdx idx) : idx_(idx), form_(SmallForm{}) {}

ListState ListState::from_items(ContainerIdx idx, std::vector<ListStateItem> items) {
    ListState state(idx);
    // Four items stay in the vector, five go to the tree; check treats any other pairing as fatal.
    if (items.size() <= kMaxSmallItems) {
        SmallForm& small = std::get<SmallForm>(state.form_);
        small.items = std::move(items);
        rebuild_child_positions(small);
    } else {
        state.form_ = make_tree(std::move(items));
    }
    return state;
}

size_t ListState::len() const {
    if (const auto* small = std::get_if<SmallForm>(&form_)) return small->items.size();
    return item_count(std::get<TreeForm>(form_).tree.root_cache());
}

// An edit shifts the positions of later items, so the whole table is redone, which is cheap for at
// most four items. If a child occurs twice, its last position stays.
void ListState::rebuild_child_positions(SmallForm& small) {
    small.child_positions.clear();
    for (size_t i = 0; i < small.items.size(); ++i)
        if (const ContainerID* child = child_of(small.items[i]))
            small.child_positions.insert_or_assign(*child, i);
}

ListState::TreeForm ListState::make_tree(std::vector<ListStateItem> items) {
    TreeForm form{BTree<ListItemTrait>::from_elems(std::move(items)), {}};
    // Leaves can be recorded only once the tree is built. As in the vector form, the last
    // occurrence of a child wins.
    for (auto it = form.tree.begin(); it != form.tree.end(); ++it)
        if (const ContainerID* child = child_of(*it))
            form.child_leaves.insert_or_assign(*child, it.leaf());
    return form;
}

// Needs an index below the length. Each item has length 1, so a valid index falls at offset 0 of
// its leaf; anything else is fatal.
LeafIndex ListState::leaf_at(const TreeForm& form, size_t index) {
    const auto found = form.tree.find_by_measure(index, item_count);
    if (!found || !found->found || found->cursor.offset != 0)
        fatal("a list position is beyond the list");
    return found->cursor.leaf;
}

// Requires the tree form. A tree of 5 that loses one item has 4 left and becomes a vector; one
// with 5 left stays.
void ListState::to_small_if_short() {
    TreeForm& form = std::get<TreeForm>(form_);
    if (form.tree.size() > kMaxSmallItems) return;
    SmallForm small;
    small.items.reserve(form.tree.size());
    // An emptied tree has no first leaf and yields an empty vector form. Otherwise the range
    // without an end drains the whole tree.
    if (const auto first = form.tree.first_leaf()) {
        form.tree.remove_range(*first, std::nullopt, [&](ListStateItem&& item) {
            small.items.push_back(std::move(item));
        });
    }
    rebuild_child_positions(small);
    // The vector form is built aside because form refers into form_, and this assignment destroys
    // the tree.
    form_ = std::move(small);
}

const VornValue* ListState::get(size_t index) const {
    if (index >= len()) return nullptr;
    if (const auto* small = std::get_if<SmallForm>(&form_)) return &small->items[index].value;
    const TreeForm& form = std::get<TreeForm>(form_);
    return &form.tree.elem(leaf_at(form, index)).value;
}

const ListStateItem* ListState::item_at(size_t index) const {
    if (index >= len()) return nullptr;
    if (const auto* small = std::get_if<SmallForm>(&form_)) return &small->items[index];
    const TreeForm& form = std::get<TreeForm>(form_);
    return &form.tree.elem(leaf_at(form, index));
}

std::vector<VornValue> ListState::to_vec() const {
    std::vector<VornValue> values;
    values.reserve(len());
    for_each_item([&](const ListStateItem& item) { values.push_back(item.value); });
    return values;
}

std::optional<size_t> ListState::get_child_index(const ContainerID& id) const {
    if (const auto* small = std::get_if<SmallForm>(&form_)) {
        const auto found = small->child_positions.find(id);
        // An entry that points past the items, or below at a leaf no longer in the tree, counts as
        // not found.
        if (found == small->child_positions.end() || found->second >= small->items.size())
            return std::nullopt;
        return found->second;
    }
    const TreeForm& form = std::get<TreeForm>(form_);
    const auto found = form.child_leaves.find(id);
    if (found == form.child_leaves.end() || !form.tree.contains(found->second)) return std::nullopt;
    // The number of items before the leaf is its position, so inserts further ahead need no change
    // to the table.
    return form.tree.sum_before(found->second, item_count);
}

// Walks the whole list even after a match, so the cost grows with the length; the test on found
// keeps the first hit.
std::optional<size_t> ListState::find_index_of_id(PeerID peer, Counter counter) const {
    std::optional<size_t> found;
    size_t index = 0;
    for_each_item([&](const ListStateItem& item) {
        if (!found && item.id.peer == peer && item.id.counter == counter) found = index;
        ++index;
    });
    return found;
}

void ListState::insert(size_t pos, VornValue value, IdFull id) {
    if (pos > len()) fatal("a list insert position is beyond the list");
    ListStateItem item{std::move(value), id};
    if (auto* small = std::get_if<SmallForm>(&form_)) {
        // With 3 items the new one still fits. With 4 the vector is first turned into a tree in
        // the same order, so pos keeps its meaning, and the insert goes on below.
        if (small->items.size() < kMaxSmallItems) {
            small->items.insert(small->items.begin() + static_cast<ptrdiff_t>(pos),
                                std::move(item));
            rebuild_child_positions(*small);
            return;
        }
        // This destroys the vector form, so small must not be used afterwards.
        form_ = make_tree(std::move(small->items));
    }
    TreeForm& form = std::get<TreeForm>(form_);
    std::optional<ContainerID> child_id;
    // Copied now because the item is moved into the tree before its leaf is known.
    if (const ContainerID* child = child_of(item)) child_id = *child;
    LeafIndex leaf;
    // No leaf stands at the length, and leaf_at would be fatal there, so an append takes its own
    // way.
    if (pos == len()) {
        leaf = form.tree.push_back(std::move(item));
    } else {
        leaf = form.tree.insert_before(leaf_at(form, pos), std::move(item));
    }
    // Only the new child is entered; the other entries name leaves, and those stay right when
    // positions shift.
    if (child_id) form.child_leaves.insert_or_assign(std::move(*child_id), leaf);
}

// Three values at pos 2 with counter 10 and lamport 20 land at 2, 3 and 4 with counters 10 to 12
// and lamports 20 to 22. Each insert picks the form anew, so the list may become a tree midway.
void ListState::insert_batch(size_t pos, std::vector<VornValue> values, IdFull id) {
    for (size_t k = 0; k < values.size(); ++k) {
        const auto step = static_cast<uint32_t>(k);
        insert(pos + k, std::move(values[k]),
               IdFull{id.peer, id.lamport + step,
                      static_cast<Counter>(static_cast<uint32_t>(id.counter) + step)});
    }
}

void ListState::delete_range(size_t start, size_t end, std::vector<ContainerID>* removed) {
    // Comes before the bounds check, so an empty range is accepted wherever it lies.
    if (start == end) return;
    if (start > end || end > len()) fatal("a list delete range is beyond the list");
    const auto collect = [&](const ListStateItem& item) {
        if (const ContainerID* child = child_of(item); child && removed) removed->push_back(*child);
    };
    if (auto* small = std::get_if<SmallForm>(&form_)) {
        const auto first = small->items.begin() + static_cast<ptrdiff_t>(start);
        const auto last = small->items.begin() + static_cast<ptrdiff_t>(end);
        // The children are collected while the items still exist, before the erase.
        std::for_each(first, last, collect);
        small->items.erase(first, last);
        rebuild_child_positions(*small);
        return;
    }
    // For a single item, remove already updates the child table and the form, so only the
    // reporting is left to do here.
    if (end == start + 1) {
        const VornValue value = remove(start);
        if (value.kind() == VornValue::Kind::Container && removed)
            removed->push_back(value.as_container());
        return;
    }
    TreeForm& form = std::get<TreeForm>(form_);
    const LeafIndex first = leaf_at(form, start);
    // Both ends are looked up before anything is removed. A range that reaches the end has no stop
    // leaf, since leaf_at cannot name the position after the last item.
    const std::optional<LeafIndex> stop =
        end < len() ? std::optional(leaf_at(form, end)) : std::nullopt;
    form.tree.remove_range(first, stop, [&](ListStateItem&& item) {
        // The table entry goes with its item, otherwise the table would name a leaf that has left
        // the tree.
        if (const ContainerID* child = child_of(item)) form.child_leaves.erase(*child);
        collect(item);
    });
    // Runs after the whole range is gone, because it may replace the tree that form refers to.
    to_small_if_short();
}

VornValue ListState::remove(size_t index) {
    if (index >= len()) fatal("a list position is beyond the list");
    if (auto* small = std::get_if<SmallForm>(&form_)) {
        const auto at = small->items.begin() + static_cast<ptrdiff_t>(index);
        // The value is moved out first, as the erase ends the item's life.
        VornValue value = std::move(at->value);
        small->items.erase(at);
        rebuild_child_positions(*small);
        return value;
    }
    TreeForm& form = std::get<TreeForm>(form_);
    ListStateItem item = form.tree.remove(leaf_at(form, index));
    if (const ContainerID* child = child_of(item)) form.child_leaves.erase(*child);
    // The item is a local by now, so replacing the tree does not affect it.
    to_small_if_short();
    // A member of a local is not moved implicitly, so without the move the value would be copied.
    return std::move(item.value);
}

// Rebuilds the expected child positions from the items and compares the stored table with them.
// Equal sizes plus a match for each stored entry rule out both missing and extra entries.
void ListState::check() const {
    HashMap<ContainerID, size_t> children;
    size_t index = 0;
    for_each_item([&](const ListStateItem& item) {
        if (const ContainerID* child = child_of(item)) children.insert_or_assign(*child, index);
        ++index;
    });
    if (const auto* small = std::get_if<SmallForm>(&form_)) {
        if (small->items.size() > kMaxSmallItems) fatal("a small list holds too many items");
        if (small->child_positions.size() != children.size())
            fatal("a small list's child table does not match its items");
        for (const auto& [child, position] : small->child_positions) {
            const auto at = children.find(child);
            if (at == children.end() || at->second != position)
                fatal("a small list's child table does not match its items");
        }
        return;
    }
    const TreeForm& form = std::get<TreeForm>(form_);
    form.tree.check();
    if (form.tree.size() <= kMaxSmallItems) fatal("a list tree holds too few items");
    if (form.child_leaves.size() != children.size())
        fatal("a list tree's child table does not match its items");
    for (const auto& [child, leaf] : form.child_leaves) {
        const auto at = children.find(child);
        if (at == children.end() || !form.tree.contains(leaf) ||
            form.tree.sum_before(leaf, item_count) != at->second)
            fatal("a list tree's child table does not match its items");
    }
}

bool operator==(const ListState& a, const ListState& b) {
    // Equal lengths also keep the index into items within bounds in the second walk.
    if (a.len() != b.len()) return false;
    std::vector<const ListStateItem*> items;
    items.reserve(a.len());
    a.for_each_item([&](const ListStateItem& item) { items.push_back(&item); });
    size_t i = 0;
    bool equal = true;
    // After the first difference the items are no longer compared, though the walk runs on to the
    // end.
    b.for_each_item([&](const ListStateItem& item) { equal = equal && *items[i++] == item; });
    return equal;
}

}  // namespace vorn
