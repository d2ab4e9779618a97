// DeltaRope: the engine's delta, an ordered sequence of Retain and Replace items that turns an
// old sequence (characters, rich-text elements, list values) into a new one, kept in a B-tree
// so that a position is found in O(log n) and long deltas are edited in place. A plain value
// owned by its holder, used by one thread at a time under the holder's lock.
//
// Positions are positions in the new sequence (data_len units) unless said otherwise; the old
// sequence may go on past what the items cover, and that rest is kept as it is. No item has
// delta_len 0: empty pushes and inserts are dropped.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "vorn/btree/btree.h"
#include "vorn/common/debug.h"
#include "vorn/delta/delta_item.h"
#include "vorn/delta/delta_iter.h"

namespace vorn {

template <DeltaValuePolicy P, DeltaAttribute A>
class DeltaRope {
public:
    using Value = typename P::Value;
    using Item = DeltaItem<P, A>;
    using Tree = BTree<DeltaTreeTrait<P, A>>;

    DeltaRope() = default;
    // The items pushed one by one with push().
    static DeltaRope from_items(std::vector<Item> items);

    bool empty() const { return tree_.empty(); }
    // Number of items.
    size_t size() const { return tree_.size(); }
    // Length of the new sequence the items make.
    uint64_t data_len() const { return tree_.root_cache().data_len; }
    uint64_t delta_len() const { return tree_.root_cache().delta_len; }
    typename Tree::Iter begin() const { return tree_.begin(); }
    typename Tree::Iter end() const { return tree_.end(); }
    std::vector<Item> items() const { return {begin(), end()}; }
    const Item& item(LeafIndex leaf) const { return tree_.elem(leaf); }

    // --- Appending ---

    // Appends `item`, merged into the last item when the two join.
    void push(Item item);
    // A Retain, joining a last Retain of equal attributes.
    void push_retain(uint64_t len, A attr = {});
    // A Replace inserting `value`, joining the last item where the values join.
    void push_insert(Value value, A attr = {});
    // Removes `len` more units: added to a last Replace of any attributes, else a pure delete.
    void push_delete(uint64_t len);
    // Removes trailing Retains with default attributes: they change nothing.
    void trim_trailing_retains();

    // --- Positions ---

    // The item holding position `pos` and the offset in it. A position on the boundary of two
    // items selects the later one at offset 0, and items of data_len 0 are passed over; at or
    // past the end the last item is selected with the remainder as offset and `found` false.
    // Absent for an empty rope.
    std::optional<QueryResult> query(uint64_t pos) const;
    // Where the unit at position `pos` stands in the old sequence: none for a unit an item
    // inserts. Past the items, the old sequence's rest, kept as it is.
    std::optional<uint64_t> old_pos(uint64_t pos) const;
    // Inserts `item` at position `pos` (at most data_len; past it is a fatal error), joining
    // it into the item there where possible, else beside it, else splitting that item.
    void insert_at(uint64_t pos, Item item);
    // Inserts a Replace of `value` at `pos`, padding with a plain Retain when `pos` lies past
    // the end.
    void insert_value(uint64_t pos, Value value);

    // --- Composition ---

    // Makes this delta also do `other`'s change: if this turns S0 into S1 and `other` turns S1
    // into S2, this then turns S0 into S2.
    void compose(const DeltaRope& other);
    // Composes one Replace of a later delta at S1 position `index`, which then moves past the
    // inserted value. The callers that walk a later delta themselves use this step.
    void compose(const Value& value, const A& attr, uint64_t delete_len, uint64_t& index);

    // --- Transformation ---

    // Rewrites this delta so that it applies after `other`, both having applied to the same
    // sequence. Where both insert at one place, this delta's insert goes first when
    // `self_has_priority`, else after `other`'s.
    void transform(const DeltaRope& other, bool self_has_priority);
    // Where position `pos` of the old sequence lies in the new one. A position where content
    // is inserted stays in front of it; one inside a removed range moves to its start.
    uint64_t transform_position(uint64_t pos) const;

    DeltaIter<P, A> iter() const { return DeltaIter<P, A>(tree_); }

    // Checks the tree's structure and caches (a fatal error on a fault); for tests.
    void check() const { tree_.check(); }

    friend bool operator==(const DeltaRope& a, const DeltaRope& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    // The first leaf at or after the cursor, splitting the element the cursor cuts.
    std::optional<LeafIndex> cut_at(BTreeCursor at);
    // Lays `attr` onto every item over positions [from, to) of the new sequence.
    void apply_attributes(uint64_t from, uint64_t to, const A& attr);
    // Replaces part [s, e) of one item by an insert of `value` that removes `delete_len`.
    void replace_within(LeafIndex leaf, uint64_t s, uint64_t e, const Value& value, const A& attr,
                        uint64_t delete_len);
    // Turns the items between two cursors into pure deletes of what they kept and drops what
    // they inserted, within a budget of `delete_len` units; returns what is left of it.
    uint64_t delete_between(BTreeCursor start, BTreeCursor end, uint64_t delete_len);

    Tree tree_;
};

// [Retain { len: 3, attr: () }, Replace { ... }]: the items in order.
template <DeltaValuePolicy P, DeltaAttribute A>
void debug_fmt(DebugOut& out, const DeltaRope<P, A>& rope) {
    DebugList list(out);
    for (const auto& item : rope)
        list.item(item);
    list.finish();
}

}  // namespace vorn

#include "vorn/delta/delta_compose_impl.h"
#include "vorn/delta/delta_rope_impl.h"
#include "vorn/delta/delta_transform_impl.h"
