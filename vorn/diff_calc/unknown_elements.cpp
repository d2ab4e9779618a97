/*
 * Turns a run of one peer's atom ids back into the content they inserted and appends it to a
 * delta. The run is first split at the shallow root: the lower part is read from the root's stored
 * state, the rest from the ops in the change store. The lower part is pushed first, so its inserts
 * precede those of the stored ops.
 */
#include "vorn/diff_calc/unknown_elements.h"

#include <algorithm>
#include <functional>

#include "vorn/common/fatal.h"
#include "vorn/common/list_op.h"
#include "vorn/diff_calc/shallow_root_reads.h"

namespace vorn {

namespace {

// The stored ops of the container inside the span, each cut to it, with the id of its first
// atom.
void for_each_stored_op(OpLog& oplog, ContainerIdx idx, const IdSpan& span,
                        const std::function<void(const Op&, const IdFull&)>& visit) {
    for (const BlockChangeRange& range : oplog.change_store().get_blocks_in_span(span)) {
        const std::vector<Change>& changes = range.block->parsed();
        for (size_t i = range.from; i < range.to; ++i) {
            const Change& change = changes[i];
            for (const Op& op : change.ops) {
                if (op.container != idx) continue;
                const auto len = static_cast<Counter>(op_atom_len(op));
                // An op at counter 10 of length 5, against a span from 12 to 14, gives offsets 2
                // to 4. An op that starts inside the span gives a negative start, which is raised
                // to 0.
                const Counter from = std::max<Counter>(span.counter.start - op.counter, 0);
                const Counter until = std::min<Counter>(span.counter.end - op.counter, len);
                // True for an op wholly outside the span, and for any op when the span is empty.
                if (from >= until) continue;
                const Op cut = from > 0 || until < len ? op_slice(op, from, until) : op;
                // Lamports rise in step with counters inside a change: if the change starts at
                // counter 8 with lamport 20, a cut at counter 12 gets lamport 24.
                visit(cut, {span.peer,
                            change.lamport + static_cast<Lamport>(cut.counter - change.id.counter),
                            cut.counter});
            }
        }
    }
}

// Ops below `root` of the peer lie before the shallow root: the change store lacks them, and
// only the root's stored state holds their content.
struct SplitRun {
    Counter root = 0;
    Counter end = 0;
    IdSpan stored;
};

SplitRun split_at_root(OpLog& oplog, PeerID peer, Counter counter, uint64_t count) {
    if (peer == kPeerIdMax) fatal("assertion `left != right` failed");
    const Counter root = oplog.dag().shallow_start_vv().get_or_zero(peer);
    const Counter end = counter + static_cast<Counter>(count);
    const Counter from = std::max(counter, root);
    // With the root at 10, 7 atoms from counter 6 leave 6 to 10 for the root state and store 10 to
    // 13. 3 atoms from counter 2 end at 5, and the outer max makes the stored span an empty 10 to
    // 10 instead of one that runs backwards.
    return {root, end, {peer, {from, std::max(end, from)}}};
}

}  // namespace

void resolve_unknown_elements(Delta& delta, ContainerIdx idx, PeerID peer, Counter counter,
                              OpLog& oplog, uint64_t count,
                              const OnNewContainer* on_new_container) {
    const SplitRun run = split_at_root(oplog, peer, counter, count);
    if (counter < run.root) {
        for (SliceWithId& item :
             root_list_elements(oplog, idx, peer, counter, std::min(run.end, run.root))) {
            // Items read from the root must carry their value themselves. The callback comes
            // before the push, because the push moves away the item that `value` refers to.
            const VornValue& value = std::get<VornValue>(item.values);
            if (on_new_container && value.kind() == VornValue::Kind::Container)
                (*on_new_container)(value.as_container());
            seq_delta_push(delta, SeqInsert{std::move(item), {}});
        }
    }
    for_each_stored_op(oplog, idx, run.stored, [&](const Op& op, const IdFull& id) {
        const ListOpContent* content = op.content.get<ListOpContent>();
        if (!content) fatal("called `Option::unwrap()` on a `None` value");
        if (const auto* insert = content->get<ListOpContent::Insert>()) {
            if (on_new_container) {
                // The slots are looked up in the arena only when there is a callback to tell; the
                // delta itself gets the slot range, not the values.
                for (uint32_t slot = insert->slice.start; slot < insert->slice.end; ++slot) {
                    const std::optional<VornValue> value = oplog.arena()->get_value(slot);
                    if (value && value->kind() == VornValue::Kind::Container)
                        (*on_new_container)(value->as_container());
                }
            }
            seq_delta_push(delta, SeqInsert{SliceWithId{insert->slice, std::nullopt, id}, {}});
        } else if (const auto* move = content->get<ListOpContent::Move>()) {
            seq_delta_push(
                delta,
                SeqInsert{SliceWithId{VornValue::null(),
                                      CompactIdLp(move->elem_id.peer, move->elem_id.lamport), id},
                          {}});
        }
    });
}

void resolve_unknown_text(richtext::RichtextDiff& delta, ContainerIdx idx, PeerID peer,
                          Counter counter, OpLog& oplog, uint64_t count) {
    const SplitRun run = split_at_root(oplog, peer, counter, count);
    if (counter < run.root) {
        for (richtext::TextChunk& chunk :
             root_text_chunks(oplog, idx, peer, counter, std::min(run.end, run.root)))
            delta.push_insert(richtext::RichtextElem(std::move(chunk)));
    }
    // Stricter than the list case, which passes over ops that are neither inserts nor moves: here
    // an op other than a text insert is fatal.
    for_each_stored_op(oplog, idx, run.stored, [&](const Op& op, const IdFull& id) {
        const ListOpContent* content = op.content.get<ListOpContent>();
        if (!content) fatal("internal error: entered unreachable code");
        const auto* text = content->get<ListOpContent::InsertText>();
        if (!text) fatal("internal error: entered unreachable code: " + debug(*content));
        delta.push_insert(richtext::RichtextElem(richtext::TextChunk(text->slice, id)));
    });
}

}  // namespace vorn
