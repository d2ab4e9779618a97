// The list state's side of diffs and local ops: checking and applying the internal list diff,
// reporting changes as list event diffs, and applying the ops of the open transaction.
#include <fmt/format.h>

#include "vorn/common/fatal.h"
#include "vorn/common/overloaded.h"
#include "vorn/state/list/list_state.h"

namespace vorn {

namespace {

// The values an insert item brings: its one value, or its range of the arena's values.
std::vector<VornValue> inserted_values(const SliceWithId& slice, const SharedArena& arena) {
    if (const auto* value = std::get_if<VornValue>(&slice.values)) return {*value};
    const SliceRange& range = std::get<SliceRange>(slice.values);
    // An empty range brings no values, and the arena is not asked for them.
    if (range.atom_len() == 0) return {};
    return arena.get_values(range.start, range.end);
}

// Registers every child container among `values`, so that the event's reader can reach it.
void register_children(std::span<const VornValue> values, SharedArena& arena) {
    for (const VornValue& value : values)
        if (value.kind() == VornValue::Kind::Container)
            arena.register_container(value.as_container());
}

// Groups the values into runs and pushes one insert per run, in list order and with default
// metadata. The runs are temporaries, so they are moved into the diff.
void push_inserts(ListEventDiff& diff, const std::vector<VornValue>& values) {
    for (ListValueRun<VornValue>& run : list_values_to_delta_runs<VornValue>(values))
        diff.push_insert(std::move(run), ListDeltaMeta{});
}

// a + b, or the largest value when that overflows: still above any length.
uint64_t saturating_add(uint64_t a, uint64_t b) {
    // Without the cap, 2 + UINT64_MAX would wrap to 1 and pass a comparison with the length.
    uint64_t sum;
    return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

std::unexpected<VornError> misfit(std::string message) {
    return std::unexpected<VornError>(
        VornError::Unknown{message_with_location(std::move(message))});
}

}  // namespace

// Walks the diff without touching the state, tracking the position p and the length n that the
// list would have after the items so far. On a list of 3, retain 2 gives p = 2, delete 1 gives n =
// 2, and an insert of two values gives p = 4 and n = 4. An error names the position and length at
// the item that does not fit.
Result<void, VornError> ListState::check_diff(const Delta& diff) const {
    uint64_t p = 0;
    uint64_t n = len();
    for (const SeqDeltaItem& item : diff.vec) {
        if (const auto* retain = std::get_if<SeqRetain>(&item)) {
            p = saturating_add(p, retain->retain);
            if (p > n)
                return misfit(
                    fmt::format("list diff retains {} items but state only has {}", p, n));
        } else if (const auto* insert = std::get_if<SeqInsert>(&item)) {
            if (p > n)
                return misfit(fmt::format("list diff inserts at {} but state only has {}", p, n));
            // Inserted values lie before the position afterwards, so both the position and the
            // length grow.
            const uint64_t count = insert->insert.length();
            p += count;
            n += count;
        } else {
            const uint64_t d = std::get<SeqDelete>(item).delete_;
            // A delete leaves p where it is: the elements after the gap move down to it. The sum
            // is capped, so a huge count is refused and the subtraction below cannot go under
            // zero.
            if (saturating_add(p, d) > n) {
                return misfit(
                    fmt::format("list diff deletes {} at {} but state only has {}", d, p, n));
            }
            n -= d;
        }
    }
    return {};
}

// Applies the items in order, with p counted in the list as already changed by the earlier ones.
// It makes no bounds check of its own; check_diff walks the same items beforehand without changing
// anything, and it is the one that can report a misfit as an error.
void ListState::apply_diff(const Delta& diff, SharedArena& arena) {
    uint64_t p = 0;
    for (const SeqDeltaItem& item : diff.vec) {
        std::visit(Overloaded{
                       [&](const SeqRetain& retain) { p += retain.retain; },
                       [&](const SeqDelete& del) { delete_range(p, p + del.delete_, nullptr); },
                       [&](const SeqInsert& insert) {
                           std::vector<VornValue> values = inserted_values(insert.insert, arena);
                           // Read before the vector is moved into insert_batch, as p must advance
                           // by the number of values inserted.
                           const size_t count = values.size();
                           insert_batch(p, std::move(values), insert.insert.id);
                           p += count;
                       },
                   },
                   item);
    }
}

// Makes the same changes as apply_diff and builds the event in the same pass, item for item. The
// event holds the inserted values themselves, not the arena range they may have come from.
ListEventDiff ListState::apply_diff_and_convert(const Delta& diff, SharedArena& arena) {
    ListEventDiff event;
    uint64_t p = 0;
    for (const SeqDeltaItem& item : diff.vec) {
        std::visit(Overloaded{
                       [&](const SeqRetain& retain) {
                           event.push_retain(retain.retain);
                           p += retain.retain;
                       },
                       [&](const SeqDelete& del) {
                           delete_range(p, p + del.delete_, nullptr);
                           event.push_delete(del.delete_);
                       },
                       [&](const SeqInsert& insert) {
                           std::vector<VornValue> values = inserted_values(insert.insert, arena);
                           register_children(values, arena);
                           // The event takes its copy of the values here, before insert_batch
                           // below is given the vector itself.
                           push_inserts(event, values);
                           const size_t count = values.size();
                           insert_batch(p, std::move(values), insert.insert.id);
                           p += count;
                       },
                   },
                   item);
    }
    return event;
}

// Describes the whole state as a change from an empty list: inserts alone, with no retain or
// delete. An empty state has no values to insert.
ListEventDiff ListState::to_diff(SharedArena& arena) const {
    const std::vector<VornValue> values = to_vec();
    register_children(values, arena);
    ListEventDiff event;
    push_inserts(event, values);
    return event;
}

// Applies one insert or delete and returns the ids that delete_range collects in `removed`; after
// an insert the result is empty. The diff methods above pass null there instead. Another kind of
// op is fatal.
std::vector<ContainerID> ListState::apply_local_op(const LocalOpContent& content, IdFull id) {
    std::vector<ContainerID> removed;
    if (const auto* insert = std::get_if<LocalOpContent::Insert>(&content.variant())) {
        insert_batch(insert->pos, insert->values, id);
    } else if (const auto* del = std::get_if<ListOpContent::Delete>(&content.variant())) {
        // A backward span of -s deletions ends at pos.
        const DeleteSpan& span = del->span.span;
        // Both directions become a half-open range. Position 3 with length 2 gives [3, 5);
        // position 4 with length -2 gives start 4 - 2 + 1 = 3 and end 5, the same two elements. A
        // length of 0 gives an empty range.
        const int64_t start = span.signed_len > 0 ? span.pos : span.pos + span.signed_len + 1;
        const int64_t end = span.signed_len > 0 ? span.pos + span.signed_len : span.pos + 1;
        // Position 0 with length -2 gives start -1, which the cast to size_t below would turn into
        // a huge index.
        if (start < 0) fatal("a list delete range is beyond the list");
        delete_range(static_cast<size_t>(start), static_cast<size_t>(end), &removed);
    } else {
        fatal("a list state was given an op that is neither an insert of values nor a delete");
    }
    return removed;
}

}  // namespace vorn
