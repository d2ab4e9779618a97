/*
 * Finds places in the rope by active length, marks ranges of it deleted and reads back the changes
 * recorded on its spans. Position lookups run an ActiveQuery down the tree; delete_ uses one to
 * find its first atom, then hands over to delete_in_span or delete_across, depending on whether
 * the range fits in one span. Both call notify on a piece before marking it, and report the leaves
 * that took in moved atoms. Changes go through the tree's update calls so that the cached sums
 * stay right. clear_diff_status and CrdtRopeDiffIter depend on those sums to find changed spans.
 */
#include "vorn/state/richtext/tracker/crdt_rope.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "vorn/common/fatal.h"
#include "vorn/common/overloaded.h"

namespace vorn {

namespace {

uint64_t active_len_of(const CrdtRopeCache& cache) {
    return static_cast<uint64_t>(cache.len);
}

// Works on a leaf's cache and on a subtree's alike, because combine adds the counts up.
bool has_changes(const CrdtRopeCache& cache) {
    return cache.changed_num > 0;
}

// Target counters stop at the largest counter instead of wrapping.
Counter saturating_add(Counter counter, uint64_t k) {
    return static_cast<Counter>(
        std::min<int64_t>(int64_t{counter} + static_cast<int64_t>(k), INT32_MAX));
}

// Descends by active length. Left-biased, a position on a boundary stays in the child before it
// and an inactive span is reached only at offset 0; right-biased, it goes on to the child after.
struct ActiveQuery {
    // On arrival in a leaf this is read as the offset inside that span.
    uint64_t remaining;
    Bias bias;

