/*
 * Joins and cuts spans of consecutively inserted atoms. can_merge decides whether two neighbours
 * are one run, the merge functions rely on its answer without testing again, and split produces
 * two parts that satisfy it.
 */
#include "vorn/state/richtext/fugue_span.h"

#include "vorn/common/fatal.h"

namespace vorn {

bool FugueSpan::can_merge(const FugueSpan& right) const {
    // Wide sums: a span that ends at the last counter or lamport has no continuation.
    const int64_t n = content.length();
    if (right.id.peer != id.peer || int64_t{right.id.lamport} != int64_t{id.lamport} + n ||
        int64_t{right.id.counter} != int64_t{id.counter} + n) {
        return false;
    }
    if (right.status != status || right.diff_status != diff_status) return false;
    // Each atom of a run has the one before it as left origin. For a span at counter 10 with
    // length 4, the right one must start at 14 and have left origin 13.
    if (!right.origin_left || right.origin_left->peer() != id.peer ||
        int64_t{right.origin_left->counter()} != int64_t{id.counter} + n - 1) {
        return false;
    }
    if (right.origin_right != origin_right) return false;
    if (!content.can_merge(right.content)) return false;
    if (real_id.has_value() != right.real_id.has_value()) return false;
    // A left counter + n of 0x7FFFFFFF cannot be held by a compact id, so it never matches.
    return !real_id || (right.real_id->peer() == real_id->peer() &&
                        int64_t{right.real_id->counter()} == int64_t{real_id->counter()} + n);
}

void FugueSpan::merge_right(const FugueSpan& right) {
    content.merge_right(right.content);
}

// Status, diff_status and origin_right stay as they are, because can_merge required them to be
// equal.
void FugueSpan::merge_left(const FugueSpan& left) {
    id = left.id;
    real_id = left.real_id;
    origin_left = left.origin_left;
    content.merge_left(left.content);
}

// Splitting counter 10, lamport 20, length 5 at offset 2 leaves 10 and 11 here and returns a span
// with counter 12, lamport 22 and left origin 11. Everything not reassigned is copied from this
// span.
FugueSpan FugueSpan::split(uint32_t offset) {
    const uint32_t len = rle_len();
    if (offset == 0 || offset >= len) fatal("a span is only split strictly inside it");
    const auto k = static_cast<Counter>(offset);
    FugueSpan right = *this;
    right.id = {id.peer, id.lamport + offset, id.counter + k};
    if (real_id) right.real_id = CompactId(real_id->peer(), real_id->counter() + k);
    right.origin_left = CompactId(id.peer, id.counter + k - 1);
    // The right part has to be sliced before this span's content is cut down.
    right.content = content.slice(offset, len);
    content = content.slice(0, offset);
    return right;
}

void debug_fmt(DebugOut& out, const Status& status) {
    DebugStruct(out, "Status")
        .field("future", status.future)
        .field("delete_times", status.delete_times)
        .finish();
}

void debug_fmt(DebugOut& out, const FugueSpan& span) {
    DebugStruct(out, "FugueSpan")
        .field("id", span.id)
        .field("real_id", span.real_id)
        .field("status", span.status)
        .field("diff_status", span.diff_status)
        .field("origin_left", span.origin_left)
        .field("origin_right", span.origin_right)
        .field("content", span.content)
        .finish();
}

}  // namespace vorn
