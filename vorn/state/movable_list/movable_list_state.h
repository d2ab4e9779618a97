// MovableListState: the current content of one movable-list container. It keeps the list items
// (positions, each made by one insert or move op and never reordered) apart from the elements
// (the entries users see, each sitting on at most one item), so that concurrent moves and value
// sets merge by op id while positions computed elsewhere still resolve. Used only by the thread
// that holds the document state's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vorn/btree/btree.h"
#include "vorn/common/container_id.h"
#include "vorn/common/container_idx.h"
#include "vorn/common/fatal.h"
#include "vorn/common/ids.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/local_op.h"
#include "vorn/common/value.h"
#include "vorn/delta/list_delta.h"
#include "vorn/state/movable_list/movable_list_diff.h"

namespace vorn {

// How a diff was obtained (vorn/oplog/common_ancestors.h). Only Import compares op ids.
enum class VersionMoveMode : uint8_t;

// The id of a value or position not known yet (an element made by a position change before its
// value, or by a value change before its position).
inline constexpr IdLp kUnknownIdLp{0, kPeerIdMax};

// One position of the sequence.
struct MovableListItem {
    // The insert (one id per inserted value) or move that made the item.
    IdFull id;
    // The element sitting here; none for an invisible item.
    std::optional<CompactIdLp> pointed_by;
    bool operator==(const MovableListItem&) const = default;
};

struct MovableListElement {
    VornValue value;
    // The op that set the value last: the insert itself until a set replaces it.
    IdLp value_id;
    // The op whose list item the element sits on.
    IdLp pos;
    bool operator==(const MovableListElement&) const = default;
};

// MovableListItem { id, pointed_by }
void debug_fmt(DebugOut& out, const MovableListItem& item);
// MovableListElement { value, value_id, pos }
void debug_fmt(DebugOut& out, const MovableListElement& elem);

namespace detail {

struct MovableListCache {
    uint32_t include_dead_len = 0;  // items, visible or not
    uint32_t user_len = 0;          // items showing an element
    bool operator==(const MovableListCache&) const = default;
};

struct MovableListTrait {
    using Elem = MovableListItem;
    using Cache = MovableListCache;
    // Both counts add up, so a change is their difference (modulo 2^32).
    using CacheDiff = MovableListCache;
    static Cache leaf_cache(const Elem& item) { return {1, item.pointed_by ? 1u : 0u}; }
    static Cache combine(std::span<const Cache> children);
    static uint64_t length(const Elem&) { return 1; }
    static CacheDiff cache_diff(const Cache& before, const Cache& after) {
        return {after.include_dead_len - before.include_dead_len, after.user_len - before.user_len};
    }
    static void apply_diff(Cache& cache, const CacheDiff& diff) {
        cache.include_dead_len += diff.include_dead_len;
        cache.user_len += diff.user_len;
    }
};

}  // namespace detail

using MovableListTree = BTree<detail::MovableListTrait>;

// What a position change did: the leaves of the element's new and old items (the old one only
// when it stays in the list), and whether the new item turned from invisible to visible.
struct ElemPosUpdate {
    std::optional<LeafIndex> new_item;
    std::optional<LeafIndex> old_item;
    bool became_visible = false;
};

// Where an event shows a position change: insert at new_index, then delete at old_index, both
// user indexes read after the change.
struct MoveEventIndexes {
    std::optional<size_t> new_index;
    std::optional<size_t> old_index;
    bool operator==(const MoveEventIndexes&) const = default;
};

// The element of a decoded visible item.
struct DecodedElement {
    VornValue value;
    IdLp elem_id;
    IdLp value_id;
};

class MovableListState {
public:
    explicit MovableListState(ContainerIdx idx) : idx_(idx) {}

    ContainerIdx idx() const { return idx_; }

    // --- Reads ---

    // Elements users see.
    size_t len() const { return list_.root_cache().user_len; }
    // Items, visible or not.
    size_t list_item_count() const { return list_.root_cache().include_dead_len; }
    // The items in list order. Valid until the state changes.
    const MovableListTree& list() const { return list_; }
    // Every element, visible or not (a local set may make one that sits nowhere).
    const HashMap<IdLp, MovableListElement>& elements() const { return elements_; }
    // Null when unknown. Valid until the state changes.
    const MovableListElement* get_element(IdLp elem_id) const;
    // The element shown at a visible position; null past the end. Valid until the state
    // changes.
    const MovableListElement* element_at(size_t pos) const;
    // The id of the element shown at a visible position, or none past the end.
    std::optional<IdLp> element_id_at(size_t pos) const;
    // The leaf of the item made by op `id`, or none.
    std::optional<LeafIndex> list_item_leaf(IdLp id) const;
    // The visible position of the element holding the child container, or none when no visible
    // element holds it.
    std::optional<size_t> child_position(const ContainerID& child) const;

