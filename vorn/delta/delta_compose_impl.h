// Composition of DeltaRope; included by delta_rope.h only.
//
// Positions in this delta A are positions of S1, the sequence A makes; a later delta B is read
// at an index into S1 that only grows. Where B reaches past the end of what A covers, it acts
// on the rest of S0 that A keeps untouched: A is padded with a plain Retain, and once B starts
// past A's end its remaining items are appended to A as they are.
#pragma once

#include <algorithm>

namespace vorn {

template <DeltaValuePolicy P, DeltaAttribute A>
void DeltaRope<P, A>::compose(const DeltaRope& other) {
    if (&other == this) {
        const DeltaRope copy = other;
        compose(copy);
        return;
    }
    if (empty()) {
        *this = other;
        return;
    }
    uint64_t index = 0;
    bool appending = false;
    for (const Item& next : other) {
        // index never passes data_len: what a step removes lies at or after it.
        if (appending || index == data_len()) {
            push(next);
            appending = true;
            continue;
        }
        if (const auto* replace = next.as_replace()) {
            compose(replace->value, replace->attr, replace->delete_, index);
            continue;
        }
        const auto* retain = next.as_retain();
        const uint64_t end = index + retain->len;
        if (end > data_len()) push_retain(end - data_len());
        if (!(retain->attr == A{})) apply_attributes(index, end, retain->attr);
        index = end;
    }
}

template <DeltaValuePolicy P, DeltaAttribute A>
void DeltaRope<P, A>::compose(const Value& value, const A& attr, uint64_t delete_len,
                              uint64_t& index) {
    if (index > data_len()) push_retain(index - data_len());
    const uint64_t value_len = P::length(value);
    if (delete_len == 0 && value_len == 0) return;
    uint64_t left = delete_len;
    if (delete_len > 0 && index < data_len()) {
        // The end may be the very end of S1, which the query reports as not found: it is
        // still the end of the last item, and what lies beyond goes into the delete count.
        const BTreeCursor start_at = query(index)->cursor;
        const BTreeCursor end_at = query(std::min(index + delete_len, data_len()))->cursor;
        if (start_at.leaf == end_at.leaf) {
            replace_within(start_at.leaf, start_at.offset, end_at.offset, value, attr, delete_len);
            index += value_len;
            return;
        }
        left = delete_between(start_at, end_at, delete_len);
        if (left == 0 && value_len == 0) return;
    }
    // Queries pass over items of data_len 0, so this lands after A's pure deletes at index.
    insert_at(index, value_len == 0 ? Item::pure_delete(left) : Item::insert(value, attr, left));
    index += value_len;
}

template <DeltaValuePolicy P, DeltaAttribute A>
void DeltaRope<P, A>::apply_attributes(uint64_t from, uint64_t to, const A& attr) {
    const BTreeCursor start_at = query(from)->cursor;
    const std::optional<LeafIndex> stop = cut_at(query(to)->cursor);
    const LeafIndex first = *cut_at(start_at);
    tree_.update_range(first, stop, [&](Item& target) { compose_attributes(target.attr(), attr); });
}

template <DeltaValuePolicy P, DeltaAttribute A>
void DeltaRope<P, A>::replace_within(LeafIndex leaf, uint64_t s, uint64_t e, const Value& value,
                                     const A& attr, uint64_t delete_len) {
    using Trait = DeltaTreeTrait<P, A>;
    std::vector<Item> pieces;
    if (const auto* retain = item(leaf).as_retain()) {
        // Kept units of S0 become removed ones.
        pieces.push_back(Item::retain(s, retain->attr));
        pieces.push_back(Item::insert(value, attr, delete_len));
        pieces.push_back(Item::retain(retain->len - e, retain->attr));
    } else {
        // Values A inserted are cancelled; only a delete past the end of S1 reaches S0, right
        // after what this item already removes.
        Item old = item(leaf);
        auto* replace = old.as_replace();
        const uint64_t value_len = P::length(replace->value);
        const uint64_t from = std::min(s, value_len);
        const uint64_t to = std::min(e, value_len);
        const uint64_t beyond = delete_len > to - from ? delete_len - (to - from) : 0;
        Value tail = detail::cut_value<P>(replace->value, to);
        detail::cut_value<P>(replace->value, from);
        pieces.push_back(Item::insert(std::move(replace->value), replace->attr));
        pieces.push_back(Item::insert(value, attr));
        pieces.push_back(Item::insert(std::move(tail), replace->attr, replace->delete_ + beyond));
    }
    std::vector<Item> kept;
    for (Item& piece : pieces) {
        if (piece.delta_len() == 0) continue;
        if (!kept.empty() && Trait::can_merge(kept.back(), piece))
            Trait::merge_right(kept.back(), std::move(piece));
        else
            kept.push_back(std::move(piece));
    }
    if (kept.empty()) {
        tree_.remove(leaf);
        return;
    }
    tree_.update(leaf, [&](Item& target) { target = std::move(kept.front()); });
    LeafIndex at = leaf;
    for (size_t i = 1; i < kept.size(); ++i)
        at = tree_.insert_after(at, std::move(kept[i]));
}

template <DeltaValuePolicy P, DeltaAttribute A>
uint64_t DeltaRope<P, A>::delete_between(BTreeCursor start, BTreeCursor end, uint64_t delete_len) {
    const std::optional<LeafIndex> stop = cut_at(end);
    const LeafIndex first = *cut_at(start);
    uint64_t left = delete_len;
    tree_.update_range(first, stop, [&](Item& target) {
        if (left == 0) return;  // past the budget only pure deletes remain
        const uint64_t len = target.data_len();
        if (len > left) fatal("assertion failed: *len <= *left_del_len");
        left -= len;
        if (target.is_retain()) {
            target = Item::pure_delete(len);
        } else {
            auto* replace = target.as_replace();
            replace->value = P::empty();
            replace->attr = A{};
        }
    });
    std::vector<LeafIndex> emptied;
    for (std::optional<LeafIndex> at = first; at != stop; at = tree_.next_leaf(*at))
        if (item(*at).delta_len() == 0) emptied.push_back(*at);
    for (const LeafIndex leaf : emptied)
        tree_.remove(leaf);
    return left;
}

}  // namespace vorn
