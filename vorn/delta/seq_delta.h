// Sequence deltas: how a list changed, as "keep n, insert these, delete n" items. Pushing keeps a
// delta short and canonical; taking hands a walker the next piece of a given length. Plain
// values, used by one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "vorn/common/debug.h"
#include "vorn/common/ids.h"
#include "vorn/common/list_op.h"
#include "vorn/common/value.h"

namespace vorn {

// Inserted content: a run of stored list values or one value, with the id of its first element.
struct SliceWithId {
    std::variant<SliceRange, VornValue> values;
    std::optional<CompactIdLp> elem_id;
    IdFull id;

    // The range's length, or 1 for a single value.
    uint64_t length() const;
};

struct SeqRetain {
    uint64_t retain = 0;
    Unit attributes;
};
struct SeqInsert {
    SliceWithId insert;
    Unit attributes;
};
struct SeqDelete {
    uint64_t delete_ = 0;  // the field "delete"; the word is taken
    Unit attributes;
};

using SeqDeltaItem = std::variant<SeqRetain, SeqInsert, SeqDelete>;

uint64_t seq_item_length(const SeqDeltaItem& item);

// Never holds two neighbouring retains or two neighbouring deletes.
struct Delta {
    std::vector<SeqDeltaItem> vec;
};

// Appends `item`, merging it into the last item where the two continue each other. An insert
// pushed right after a delete goes in front of that one delete.
void seq_delta_push(Delta& delta, SeqDeltaItem item);

// `walker` holds a delta's remaining items in reverse order, the next one last. Returns the next
// piece of at most n elements (the whole next item when n is absent) and removes it from the
// walker; an empty walker gives a retain of UINT64_MAX. Asking a single-value insert for 0
// elements is a fatal error.
SeqDeltaItem seq_delta_take(std::vector<SeqDeltaItem>& walker, std::optional<uint64_t> n);

void debug_fmt(DebugOut& out, const SliceWithId& slice);
void debug_fmt(DebugOut& out, const SeqDeltaItem& item);
void debug_fmt(DebugOut& out, const Delta& delta);

}  // namespace vorn
