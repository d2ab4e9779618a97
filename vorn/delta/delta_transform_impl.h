// Transformation of DeltaRope against a concurrent delta, and of a position across a delta;
// included by delta_rope.h only.
#pragma once

#include <algorithm>
#include <limits>

namespace vorn {

template <DeltaValuePolicy P, DeltaAttribute A>
void DeltaRope<P, A>::transform(const DeltaRope& other, bool self_has_priority) {
    constexpr uint64_t kUnbounded = std::numeric_limits<uint64_t>::max();
    DeltaRope result;
    DeltaIter<P, A> self_iter = iter();
    DeltaIter<P, A> other_iter = other.iter();
    while (self_iter.peek() != nullptr || other_iter.peek() != nullptr) {
        const Item* mine = self_iter.peek();
        const Item* theirs = other_iter.peek();
        const bool other_inserts = theirs != nullptr && theirs->inserts();
        if (mine != nullptr && mine->inserts() && (self_has_priority || !other_inserts)) {
            const auto* replace = mine->as_replace();
            const uint64_t len = P::length(replace->value);
            result.push_insert(replace->value, replace->attr);
            self_iter.advance(len);  // its delete, if any, stays at the front
            continue;
        }
        if (other_inserts) {
            const uint64_t len = theirs->data_len();
            result.push_retain(len);
            other_iter.advance(len);
            continue;
        }
        // Neither inserts here: each front item is a Retain, a pure delete or nothing.
        const uint64_t len = std::min(mine != nullptr ? mine->delta_len() : kUnbounded,
                                      theirs != nullptr ? theirs->delta_len() : kUnbounded);
        const bool other_deleted = theirs != nullptr && theirs->is_replace();
        const bool self_deletes = mine != nullptr && mine->is_replace();
        // An exhausted side keeps what follows as it is.
        A self_attr = mine != nullptr && mine->is_retain() ? mine->attr() : A{};
        if (mine != nullptr) self_iter.advance(len);
        if (theirs != nullptr) other_iter.advance(len);
        if (other_deleted) continue;  // content the other side removed takes this part along
        if (self_deletes)
            result.push_delete(len);
        else
            result.push_retain(len, std::move(self_attr));
    }
    result.trim_trailing_retains();
    *this = std::move(result);
}

template <DeltaValuePolicy P, DeltaAttribute A>
uint64_t DeltaRope<P, A>::transform_position(uint64_t pos) const {
    // index counts units of the new sequence walked so far; pos is read in the new sequence
    // before index and in the old one after it.
    uint64_t index = 0;
    DeltaIter<P, A> walk = iter();
    while (const Item* front = walk.peek()) {
        if (front->is_retain()) {
            index += walk.next().data_len();
            if (index >= pos) break;
        } else if (front->inserts()) {
            if (index == pos) break;
            const uint64_t len = front->data_len();
            walk.advance(len);
            index += len;
            pos += len;
        } else {
            const uint64_t len = walk.next().delta_len();
            pos = pos > len ? pos - len : 0;
            if (pos < index) {
                pos = index;
                break;
            }
        }
    }
    return pos;
}

}  // namespace vorn
