// Appending, position queries and insertion of DeltaRope; included by delta_rope.h only.
#pragma once

#include <algorithm>

namespace vorn {

namespace detail {

// Descends by data_len: the first child whose data_len exceeds the remaining position (the
// last child when none does), so boundaries select the later item and pure deletes are passed.
template <DeltaValuePolicy P, DeltaAttribute A>
struct DataPosQuery {
    // What is left of the position after the children passed so far; in the leaf it becomes the
    // cursor offset.
    uint64_t remaining;

    ChildPick find_child(std::span<const Len> caches) {
        return pick_child_by_measure(
            caches, remaining, [](const Len& len) { return len.data_len; }, Bias::Right);
    }
    LeafPick find_in_leaf(const DeltaItem<P, A>& item) const {
        // Not found at or past the end of the new sequence, and so for a pure delete, whose
        // data_len is 0.
        return {remaining, remaining < item.data_len()};
    }
};

}  // namespace detail

template <DeltaValuePolicy P, DeltaAttribute A>
DeltaRope<P, A> DeltaRope<P, A>::from_items(std::vector<Item> items) {
    DeltaRope rope;
    // Pushing can join or drop items, so the rope may hold fewer than the list.
    for (Item& item : items)
        rope.push(std::move(item));
    return rope;
}

template <DeltaValuePolicy P, DeltaAttribute A>
void DeltaRope<P, A>::push(Item item) {
    if (item.delta_len() == 0) return;
    tree_.push(std::move(item));
}

template <DeltaValuePolicy P, DeltaAttribute A>
void DeltaRope<P, A>::push_retain(uint64_t len, A attr) {
    push(Item::retain(len, std::move(attr)));
}

template <DeltaValuePolicy P, DeltaAttribute A>
void DeltaRope<P, A>::push_insert(Value value, A attr) {
    push(Item::insert(std::move(value), std::move(attr)));
}

template <DeltaValuePolicy P, DeltaAttribute A>
void DeltaRope<P, A>::push_delete(uint64_t len) {
    if (len == 0) return;
    // Unlike DeltaTreeTrait::can_merge this ignores attributes, since removed units carry none:
    // after a Replace that inserts 2 and removes 1, push_delete(3) makes it remove 4.
    if (const std::optional<LeafIndex> last = tree_.last_leaf(); last && item(*last).is_replace()) {
        tree_.update(*last, [&](Item& target) { target.as_replace()->delete_ += len; });
        return;
    }
    // The last item is a Retain or there is none, so there is nothing to join.
    tree_.push_back(Item::pure_delete(len));
}

template <DeltaValuePolicy P, DeltaAttribute A>
void DeltaRope<P, A>::trim_trailing_retains() {
    while (const std::optional<LeafIndex> last = tree_.last_leaf()) {
        const Item& tail = item(*last);
        // Stops at a Replace, and at a Retain with attributes, which does change the units it
        // keeps.
        if (!tail.is_retain() || !(tail.attr() == A{})) return;
        tree_.remove(*last);
    }
}

template <DeltaValuePolicy P, DeltaAttribute A>
std::optional<QueryResult> DeltaRope<P, A>::query(uint64_t pos) const {
    return tree_.query(detail::DataPosQuery<P, A>{pos});
}

template <DeltaValuePolicy P, DeltaAttribute A>
std::optional<uint64_t> DeltaRope<P, A>::old_pos(uint64_t pos) const {
    // With Retain 2, delete 3, insert 1, data_len is 3 and old_len 5, so position 4 maps to 5 + 1
    // = 6. This return also covers the empty rope, for which the query below would be absent.
    if (pos >= data_len()) return tree_.root_cache().old_len + (pos - data_len());
    const BTreeCursor at = query(pos)->cursor;
    if (!item(at.leaf).is_retain()) return std::nullopt;
    return tree_.sum_before(at.leaf, [](const Len& len) { return len.old_len; }) + at.offset;
}

template <DeltaValuePolicy P, DeltaAttribute A>
void DeltaRope<P, A>::insert_at(uint64_t pos, Item new_item) {
    if (new_item.delta_len() == 0) return;
    if (pos > data_len()) fatal("a delta item is inserted past the end of its delta");
    if (empty()) {
        push(std::move(new_item));
        return;
    }
    const BTreeCursor at = query(pos)->cursor;
    const Item& there = item(at.leaf);
    // The offset does not matter here: units kept with equal attributes are alike, so a longer
    // Retain says the same as a split one.
    if (new_item.is_retain() && there.is_retain() && new_item.attr() == there.attr()) {
        tree_.update(at.leaf,
                     [&](Item& target) { target.as_retain()->len += new_item.as_retain()->len; });
        return;
    }
    if (new_item.is_replace() && there.is_replace()) {
        auto* incoming = new_item.as_replace();
        // Queries pass over pure deletes, so one is found here only as the last item, with pos at
        // data_len.
        if (!new_item.inserts() && !there.inserts()) {
            tree_.update(at.leaf,
                         [&](Item& target) { target.as_replace()->delete_ += incoming->delete_; });
            return;
        }
        if constexpr (DeltaInsertsInPlace<P>) {
            // The joined delete runs after all of the item's values; no old units lie between the
            // two deletes, so they simply add up. The value is passed as const, so after a refusal
            // new_item is still whole for the insert below.
            if (new_item.attr() == there.attr() && tree_.update(at.leaf, [&](Item& target) {
                    auto* replace = target.as_replace();
                    if (!P::try_insert(replace->value, at.offset, incoming->value)) return false;
                    replace->delete_ += incoming->delete_;
                    return true;
                })) {
                return;
            }
        }
    }
    tree_.insert(at, std::move(new_item));
}

template <DeltaValuePolicy P, DeltaAttribute A>
void DeltaRope<P, A>::insert_value(uint64_t pos, Value value) {
    if (pos > data_len()) push_retain(pos - data_len());
    // Padding has made pos equal to data_len if it lay beyond: with data_len 3 and pos 5, a Retain
    // of 2 is added first. Pushing puts the value after a trailing pure delete too.
    if (pos == data_len())
        push(Item::insert(std::move(value)));
    else
        insert_at(pos, Item::insert(std::move(value)));
}

// A caller cutting both ends of a range cuts the end first; cutting the start first could shorten
// the item that the end cursor's offset counts in.
template <DeltaValuePolicy P, DeltaAttribute A>
std::optional<LeafIndex> DeltaRope<P, A>::cut_at(BTreeCursor at) {
    if (at.offset == 0) return at.leaf;
    // Measured in delta_len, so a cursor behind the values of a Replace still cuts off its delete:
    // for insert 2, delete 3 at offset 2, the delete of 3 becomes its own item. Absent when the
    // cursor is at the end of the last item.
    if (at.offset >= item(at.leaf).delta_len()) return tree_.next_leaf(at.leaf);
    return tree_.split(at);
}

}  // namespace vorn
