/*
 * Holds a movable list as a tree of items with three hash maps beside it: item id to leaf, element
 * id to element, and child container to the element holding it. A visible item names its element
 * and the element names its item, so a position change writes both sides. The tree sums two
 * counts, all items and visible items, and a lookup picks its index space by the measure it
 * passes. Items enter invisible, update_elem_pos shows elements on them, and the id index has to
 * follow each insert and removal in the tree.
 */
#include "vorn/state/movable_list/movable_list_state.h"

#include <algorithm>
#include <utility>

#include "vorn/common/fatal.h"

namespace vorn {

namespace detail {

MovableListCache MovableListTrait::combine(std::span<const MovableListCache> children) {
    MovableListCache out;
    for (const MovableListCache& child : children) {
        out.include_dead_len += child.include_dead_len;
        out.user_len += child.user_len;
    }
    return out;
}

}  // namespace detail

namespace {

// With a visible item, an invisible one and a visible one in the list, the last has index 2 by
// this measure and index 1 by visible_items.
uint64_t all_items(const detail::MovableListCache& cache) {
    return cache.include_dead_len;
}

uint64_t visible_items(const detail::MovableListCache& cache) {
    return cache.user_len;
}

CompactIdLp compact(IdLp id) {
    return CompactIdLp(id.peer, id.lamport);
}

bool points_to(const MovableListItem& item, IdLp elem_id) {
    return item.pointed_by && item.pointed_by->idlp() == elem_id;
}

}  // namespace

void debug_fmt(DebugOut& out, const MovableListItem& item) {
    DebugStruct(out, "MovableListItem")
        .field("id", item.id)
        .field("pointed_by", item.pointed_by)
        .finish();
}

void debug_fmt(DebugOut& out, const MovableListElement& elem) {
    DebugStruct(out, "MovableListElement")
        .field("value", elem.value)
        .field("value_id", elem.value_id)
        .field("pos", elem.pos)
        .finish();
}

const MovableListElement* MovableListState::get_element(IdLp elem_id) const {
    const auto found = elements_.find(elem_id);
    return found == elements_.end() ? nullptr : &found->second;
}

std::optional<IdLp> MovableListState::element_id_at(size_t pos) const {
    // A search past the end can still land on the last leaf, so the range is checked before
    // searching.
    if (pos >= len()) return std::nullopt;
    const std::optional<QueryResult> found = list_.find_by_measure(pos, visible_items);
    if (!found) return std::nullopt;
    const MovableListItem* item = list_.get(found->cursor.leaf);
    if (!item || !item->pointed_by) return std::nullopt;
    return item->pointed_by->idlp();
}

const MovableListElement* MovableListState::element_at(size_t pos) const {
    const std::optional<IdLp> id = element_id_at(pos);
    return id ? get_element(*id) : nullptr;
}

std::optional<LeafIndex> MovableListState::list_item_leaf(IdLp id) const {
    const auto found = id_to_list_item_.find(id);
    if (found == id_to_list_item_.end()) return std::nullopt;
    return found->second;
}

std::optional<size_t> MovableListState::child_position(const ContainerID& child) const {
    const auto holder = child_containers_.find(child);
    if (holder == child_containers_.end()) return std::nullopt;
    const MovableListElement* elem = get_element(holder->second);
    if (!elem) return std::nullopt;
    const std::optional<LeafIndex> leaf = list_item_leaf(elem->pos);
    // A position alone does not prove the element is shown: the item may be absent, so its leaf is
    // looked up and it must point back.
    if (!leaf || !points_to(list_.elem(*leaf), holder->second)) return std::nullopt;
    return path_index(*leaf, true);
}

std::vector<VornValue> MovableListState::iter_values() const {
    std::vector<VornValue> values;
    values.reserve(len());
    for (const MovableListItem& item : list_) {
        if (!item.pointed_by) continue;
        const MovableListElement* elem = get_element(item.pointed_by->idlp());
        if (!elem) fatal("no entry found for key");
        values.push_back(elem->value);
    }
    return values;
}

VornValue MovableListState::get_value() const {
    return VornValue::from_list(iter_values());
}

ListDeltaRope<VornValue> MovableListState::to_diff() const {
    ListDeltaRopeBuilder<VornValue> delta;
    for (ListValueRun<VornValue>& run : list_values_to_delta_runs<VornValue>(iter_values()))
        delta.insert(std::move(run));
    return std::move(delta).build();
}

std::optional<BTreeCursor> MovableListState::find_by_index(size_t index) const {
    const std::optional<QueryResult> found = list_.find_by_measure(index, all_items);
    if (!found) return std::nullopt;
    return found->cursor;
}

size_t MovableListState::path_index(LeafIndex leaf, bool visible_only) const {
    return visible_only ? list_.sum_before(leaf, visible_items) : list_.sum_before(leaf, all_items);
}

size_t MovableListState::user_index_at(size_t index) const {
    // The end has no leaf of its own. Searching there would find the last leaf and leave that item
    // out of the sum: three visible items must give 3 here, not 2. An empty list also returns
    // here, before the search result is dereferenced.
    if (index == list_item_count()) return len();
    if (index > list_item_count()) fatal("a list item index lies beyond the list");
    return path_index(find_by_index(index)->leaf, true);
}

MoveEventIndexes MovableListState::move_event_indexes(const ElemPosUpdate& update) const {
    if (update.became_visible) {
        const size_t new_index = path_index(*update.new_item, true);
        if (!update.old_item) return {new_index, std::nullopt};
        // Read after the change, the new index no longer counts the element where it was; the
        // insert lands in the list before the change, where it still stands there.
        const size_t old_index = path_index(*update.old_item, true);
        // Moving A behind C in A B C reads new index 2 and old index 0 afterwards. The insert goes
        // to 3, giving A B C A, and the delete at 0 leaves B C A. Moving C to the front reads 0
        // and 3, which need no shift.
        return {old_index < new_index ? new_index + 1 : new_index, old_index};
    }
    if (update.old_item) return {std::nullopt, path_index(*update.old_item, true)};
    return {};
}

std::optional<VornValue> MovableListState::set_elem_value(IdLp elem_id, VornValue value,
                                                          IdLp value_id) {
    // The new child is indexed before the old value is looked at. If both are the same container,
    // the inequality test further down keeps this entry from being erased again.
    if (value.kind() == VornValue::Kind::Container) {
        child_containers_.insert_or_assign(value.as_container(), elem_id);
    }
    const auto found = elements_.find(elem_id);
    if (found == elements_.end()) {
        elements_.emplace(elem_id, MovableListElement{std::move(value), value_id, kUnknownIdLp});
        return std::nullopt;
    }
    MovableListElement& elem = found->second;
    if (elem.value.kind() == VornValue::Kind::Container && !(elem.value == value)) {
        const auto child = child_containers_.find(elem.value.as_container());
        // Another element may have taken over the index entry by being given the same container
        // since; only an entry that still names this element is erased.
        if (child != child_containers_.end() && child->second == elem_id) {
            child_containers_.erase(child);
        }
    }
    // Ids are not compared here, so even a greater one is overwritten. In Import mode apply_diff
    // makes that comparison before it calls for an existing element.
    elem.value_id = value_id;
    return std::exchange(elem.value, std::move(value));
}

ElemPosUpdate MovableListState::update_elem_pos(IdLp elem_id, IdLp new_pos, bool remove_old_item) {
    std::optional<IdLp> old_pos;
    if (const auto found = elements_.find(elem_id); found != elements_.end()) {
        // The empty result tells the caller that nothing moved, so no event indexes come from it.
        if (found->second.pos == new_pos) return {};
        if (found->second.pos != kUnknownIdLp) old_pos = found->second.pos;
        found->second.pos = new_pos;
    } else {
        elements_.emplace(elem_id, MovableListElement{VornValue(), kUnknownIdLp, new_pos});
    }

    ElemPosUpdate out;
    // When no item has this id, the position is still recorded but became_visible stays false;
    // apply_diff then removes the element.
    if (const std::optional<LeafIndex> leaf = list_item_leaf(new_pos)) {
        list_.update(*leaf, [&](MovableListItem& item) {
            // An item is made by one op for one element; only that element ever sits on it.
            if (item.pointed_by && !points_to(item, elem_id)) {
                fatal("a list item is claimed by a second element");
            }
            // Must be read before the next line sets pointed_by, or the item would always seem to
            // have been visible.
            out.became_visible = !item.pointed_by;
            item.pointed_by = compact(elem_id);
        });
        out.new_item = leaf;
    }
    if (!old_pos) return out;
    const std::optional<LeafIndex> old_leaf = list_item_leaf(*old_pos);
    if (!old_leaf) return out;
    // A removed item has no leaf left to report, so old_item stays empty on this path. The id
    // index entry goes with the item, as check() demands equal sizes.
    if (remove_old_item) {
        const MovableListItem removed = list_.remove(*old_leaf);
        id_to_list_item_.erase(*old_pos);
        if (!points_to(removed, elem_id)) fatal("a removed list item held another element");
        return out;
    }
    // The item stays in the tree without an element: list-item indexes keep their meaning while
    // the visible count falls by one.
    list_.update(*old_leaf, [&](MovableListItem& item) {
        if (!points_to(item, elem_id)) fatal("an element's old list item held another element");
        item.pointed_by.reset();
    });
    out.old_item = old_leaf;
    return out;
}

LeafIndex MovableListState::insert_list_item(size_t index, IdFull id) {
    if (index > list_item_count()) fatal("a list item index lies beyond the list");
    // The id index holds one leaf per id, so a second item with the same id could not be found
    // through it.
    if (id_to_list_item_.contains(id.idlp())) fatal("two list items have one id");
    LeafIndex leaf;
    // Appending covers the empty list too, where there is no leaf to insert before.
    if (index == list_item_count()) {
        leaf = list_.push_back(MovableListItem{id, std::nullopt});
    } else {
        leaf = list_.insert_before(find_by_index(index)->leaf, MovableListItem{id, std::nullopt});
    }
    id_to_list_item_.emplace(id.idlp(), leaf);
    return leaf;
}

// Builds item, element and index entries in one go, without update_elem_pos: the element's
// position is the item's own id, so both sides agree from the start.
void MovableListState::push_decoded_item(IdFull id, std::optional<DecodedElement> element) {
    if (id_to_list_item_.contains(id.idlp())) fatal("two list items have one id");
    std::optional<CompactIdLp> pointed_by;
    if (element) {
        if (elements_.contains(element->elem_id)) fatal("two list items show one element");
        pointed_by = compact(element->elem_id);
        // The child index is filled before the value is moved into the element below.
        if (element->value.kind() == VornValue::Kind::Container) {
            child_containers_.insert_or_assign(element->value.as_container(), element->elem_id);
        }
        elements_.emplace(element->elem_id, MovableListElement{std::move(element->value),
                                                               element->value_id, id.idlp()});
    }
    id_to_list_item_.emplace(id.idlp(), list_.push_back(MovableListItem{id, pointed_by}));
}

// Touches only the element and its child index entry. An item still pointing at the element would
// be left dangling, so callers drain or hide that item first; an unknown id does nothing.
void MovableListState::remove_element(IdLp elem_id) {
    const auto found = elements_.find(elem_id);
    if (found == elements_.end()) return;
    if (found->second.value.kind() == VornValue::Kind::Container) {
        const auto child = child_containers_.find(found->second.value.as_container());
        if (child != child_containers_.end() && child->second == elem_id) {
            child_containers_.erase(child);
        }
    }
    elements_.erase(found);
}

// Walks the items towards their elements, then the elements back to their items, then the child
// index towards its holders, so that a link missing on either side is found.
void MovableListState::check() const {
    list_.check();
    if (list_.size() != id_to_list_item_.size()) fatal("the id index and the list differ in size");
    size_t visible = 0;
    for (auto it = list_.begin(); it != list_.end(); ++it) {
        const std::optional<LeafIndex> leaf = list_item_leaf(it->id.idlp());
        if (!leaf || !(*leaf == it.leaf())) fatal("a list item is missing from the id index");
        if (!it->pointed_by) continue;
        ++visible;
        const MovableListElement* elem = get_element(it->pointed_by->idlp());
        if (!elem) fatal("no entry found for key");
        if (elem->pos != it->id.idlp()) fatal("a visible item's element sits elsewhere");
    }
    for (const auto& [id, elem] : elements_) {
        // An element whose item is absent passes; one whose item exists must be the element that
        // item shows.
        if (const std::optional<LeafIndex> leaf = list_item_leaf(elem.pos)) {
            if (!points_to(list_.elem(*leaf), id)) fatal("an element's item shows another one");
        }
        if (elem.value.kind() == VornValue::Kind::Container) {
            const auto child = child_containers_.find(elem.value.as_container());
            if (child == child_containers_.end()) fatal("a child container is not indexed");
            // Two elements may hold the same container while the index names just one, so the
            // holder's value is compared and not its id.
            const MovableListElement* holder = get_element(child->second);
            if (!holder || !(holder->value == elem.value)) {
                fatal("a child container is indexed under an element without it");
            }
        }
    }
    for (const auto& [child, id] : child_containers_) {
        const MovableListElement* holder = get_element(id);
        if (!holder || holder->value.kind() != VornValue::Kind::Container ||
            !(holder->value.as_container() == child)) {
            fatal("the child index names an element that does not hold the child");
        }
    }
    // Compares the count made by walking the items with the sum cached at the tree's root.
    if (visible != len()) fatal("the visible count differs from the items showing an element");
}

bool operator==(const MovableListState& a, const MovableListState& b) {
    // The sizes are compared first because std::equal with three iterators reads as many items
    // from b as a has.
    return a.elements_ == b.elements_ && a.list_.size() == b.list_.size() &&
           std::equal(a.list_.begin(), a.list_.end(), b.list_.begin());
}

}  // namespace vorn
