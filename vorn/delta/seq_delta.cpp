/*
 * Builds sequence deltas by pushing items and uses them up by taking pieces. A push lifts the last
 * item off the vector, joins the new one to it where both are retains, both are deletes or both
 * are inserts that run on, and puts the result back; an insert that meets a trailing delete goes
 * in ahead of it. A take works at the end of a reversed list, so removing the next item is a pop,
 * and it cuts that item in two when fewer elements are wanted.
 */
#include "vorn/delta/seq_delta.h"

#include <utility>

#include "vorn/common/fatal.h"

namespace vorn {

namespace {

// Whether `next` continues `last`: adjacent stored ranges whose ids run on without a gap.
bool inserts_continue(const SliceWithId& last, const SliceWithId& next) {
    // A single value on either side never joins. For ranges, 3..7 with counter 10 is continued
    // only by a range that starts at 7 with counter 14, the same peer and a lamport 4 higher.
    const auto* a = std::get_if<SliceRange>(&last.values);
    const auto* b = std::get_if<SliceRange>(&next.values);
    if (!a || !b || a->end != b->start) return false;
    const int64_t len = a->atom_len();
    // The sums are made in 64 bits, so an id near the top of its range cannot wrap round into a
    // false match.
    return next.id.peer == last.id.peer &&
           int64_t{next.id.lamport} == int64_t{last.id.lamport} + len &&
           int64_t{next.id.counter} == int64_t{last.id.counter} + len;
}

// Pushes `next` after `last`, which has been taken off the end of `items`: merged into it where
// the two continue each other, else both in order.
void push_after(std::vector<SeqDeltaItem>& items, SeqDeltaItem last, SeqDeltaItem next) {
    if (auto* a = std::get_if<SeqInsert>(&last)) {
        if (const auto* b = std::get_if<SeqInsert>(&next);
            b && inserts_continue(a->insert, b->insert)) {
            // Moving the end is enough: the id names the first element, and that is still the one
            // `last` began with.
            std::get<SliceRange>(a->insert.values).end = std::get<SliceRange>(b->insert.values).end;
            items.push_back(std::move(last));
            return;
        }
    }
    if (auto* a = std::get_if<SeqRetain>(&last)) {
        if (const auto* b = std::get_if<SeqRetain>(&next)) {
            // Attributes are Unit and so cannot differ, which leaves only the lengths to add: 2
            // and 3 give one retain of 5.
            a->retain += b->retain;
            items.push_back(std::move(last));
            return;
        }
    }
    items.push_back(std::move(last));
    items.push_back(std::move(next));
}

}  // namespace

uint64_t SliceWithId::length() const {
    if (const auto* range = std::get_if<SliceRange>(&values)) return range->atom_len();
    return 1;
}

uint64_t seq_item_length(const SeqDeltaItem& item) {
    if (const auto* r = std::get_if<SeqRetain>(&item)) return r->retain;
    if (const auto* d = std::get_if<SeqDelete>(&item)) return d->delete_;
    return std::get<SeqInsert>(item).insert.length();
}

void seq_delta_push(Delta& delta, SeqDeltaItem item) {
    auto& items = delta.vec;
    if (items.empty()) {
        items.push_back(std::move(item));
        return;
    }
    // From here the last item is out of the vector, so each path below has to push it back, alone
    // or merged.
    SeqDeltaItem last = std::move(items.back());
    items.pop_back();

    if (const auto* del = std::get_if<SeqDelete>(&item)) {
        if (auto* last_del = std::get_if<SeqDelete>(&last)) {
            last_del->delete_ += del->delete_;
            items.push_back(std::move(last));
        } else {
            items.push_back(std::move(last));
            items.push_back(std::move(item));
        }
        return;
    }

    if (std::holds_alternative<SeqInsert>(item) && std::holds_alternative<SeqDelete>(last)) {
        // Inserts go before deletes, so that equal changes give equal deltas.
        if (items.empty()) {
            items.push_back(std::move(item));
            items.push_back(std::move(last));
            return;
        }
        // The item ahead of the delete is lifted off too, so that the insert can join it. With
        // [insert A, delete 3], pushing a B that continues A gives [insert AB, delete 3]; a B that
        // does not gives [A, B, delete 3].
        SeqDeltaItem before = std::move(items.back());
        items.pop_back();
        push_after(items, std::move(before), std::move(item));
        items.push_back(std::move(last));
        return;
    }

    push_after(items, std::move(last), std::move(item));
}

SeqDeltaItem seq_delta_take(std::vector<SeqDeltaItem>& walker, std::optional<uint64_t> n) {
    if (walker.empty()) return SeqRetain{UINT64_MAX, {}};
    SeqDeltaItem& next = walker.back();
    const uint64_t want = n.value_or(UINT64_MAX);
    // An absent n counts as UINT64_MAX and so takes the whole item. Past this test want is below
    // the length, so each cut leaves a non-empty rest: taking 2 from a retain of 5 returns 2 and
    // leaves 3.
    if (want >= seq_item_length(next)) {
        SeqDeltaItem whole = std::move(next);
        walker.pop_back();
        return whole;
    }

    if (auto* r = std::get_if<SeqRetain>(&next)) {
        r->retain -= want;
        return SeqRetain{want, r->attributes};
    }
    if (auto* d = std::get_if<SeqDelete>(&next)) {
        d->delete_ -= want;
        return SeqDelete{want, d->attributes};
    }
    auto& ins = std::get<SeqInsert>(next);
    auto* range = std::get_if<SliceRange>(&ins.insert.values);
    // A single value has length 1, so it gets this far only when want is 0.
    if (!range) fatal("a single-value insert cannot be split");
    // want < length <= UINT32_MAX, so the sums below stay within the range's words.
    const auto k = static_cast<uint32_t>(want);
    SliceRange taken{range->start, range->start + k};
    // Both pieces of an unknown range must keep the marker as their start, so the rest shrinks at
    // its end; raising its start would make it look like real positions. A known range 10..15 cut
    // at 2 gives 10..12 and leaves 12..15.
    if (range->start == SliceRange::kUnknownStart) {
        range->end -= k;
    } else {
        range->start += k;
    }
    // The taken piece copies the id before the lines below move it on, because it keeps the first
    // element and the rest now begins k elements later.
    SeqInsert out{SliceWithId{taken, std::nullopt, ins.insert.id}, ins.attributes};
    ins.insert.id.lamport += k;
    // Adding in unsigned arithmetic avoids signed overflow, which would be undefined.
    ins.insert.id.counter = static_cast<Counter>(static_cast<uint32_t>(ins.insert.id.counter) + k);
    return out;
}

void debug_fmt(DebugOut& out, const SliceWithId& slice) {
    // The values print as the two sides of an either-or: Left(range) or Right(value).
    std::string values;
    // The nested text is built in its own buffer with the same flags as `out`, so it follows the
    // same alternate and hex settings when it is placed as a ready-made entry.
    DebugOut values_out(values, out.alternate(), out.hex());
    if (const auto* range = std::get_if<SliceRange>(&slice.values)) {
        DebugTuple(values_out, "Left").field(*range).finish();
    } else {
        DebugTuple(values_out, "Right").field(std::get<VornValue>(slice.values)).finish();
    }
    DebugStruct(out, "SliceWithId")
        .entry("values", values)
        .field("elem_id", slice.elem_id)
        .field("id", slice.id)
        .finish();
}

void debug_fmt(DebugOut& out, const SeqDeltaItem& item) {
    if (const auto* r = std::get_if<SeqRetain>(&item)) {
        DebugStruct(out, "Retain")
            .field("retain", r->retain)
            .field("attributes", r->attributes)
            .finish();
    } else if (const auto* i = std::get_if<SeqInsert>(&item)) {
        DebugStruct(out, "Insert")
            .field("insert", i->insert)
            .field("attributes", i->attributes)
            .finish();
    } else {
        const auto& d = std::get<SeqDelete>(item);
        DebugStruct(out, "Delete")
            .field("delete", d.delete_)
            .field("attributes", d.attributes)
            .finish();
    }
}

void debug_fmt(DebugOut& out, const Delta& delta) {
    DebugStruct(out, "Delta").field("vec", delta.vec).finish();
}

}  // namespace vorn
