/*
 * Turns the ops below a start version into an updates blob, if they are few and small enough, and
 * builds a new document from such a blob. The blob function first checks two op counts, then walks
 * the changes to estimate their size against kReplaySizeCap, and only then encodes. The size
 * helpers pass a remaining limit down, so the walk stops soon after the cap is passed. The replay
 * function imports the blob, then adds the containers the exported state holds, with their
 * parents, since the imported ops alone may not bring them all.
 */
#include "vorn/doc/trimmed_history_replay.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "vorn/common/fatal.h"
#include "vorn/common/list_op.h"
#include "vorn/common/overloaded.h"
#include "vorn/doc/commit.h"
#include "vorn/doc/document_record.h"
#include "vorn/doc/import.h"
#include "vorn/encoding/blob_header.h"
#include "vorn/encoding/updates_codec.h"

namespace vorn {

namespace {

// Flat charge for each op and for each value, nested ones included, so that many tiny items still
// add up towards the cap.
constexpr uint64_t kEntrySize = 16;

// Sticks at the maximum, since a sum that wrapped round would look small and slip under the cap.
uint64_t saturating_add(uint64_t a, uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// What is left of `limit` after `used`; 0 once used passes it.
uint64_t left_of(uint64_t limit, uint64_t used) {
    return used >= limit ? 0 : limit - used;
}

// Size of the op's payload alone; op_size adds the fixed part. A result above `limit` only says
// that the limit was passed, as the walk may have stopped early.
uint64_t content_size(OpLog& oplog, const Op& op, uint64_t limit) {
    return op.content.visit(
        Overloaded{
            [&](const ListOpContent& list) -> uint64_t {
                if (const auto* insert = list.get<ListOpContent::Insert>()) {
                    uint64_t total = 0;
                    for (uint32_t slot = insert->slice.start; slot < insert->slice.end; ++slot) {
                        const std::optional<VornValue> value = oplog.arena()->get_value(slot);
                        if (value)
                            total = saturating_add(
                                total, estimated_value_size(*value, left_of(limit, total)));
                        if (total > limit) break;
                    }
                    return total;
                }
                if (const auto* text = list.get<ListOpContent::InsertText>())
                    return text->slice.size();
                if (const auto* set = list.get<ListOpContent::Set>())
                    return estimated_value_size(*set->value, limit);
                if (const auto* start = list.get<ListOpContent::StyleStart>()) {
                    const uint64_t key = start->key.as_str().size();
                    return saturating_add(key,
                                          estimated_value_size(*start->value, left_of(limit, key)));
                }
                return 0;  // deletes, moves and style ends
            },
            [&](const MapSet& set) -> uint64_t {
                const uint64_t key = set.key.as_str().size();
                if (!set.value) return key;
                return saturating_add(key, estimated_value_size(*set.value, left_of(limit, key)));
            },
            [&](const TreeOpRef& tree) -> uint64_t {
                return tree->position ? tree->position->size() : 0;
            },
            [&](const FutureContent& future) -> uint64_t {
                // A counter op has no payload beyond the flat charge op_size already made.
                if (future.get<FutureContent::Counter>()) return 0;
                return limit < kEntrySize ? limit + 1 : kEntrySize;
            },
        });
}

// `total` is what earlier ops used, so the payload gets only what the cap still leaves. With 20
// left under the cap and a non-root container, fixed is 16 and limit 4; a number set in a map
// under an empty key then counts as 5, making 21, and the caller sees the cap passed.
uint64_t op_size(OpLog& oplog, const Op& op, uint64_t total) {
    uint64_t fixed = kEntrySize;
    if (const std::optional<ContainerID> id = oplog.arena()->idx_to_id(op.container);
        id && id->is_root())
        fixed += id->name().as_str().size();
    const uint64_t limit = left_of(left_of(kReplaySizeCap, total), fixed);
    return saturating_add(fixed, content_size(oplog, op, limit));
}

// The trimmed changes' estimated size, stopping once it passes the cap; none when it does.
std::optional<uint64_t> estimate_trimmed(OpLog& oplog, const std::vector<IdSpan>& spans) {
    uint64_t total = 0;
    for (const IdSpan& span : spans) {
        for (const BlockChangeRange& range : oplog.change_store().get_blocks_in_span(span)) {
            const std::vector<Change>& changes = range.block->parsed();
            for (size_t i = range.from; i < range.to; ++i) {
                const Change& change = changes[i];
                const int64_t k = change.id.counter;
                // Blocks and changes can reach past the span, so both are clipped to it. For span
                // 0..10 and a change covering 6..14, lo is 6 and hi is 10; an op at 8 of length 5
                // gets from 0 and until 2, so only its first two atoms count. The signed 64-bit
                // type lets lo - op.counter go negative.
                const int64_t lo = std::max<int64_t>(span.counter.start, k);
                const int64_t hi = std::min<int64_t>(span.counter.end, change.ctr_end());
                if (lo >= hi) continue;
                if (change.message) total = saturating_add(total, change.message->size());
                if (total > kReplaySizeCap) return std::nullopt;
                for (const Op& op : change.ops) {
                    const int64_t len = static_cast<int64_t>(op_atom_len(op));
                    const int64_t from = std::max<int64_t>(lo - op.counter, 0);
                    const int64_t until = std::min<int64_t>(hi - op.counter, len);
                    if (from >= until) continue;
                    const Op cut = from > 0 || until < len
                                       ? op_slice(op, static_cast<uint64_t>(from),
                                                  static_cast<uint64_t>(until))
                                       : op;
                    total = saturating_add(total, op_size(oplog, cut, total));
                    if (total > kReplaySizeCap) return std::nullopt;
                }
            }
        }
    }
    return total;
}

// Registers the container in `into` with its chain of parents as `from` records them, top
// first. A container made after the root has no op in the fresh document's history, which
// alone would tell its arena where the container hangs.
void copy_parent_chain(SharedArena& from, SharedArena& into, ContainerIdx idx,
                       const ContainerID& id) {
    // Built from the container upwards and walked in reverse below, so each parent is registered
    // before the child that needs its index.
    std::vector<ContainerID> chain{id};
    std::optional<ContainerIdx> up = from.get_parent(idx);
    // A chain never runs longer than the containers it passes through.
    while (up && chain.size() <= from.lengths().container_count) {
        const std::optional<ContainerID> parent = from.idx_to_id(*up);
        if (!parent) fatal("a container of the state should be in the arena");
        chain.push_back(*parent);
        up = from.get_parent(*up);
    }
    std::optional<ContainerIdx> parent;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const ContainerIdx registered = into.register_container(*it);
        // A parent the arena already records, for instance from the import, is left as it is.
        if (!into.recorded_parent(registered)) into.set_parent(registered, parent);
        parent = registered;
    }
}

}  // namespace

// Exact only up to `limit`; a larger result means just "too big". With limit 40, a list of three
// numbers costs 16, then 16 more; the third has 8 left, returns 9, and the total of 41 ends the
// loop. Each nesting level has at least 16 less to spend, which also bounds the recursion on
// deeply nested values.
uint64_t estimated_value_size(const VornValue& value, uint64_t limit) {
    if (limit < kEntrySize) return limit + 1;
    switch (value.kind()) {
        case VornValue::Kind::String:
            return saturating_add(kEntrySize, value.as_string().size());
        case VornValue::Kind::Binary:
            return saturating_add(kEntrySize, value.as_binary().size());
        case VornValue::Kind::List: {
            uint64_t total = kEntrySize;
            for (const VornValue& item : value.as_list()) {
                total = saturating_add(total, estimated_value_size(item, left_of(limit, total)));
                if (total > limit) break;
            }
            return total;
        }
        case VornValue::Kind::Map: {
            uint64_t total = kEntrySize;
            for (const auto& [key, item] : value.as_map()) {
                total = saturating_add(total, key.size());
                if (total > limit) break;
                total = saturating_add(total, estimated_value_size(item, left_of(limit, total)));
                if (total > limit) break;
            }
            return total;
        }
        default:
            return kEntrySize;
    }
}

// None means the history is too long, too large or not worth replaying given how few ops are kept;
// a failed encoding is fatal instead. The count checks come first because they need no walk over
// the changes.
std::optional<Bytes> trimmed_history_blob(OpLog& oplog, const VersionVector& start_vv,
                                          uint64_t kept, uint64_t trimmed) {
    if (trimmed > kReplayMaxTrimmedOps || kept < kReplayMinKeptOps) return std::nullopt;
    std::vector<IdSpan> spans;
    // The version's counter is an exclusive end: 5 gives the span 0..5, atoms 0 to 4. Peers at
    // zero have nothing to replay.
    for (const auto& [peer, counter] : start_vv)
        if (counter > 0) spans.push_back({peer, {0, counter}});
    if (!spans.empty() && !estimate_trimmed(oplog, spans)) return std::nullopt;
    Result<Bytes, VornEncodeError> blob = encode_blob_with_header(
        EncodeMode::UpdatesBody, kBlobHeaderLen, [&](Bytes& out) -> Result<void, VornEncodeError> {
            encode_updates_in_range(oplog, spans, out);
            return {};
        });
    if (!blob) fatal("an updates blob of the trimmed history should be written");
    return std::move(*blob);
}

// An import error goes back to the caller. The state locks are taken only after the import and
// then held together while the containers are copied.
Result<VornDoc, VornError> replay_into_fresh_document(const VornDoc& exported, ByteSpan blob) {
    VornDoc fresh = VornDoc::new_doc();
    TRY(import(fresh, blob));
    fresh->config.text_styles->replace(
        exported->config.text_styles->read([](const auto& config) { return config; }));
    auto from = exported->state->lock();
    auto into = fresh->state->lock();
    const uint32_t slots = static_cast<uint32_t>(from->store().inner().slot_count());
    for (uint32_t slot = 0; slot < slots; ++slot) {
        // A slot's kind is known only from its wrapper, so each lookup uses Map as a placeholder.
        // The index used from here on must be rebuilt with wrapper->kind().
        const ContainerWrapper* wrapper =
            from->store().inner().slot(ContainerIdx::from_type_and_slot(ContainerType::Map, slot));
        if (!wrapper) continue;
        const ContainerIdx idx = ContainerIdx::from_type_and_slot(wrapper->kind(), slot);
        const std::optional<ContainerID> id = exported->arena->idx_to_id(idx);
        if (!id) fatal("a container of the state should be in the arena");
        copy_parent_chain(*exported->arena, *fresh->arena, idx, *id);
        into->store().ensure_container(*id);
    }
    return fresh;
}

}  // namespace vorn