    ChildPick find_child(std::span<const CrdtRopeCache> caches) {
        return pick_child_by_measure(caches, remaining, active_len_of, bias);
    }
    LeafPick find_in_leaf(const FugueSpan& span) const {
        // The flag is true only when an atom sits at the offset: in a span of 4, offset 3 gives
        // true, while 4, the end, gives false.
        if (span.is_activated()) return {remaining, remaining < span.rle_len()};
        if (bias == Bias::Left) return {0, remaining == 0};
        return {remaining, remaining == 0};
    }
};

// The delete's change to one span: deleted once, and given the target id when it has none.
void mark_deleted(FugueSpan& span, PeerID tp, Counter target) {
    // Set, not incremented: delete_ checks that the first span is active and delete_across skips
    // inactive ones. A real_id that is already there is kept, so the target id never renames a
    // span.
    span.status.delete_times = 1;
    if (!span.real_id) span.real_id = CompactId(tp, target);
}

}  // namespace

CrdtRopeCache CrdtRopeTrait::combine(std::span<const Cache> children) {
    Cache sum;
    for (const Cache& c : children) {
        sum.len += c.len;
        sum.changed_num += c.changed_num;
    }
    return sum;
}

void debug_fmt(DebugOut& out, const CrdtRopeDelta& delta) {
    std::visit(
        Overloaded{
            [&](const CrdtRopeRetain& retain) {
                DebugTuple(out, "Retain").field(retain.len).finish();
            },
            [&](const CrdtRopeDelete& del) { DebugTuple(out, "Delete").field(del.len).finish(); },
            [&](const CrdtRopeInsert& insert) {
                DebugStruct(out, "Insert")
                    .field("content", insert.content)
                    .field("id", insert.id)
                    .field("lamport", insert.lamport)
                    .finish();
            },
        },
        delta);
}

void SplitRecord::push(LeafIndex leaf) {
    // Checked before the write, which would otherwise land past the two-element array.
    if (count_ == leaves_.size()) fatal("a split record holds at most two leaves");
    leaves_[count_++] = leaf;
}

void record_deleted_span(bool reversed, std::vector<IdSpan>& spans, const FugueSpan& piece) {
    const Counter c = piece.id.counter;
    const auto m = static_cast<Counter>(piece.rle_len());
    // A piece of 3 atoms from counter 5 gives {7, 4} when reversed, naming 7, 6, 5, and {5, 8}
    // otherwise.
    if (reversed && m > 0) {
        spans.push_back({piece.id.peer, {c + m - 1, c - 1}});
    } else {
        spans.push_back({piece.id.peer, {c, c + m}});
    }
}

void capture_deleted_id(std::optional<ID>& slot, const FugueSpan& piece) {
    // Overwrites the slot, so after several pieces the id of the last one remains.
    slot = piece.id.id();
}

std::optional<QueryResult> CrdtRope::find_by_pos(uint32_t pos) const {
    return tree_.query(ActiveQuery{pos, Bias::Left});
}

std::optional<QueryResult> CrdtRope::find_active_at(uint32_t pos) const {
    return tree_.query(ActiveQuery{pos, Bias::Right});
}

std::vector<SplitRecord> CrdtRope::delete_(PeerID tp, Counter tc, uint32_t pos, uint32_t len,
                                           bool reversed, const DeleteNotify& notify) {
    if (len == 0) return {};
    if (reversed && len > 1) {
        // Last atom first, so each is notified in the order the op deleted it.
        std::vector<SplitRecord> records;
        // Going down also keeps the lower positions valid, since each deletion only shifts what
        // lies after it. With pos 4, len 3 and tc 10, position 6 gets target 12, then 5 gets 11
        // and 4 gets 10.
        for (uint32_t k = len; k-- > 0;) {
            const std::vector<SplitRecord> one =
                delete_(tp, saturating_add(tc, k), pos + k, 1, false, notify);
            records.insert(records.end(), one.begin(), one.end());
        }
        return records;
    }
    // Added in 64 bits so that the sum cannot wrap. With len at least 1, passing this check also
    // means the rope has an active atom for the query below to find.
    if (uint64_t{pos} + len > static_cast<uint64_t>(this->len()))
        fatal("a deleted range runs past the end of the sequence");
    const QueryResult at = *find_active_at(pos);
    const FugueSpan& first = span(at.cursor.leaf);
    if (!first.is_activated()) fatal("assertion failed: elem.is_activated()");
    // In a span of 5 entered at offset 2, a length of 3 still fits, while 4 goes on into later
    // spans.
    if (at.cursor.offset + len <= first.rle_len())
        return delete_in_span(tp, tc, at.cursor, len, notify);
    return delete_across(tp, tc, at.cursor, pos, len, notify);
}

std::vector<SplitRecord> CrdtRope::delete_in_span(PeerID tp, Counter tc, BTreeCursor at,
                                                  uint32_t len, const DeleteNotify& notify) {
    const LeafIndex leaf = at.leaf;
    const auto offset = static_cast<uint32_t>(at.offset);
    // A copy: the pieces are cut from it, and the leaf itself changes only in the update below.
    FugueSpan head = span(leaf);
    const uint32_t span_len = head.rle_len();
    // The whole span goes, so no atoms change leaf and there is nothing to report.
    if (offset == 0 && len == span_len) {
        notify(head);
        update(leaf, [&](FugueSpan& s) { mark_deleted(s, tp, tc); });
        return {};
    }
    // Up to three pieces: the first stays in this leaf (the kept head, or the deleted piece when
    // the range starts the span), the others follow it.
    FugueSpan second = head.split(offset > 0 ? offset : len);
    std::optional<FugueSpan> third;
    if (offset > 0 && offset + len < span_len) third = second.split(len);
    FugueSpan& deleted = offset > 0 ? second : head;
    // Must come before the marking, as notify is promised a piece that is still active.
    notify(deleted);
    mark_deleted(deleted, tp, tc);
    update(leaf, [&](FugueSpan& s) { s = std::move(head); });

    SplitRecord record;
    if (third) {
        const LeafIndex middle = tree_.insert_after(leaf, std::move(second));
        record.push(middle);
        record.push(tree_.insert_after(middle, std::move(*third)));
        return {record};
    }
    // A lone further piece first joins the span after it where it continues that one, so a
    // run deleted from its end backwards stays one span.
    const std::optional<LeafIndex> next = tree_.next_leaf(leaf);
    if (next && tree_.same_parent(leaf, *next) && second.can_merge(span(*next))) {
        update(*next, [&](FugueSpan& s) { s.merge_left(second); });
        record.push(*next);
    } else {
        record.push(tree_.insert_after(leaf, std::move(second)));
    }
    return {record};
}

std::vector<SplitRecord> CrdtRope::delete_across(PeerID tp, Counter tc, BTreeCursor start,
                                                 uint32_t pos, uint32_t len,
                                                 const DeleteNotify& notify) {
    // Being left-biased, this lands just after the last deleted atom, so a range that ends on a
    // span boundary needs no split there.
    const BTreeCursor end = find_by_pos(pos + len)->cursor;
    SplitRecord record;
    // The part to delete stays in end.leaf and the rest moves to the new leaf, which is why
    // next_leaf(end.leaf) serves as the exclusive bound below.
    if (const std::optional<LeafIndex> right = tree_.split(end)) record.push(*right);
    LeafIndex first = start.leaf;
    if (const std::optional<LeafIndex> right = tree_.split(start)) {
        record.push(*right);
        first = *right;
    }
    Counter target = tc;
    tree_.update_range(first, tree_.next_leaf(end.leaf), [&](FugueSpan& s) {
        if (!s.is_activated()) return;
        notify(s);
        mark_deleted(s, tp, target);
        // Advances over active atoms only. With tc 10 and spans of 3 active, 2 inactive and 4
        // active atoms, the targets are 10 and 13. It advances even where a span kept its own
        // real_id.
        target = saturating_add(target, s.rle_len());
    });
    if (record.leaves().empty()) return {};
    return {record};
}

void CrdtRope::clear_diff_status() {
    std::optional<LeafIndex> at;
    while ((at = tree_.next_leaf_where(at, has_changes)))
        update(*at, [](FugueSpan& s) { s.diff_status.reset(); });
}

CrdtRopeDiffIter CrdtRope::get_diff() const {
    return CrdtRopeDiffIter(*this);
}

std::strong_ordering CrdtRope::compare_leaf_pos(std::optional<LeafIndex> a,
                                                std::optional<LeafIndex> b) const {
    if (!a) return b ? std::strong_ordering::greater : std::strong_ordering::equal;
    if (!b) return std::strong_ordering::less;
    return tree_.compare_order(*a, *b);
}

std::optional<CrdtRopeDelta> CrdtRopeDiffIter::next() {
    if (pending_) return std::exchange(pending_, std::nullopt);
    while (!done_) {
        last_ = rope_->tree().next_leaf_where(last_, has_changes);
        if (!last_) break;
        const FugueSpan& s = rope_->span(*last_);
        const bool was_active = s.status.is_activated();
        // A recorded change that leaves the span equally active or inactive yields nothing.
        if (was_active == s.diff_status->is_activated()) continue;
        const auto at = static_cast<int64_t>(rope_->tree().sum_before(*last_, active_len_of));
        const int64_t gap = at - cursor_;
        if (was_active) {
            const CrdtRopeDelta del = CrdtRopeDelete{s.rle_len()};
            // A delete uses up positions of the current version; an insert does not, as its atoms
            // are not active there. A deleted span of 2 at position 5 yields Retain(5), Delete(2)
            // and moves the cursor to 7, so an insert at 7 follows without a retain.
            cursor_ = at + s.rle_len();
            if (gap <= 0) return del;
            pending_ = del;
            return CrdtRopeRetain{gap};
        }
        if (!s.real_id) fatal("a span that comes in with a recorded change has no real_id");
        const CrdtRopeDelta insert = CrdtRopeInsert{
            s.content, s.real_id->id(),
            s.id.peer == kPeerIdMax ? std::nullopt : std::optional<Lamport>(s.id.lamport)};
        if (gap <= 0) return insert;
        cursor_ = at;
        pending_ = insert;
        return CrdtRopeRetain{gap};
    }
    // Needed because last_ is empty by now, and searching from an empty leaf would start over at
    // the first change.
    done_ = true;
    return std::nullopt;
}

}  // namespace vorn
