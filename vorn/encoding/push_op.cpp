// Folding an op into the op before it when the two continue each other.
#include <algorithm>
#include <limits>

#include "vorn/encoding/change_block.h"

namespace vorn {

namespace {

using L = ListOpContent;

// Capping `delta` at 2^32 and adding in 64 bits keeps the sum from overflowing; an end past the
// range of Counter is held at its maximum.
Counter span_end(Counter counter, uint64_t delta) {
    const int64_t sum =
        int64_t{counter} + static_cast<int64_t>(std::min<uint64_t>(delta, uint64_t{1} << 32));
    return static_cast<Counter>(std::min<int64_t>(sum, std::numeric_limits<Counter>::max()));
}

// A span of length 1 has no direction of its own and runs on either way.
bool runs_forward(int64_t len) {
    return len > 0 || len == -1;
}
bool runs_backward(int64_t len) {
    return len <= 0 || len == 1;
}

// Forward deletes repeat one position, because the text behind slides up: position 3, length 2,
// IDs from counter 10 is continued by position 3 from counter 12. Backward ones step down while
// their IDs run the other way: a single delete at 5 of counter 10 is continued by one at 4 of
// counter 9.
bool deletes_continue(const DeleteSpanWithId& last, const DeleteSpanWithId& next) {
    if (last.id_start.peer != next.id_start.peer) return false;
    const int64_t a = last.span.signed_len;
    const int64_t b = next.span.signed_len;
    if (runs_forward(a) && runs_forward(b) && last.span.pos == next.span.pos &&
        next.id_start.counter == span_end(last.id_start.counter, last.span.len())) {
        return true;
    }
    // A length of 1 may carry either sign, so its backward step is set to -1; a longer span steps
    // by its signed length, -2 taking position 5 to 3. On overflow the deletes stay apart.
    int64_t next_pos;
    if (__builtin_add_overflow(last.span.pos, last.span.len() == 1 ? -1 : a, &next_pos))
        return false;
    return runs_backward(a) && runs_backward(b) && next.span.pos == next_pos &&
           last.id_start.counter == span_end(next.id_start.counter, next.span.len());
}

// Typed text, the commonest, is asked first.
bool list_ops_continue(const L& last, const L& next) {
    if (const auto* a = last.get<L::InsertText>()) {
        const auto* b = next.get<L::InsertText>();
        return b && uint64_t{a->pos} + a->unicode_len == b->pos &&
               a->slice.can_extend_by(b->slice) &&
               uint64_t{a->unicode_start} + a->unicode_len == b->unicode_start;
    }
    if (const auto* a = last.get<L::Insert>()) {
        const auto* b = next.get<L::Insert>();
        if (!b || a->pos + a->slice.atom_len() != b->pos) return false;
        return a->slice.end == b->slice.start || (a->slice.start == SliceRange::kUnknownStart &&
                                                  b->slice.start == SliceRange::kUnknownStart);
    }
    if (const auto* a = last.get<L::Delete>()) {
        const auto* b = next.get<L::Delete>();
        return b && deletes_continue(a->span, b->span);
    }
    return false;
}

}  // namespace

bool op_content_can_merge(const OpContent& last, const OpContent& next) {
    const auto* a = last.get<ListOpContent>();
    const auto* b = next.get<ListOpContent>();
    return a && b && list_ops_continue(*a, *b);
}

bool push_op_merging(std::vector<Op>& ops, Op op) {
    if (!ops.empty()) {
        Op& last = ops.back();
        // Unsigned arithmetic wraps where signed overflow would be undefined. The folded op must
        // stay one unbroken counter range: counter 7 with length 3 takes only an op at 10.
        const auto end = static_cast<Counter>(static_cast<uint32_t>(last.counter) +
                                              static_cast<uint32_t>(op_atom_len(last)));
        if (last.container == op.container && end == op.counter &&
            op_content_can_merge(last.content, op.content)) {
            // Neither pointer is null here, since the merge check passes only for two list
            // contents.
            last.content.get_mut<ListOpContent>()->merge(*op.content.get<ListOpContent>());
            return true;
        }
    }
    ops.push_back(std::move(op));
    return false;
}

}  // namespace vorn
