#include "vorn/state/richtext/fugue_span.h"

namespace vorn {

bool FugueSpan::can_merge(const FugueSpan& right) const {
    // Wide sums: a span that ends at the last counter or lamport has no continuation.
    const int64_t n = content.length();
    if (right.id.peer != id.peer || int64_t{right.id.lamport} != int64_t{id.lamport} + n ||
        int64_t{right.id.counter} != int64_t{id.counter} + n) {
        return false;
    }
    if (right.status != status || right.diff_status != diff_status) return false;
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