    // The visible values in list order.
    std::vector<VornValue> iter_values() const;
    // The list value: the visible values.
    VornValue get_value() const;
    // One insert of every visible value; an empty delta for an empty list. Child containers
    // stay container references.
    ListDeltaRope<VornValue> to_diff() const;

    // --- Index spaces ---

    // The leaf holding list-item index `index`, offset 0; past the last item, the last leaf at
    // offset 1. None for an empty list.
    std::optional<BTreeCursor> find_by_index(size_t index) const;
    // The items before a leaf: visible ones only (a user index) or all (a list-item index).
    size_t path_index(LeafIndex leaf, bool visible_only) const;
    // Where the event of a position change puts the insert and the delete.
    MoveEventIndexes move_event_indexes(const ElemPosUpdate& update) const;

    // --- Changes ---

    // One op of the open transaction with its id; values of an insert come with the op. Returns
    // the child containers the op took out of the list. An op of another container kind is a
    // fatal error; positions are the handler's to check (beyond the list is a fatal error).
    std::vector<ContainerID> apply_local_op(const LocalOpContent& op, IdFull id);
    // Applies a diff of the diff calculator and returns its event: the change of the visible
    // values, inserts that re-show a moved element marked from_move. Child containers stay
    // container references. In the mode Import, a position or value replaces the element's
    // only when its op id is greater; in the other modes the diff states the target.
    ListDeltaRope<VornValue> apply_diff(MovableListInnerDelta diff, VersionMoveMode mode);

    // Sets the element's value and value id, making the element (position unknown) when absent,
    // and keeps the child-container index. Returns the value replaced, or none for a new
    // element.
    std::optional<VornValue> set_elem_value(IdLp elem_id, VornValue value, IdLp value_id);
    // Puts the element on the item made by op `new_pos` (making the element, value Null, when
    // absent). The old item is removed with `remove_old_item`, else left invisible. Nothing
    // happens when the element already sits there.
    ElemPosUpdate update_elem_pos(IdLp elem_id, IdLp new_pos, bool remove_old_item);
    // A new invisible item at list-item index `index` (at most list_item_count()). An id that an
    // item already has is a fatal error.
    LeafIndex insert_list_item(size_t index, IdFull id);
    // Removes the items of list-item range [from, to), giving each to `collect` in order.
    // `collect` must not touch the state's list.
    template <class Collect>
    void drain_range(size_t from, size_t to, Collect&& collect);
    // Appends an item while a state is being decoded, with the element it shows (which then
    // sits on it). An item id or element id already present is a fatal error: the decoder
    // refuses such bytes first.
    void push_decoded_item(IdFull id, std::optional<DecodedElement> element);

    // Verifies every invariant that ties items, elements, the id index and the child index
    // together, and the tree's caches; a fatal error names the first one broken. O(n); for
    // tests.
    void check() const;

    // The same items in the same order and the same elements; the container index and the
    // child index (which follows from the elements) are not compared.
    friend bool operator==(const MovableListState& a, const MovableListState& b);

private:
    void remove_element(IdLp elem_id);
    // The user index of list-item index `index`; the end of the list is allowed.
    size_t user_index_at(size_t index) const;
    void compose_position_change(ListDeltaRope<VornValue>& event, const VornValue& value,
                                 const ElemPosUpdate& update, bool from_move) const;

    ContainerIdx idx_;
    MovableListTree list_;
    HashMap<IdLp, LeafIndex> id_to_list_item_;
    HashMap<IdLp, MovableListElement> elements_;
    HashMap<ContainerID, IdLp> child_containers_;
};

template <class Collect>
void MovableListState::drain_range(size_t from, size_t to, Collect&& collect) {
    if (from > to || to > list_item_count()) fatal("a list item range lies beyond the list");
    if (from == to) return;
    const LeafIndex first = find_by_index(from)->leaf;
    std::optional<LeafIndex> end;
    if (to < list_item_count()) end = find_by_index(to)->leaf;
    list_.remove_range(first, end, [&](MovableListItem&& item) {
        id_to_list_item_.erase(item.id.idlp());
        collect(std::move(item));
    });
}

}  // namespace vorn
