// ChangeStore ranges: bringing the stored blocks of an ID range into memory, the changes that
// overlap a span, every stored change, and the version-graph nodes of blocks.
#include <fmt/format.h>

#include "vorn/common/fatal.h"
#include "vorn/oplog/change_store.h"
#include "vorn/oplog/change_store_state.h"
#include "vorn/oplog/log.h"

namespace vorn {

namespace {

// An unbounded end carries no meaningful ID, so that case leaves the switch for the final return
// and no key is built from it.
kv::Bound key_bound(const IdBound& bound) {
    switch (bound.kind) {
        case IdBound::Kind::Included:
            return kv::Bound::included(block_key(bound.id));
        case IdBound::Kind::Excluded:
            return kv::Bound::excluded(block_key(bound.id));
        case IdBound::Kind::Unbounded:
            break;
    }
    return kv::Bound::unbounded();
}

}  // namespace

// Works in two steps, because stored blocks are keyed by their first ID. The scan reads the blocks
// that begin inside the range, then load_block_for_id is asked for the one that begins earlier but
// may reach into it. With a block holding counters 0 to 9 and a start of 5, the scan begins at key
// 5 and misses the block.
void ChangeStore::load_blocks_in_range(IdBound start, IdBound end) {
    std::optional<ID> start_id;
    if (start.kind == IdBound::Kind::Included) start_id = start.id;
    // After an excluded bound the first wanted ID is one counter higher; at INT32_MAX it stays
    // put, since adding one would overflow.
    if (start.kind == IdBound::Kind::Excluded)
        start_id =
            ID{start.id.peer, start.id.counter == INT32_MAX ? INT32_MAX : start.id.counter + 1};
    {
        std::lock_guard inner_lock(s_->inner_mutex);
        std::lock_guard kv_lock(s_->external_kv->mutex);
        auto it = s_->external_kv->store->scan(key_bound(start), key_bound(end));
        while (auto pair = it->next()) {
            // Only 12-byte keys are read as block IDs; entries under keys of other lengths are
            // passed over.
            if (pair->first.size() != 12) continue;
            const ID id = block_key_id(pair->first);
            // A block that begins exactly at the start leaves nothing to look for below it.
            if (start_id && *start_id == id) start_id.reset();
            // The block in memory wins over the stored one: it may hold changes not flushed yet,
            // which a reload would drop.
            if (s_->parsed_blocks.contains(id)) continue;
            auto block = ChangesBlock::from_bytes(pair->second);
            if (!block) {
                log_warning(kChangeStoreKvTarget, "failed to decode external change block",
                            id_and_error(id, block.error()));
                continue;
            }
            s_->parsed_blocks.emplace(id, std::make_shared<ChangesBlock>(std::move(*block)));
        }
    }
    if (start_id) load_block_for_id(*start_id);
}

// Gives whole blocks with index ranges into their changes, so nothing is copied out. An empty span
// gives an empty list, and a reversed one is fatal.
std::vector<BlockChangeRange> ChangeStore::get_blocks_in_span(const IdSpan& span) {
    const auto [peer, counters] = span;
    if (counters.start == counters.end) return {};
    if (counters.start > counters.end) fatal("a span should not be reversed");
    load_blocks_in_range(IdBound::included({peer, counters.start}),
                         IdBound::excluded({peer, counters.end}));

    std::lock_guard lock(s_->inner_mutex);
    auto& blocks = s_->parsed_blocks;
    // Begins at the block that starts at or before the span, since that block may hold the span's
    // first counters.
    auto it = last_at_or_below(blocks, ID{peer, counters.start});
    if (it == blocks.end() || it->second->peer != peer) return {};

    std::vector<BlockChangeRange> out;
    for (; it != blocks.end() && it->first < ID{peer, counters.end}; ++it) {
        auto& slot = it->second;
        if (slot->counter_range.end < counters.start) continue;
        if (auto parsed = ensure_block_parsed(slot, *s_->arena); !parsed) {
            log_warning(kChangeStoreTarget, "failed to parse change block",
                        id_and_error(it->first, parsed.error()));
            continue;
        }
        size_t from = 0;
        size_t to = slot->parsed().size();
        // Only a block that sticks out of the span needs a search. With changes starting at 0, 5
        // and 10, each 5 long, the span [3, 8) finds counter 3 in change 0 and counter 7 in change
        // 1, giving from 0 and to 2.
        if (slot->counter_range.start < counters.start || slot->counter_range.end > counters.end) {
            from = slot->change_index(counters.start).index;
            const auto last = slot->change_index(counters.end - 1);
            to = last.found ? last.index + 1 : last.index;
        }
        // A block ending exactly where the span starts gets this far with from equal to to, and is
        // dropped here.
        if (from < to) out.push_back({slot, from, to});
    }
    return out;
}

// The visitor runs while inner_mutex is held, so it must not call back into a store method that
// takes that lock. Blocks that fail to parse are logged and left out.
void ChangeStore::visit_all_changes(const std::function<void(const Change&)>& visitor) {
    load_blocks_in_range(IdBound::unbounded(), IdBound::unbounded());
    std::lock_guard lock(s_->inner_mutex);
    for (auto& [id, slot] : s_->parsed_blocks) {
        if (auto parsed = ensure_block_parsed(slot, *s_->arena); !parsed) {
            log_warning(kChangeStoreTarget, "failed to parse change block",
                        id_and_error(id, parsed.error()));
            continue;
        }
        for (const Change& change : slot->parsed())
            visitor(change);
    }
}

std::optional<std::vector<DagNode>> ChangeStore::dag_nodes_containing(ID id) {
    load_blocks_in_range(IdBound::included(id), IdBound::included(id));
    BlockRef block;
    {
        std::lock_guard lock(s_->inner_mutex);
        auto it = last_at_or_below(s_->parsed_blocks, id);
        if (it == s_->parsed_blocks.end()) return std::nullopt;
        const ChangesBlock& b = *it->second;
        // The nearest block below may belong to another peer or end before the ID, so the ID must
        // be checked against its range.
        if (b.peer != id.peer || id.counter < b.counter_range.start ||
            id.counter >= b.counter_range.end)
            return std::nullopt;
        block = it->second;
    }
    // The reference taken under the lock keeps the block alive and unchanged, so its nodes can be
    // worked out after the lock is released.
    return block->dag_nodes();
}

std::optional<std::vector<DagNode>> ChangeStore::last_dag_nodes_of_peer(PeerID peer) {
    load_block_for_id({peer, INT32_MAX});
    BlockRef block;
    {
        std::lock_guard lock(s_->inner_mutex);
        // No counter of the peer sorts above INT32_MAX, so the nearest entry is the peer's last
        // block, or another peer's when this one has none.
        auto it = last_at_or_below(s_->parsed_blocks, ID{peer, INT32_MAX});
        if (it == s_->parsed_blocks.end() || it->second->peer != peer) return std::nullopt;
        block = it->second;
    }
    return block->dag_nodes();
}

}  // namespace vorn
