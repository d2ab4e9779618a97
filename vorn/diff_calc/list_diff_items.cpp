/*
 * Turns the items a tracker diff yields into a list delta, in the same order. Retains and deletes
 * carry over by length. An insert is either a range of arena slots, pushed as it is, or a marker
 * chunk whose values are first looked up by op id.
 */
#include "vorn/diff_calc/list_diff_items.h"

#include <variant>

#include "vorn/common/fatal.h"
#include "vorn/common/overloaded.h"
#include "vorn/diff_calc/unknown_elements.h"

namespace vorn {

Delta list_items_to_delta(const std::vector<CrdtRopeDelta>& items, ContainerIdx idx, OpLog& oplog,
                          const OnNewContainer* on_new_container) {
    Delta delta;
    for (const CrdtRopeDelta& item : items) {
        std::visit(
            Overloaded{
                [&](const CrdtRopeRetain& retain) {
                    if (retain.len > 0)
                        seq_delta_push(delta, SeqRetain{static_cast<uint64_t>(retain.len), {}});
                },
                [&](const CrdtRopeDelete& del) {
                    if (del.len > 0) seq_delta_push(delta, SeqDelete{del.len, {}});
                },
                [&](const CrdtRopeInsert& insert) {
                    const RichtextChunk& chunk = insert.content;
                    switch (chunk.start()) {
                        // For the marker kinds, start() is a tag and not an arena slot, so these
                        // cases must be sorted out before the slot loop below. A move anchor
                        // stands for a single element, hence the length 1.
                        case RichtextChunk::kMoveAnchor:
                            resolve_unknown_elements(delta, idx, insert.id.peer, insert.id.counter,
                                                     oplog, 1, on_new_container);
                            // Leaves this item's visitor alone; the loop goes on with the next
                            // item.
                            return;
                        // Here end() is the number of elements, as start() is taken up by the tag.
                        case RichtextChunk::kUnknown:
                            resolve_unknown_elements(delta, idx, insert.id.peer, insert.id.counter,
                                                     oplog, chunk.end(), on_new_container);
                            return;
                        case RichtextChunk::kStyleAnchorStart:
                        case RichtextChunk::kStyleAnchorEnd:
                            fatal("internal error: entered unreachable code");
                        default:
                            break;
                    }
                    if (on_new_container) {
                        // The range is half-open: start 4 and end 7 look at slots 4, 5 and 6.
                        for (uint32_t slot = chunk.start(); slot < chunk.end(); ++slot) {
                            const std::optional<VornValue> value = oplog.arena()->get_value(slot);
                            if (value && value->kind() == VornValue::Kind::Container)
                                (*on_new_container)(value->as_container());
                        }
                    }
                    // The pushed slice names its first element by peer, lamport and counter, so a
                    // slot insert without a lamport cannot be expressed. The marker cases above
                    // need peer and counter alone.
                    if (!insert.lamport) fatal("called `Option::unwrap()` on a `None` value");
                    seq_delta_push(
                        delta,
                        SeqInsert{SliceWithId{SliceRange{chunk.start(), chunk.end()},
                                              std::nullopt,
                                              {insert.id.peer, *insert.lamport, insert.id.counter}},
                                  {}});
                },
            },
            item);
    }
    return delta;
}

}  // namespace vorn
