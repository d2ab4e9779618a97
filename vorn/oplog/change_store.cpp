#include "vorn/oplog/change_store.h"

#include <utility>

#include <fmt/format.h>

#include "vorn/common/fatal.h"
#include "vorn/common/op_atoms.h"
#include "vorn/common/op_size.h"
#include "vorn/encoding/change_block.h"
#include "vorn/kv_store/mem_store.h"
#include "vorn/oplog/change_store_state.h"
#include "vorn/oplog/taken_ops.h"

namespace vorn {

namespace {

uint64_t deps_size(const Frontiers& deps) {
    return deps.size() > 1 ? 4 * deps.size() : 4;
}

bool is_insertion(const ListOpContent& list) {
    return list.get<ListOpContent::Insert>() || list.get<ListOpContent::InsertText>();
}

// The block's changes, ready to be changed: a shared list is copied first and the bytes, no
// longer current, are dropped.
std::vector<Change>& changes_mut(ChangesBlock& block) {
    if (!block.changes) fatal("a change block should be parsed here");
    if (block.changes.use_count() > 1)
        block.changes = std::make_shared<std::vector<Change>>(*block.changes);
    block.bytes.reset();
    return *block.changes;
}

// Folds the ops of `change` into `last`, the block's last change; `change` keeps its emptied
// op list.
void merge_into_last(ChangesBlock& block, Change& last, Change& change) {
    const uint64_t len = change.atom_len();
    for (Op& op : change.ops) {
        if (!push_op_merging(last.ops, std::move(op)))
            block.estimated_size += estimate_storage_size(last.ops.back());
    }
    change.ops.clear();
    block.flushed = false;
    block.counter_range.end += static_cast<Counter>(len);
    block.lamport_end = change.lamport + static_cast<Lamport>(len);
}

}  // namespace

ChangesBlock& make_block_mut(std::shared_ptr<ChangesBlock>& slot) {
    // Holders only ever copy the pointer under the store's lock, so a count of one cannot rise
    // behind our back.
    if (slot.use_count() > 1) slot = std::make_shared<ChangesBlock>(*slot);
    return *slot;
}

ChangeStore::ChangeStore(std::shared_ptr<SharedArena> arena,
                         std::shared_ptr<std::atomic<int64_t>> merge_interval)
    : s_(std::make_shared<State>()) {
    s_->arena = std::move(arena);
    s_->merge_interval = std::move(merge_interval);
    s_->external_kv = std::make_shared<kv::KvStoreCell>(std::make_unique<kv::MemKvStore>(
        kv::MemKvStore::kDefaultBlockSize, kv::CompressionType::LZ4, false));
}

const std::shared_ptr<SharedArena>& ChangeStore::arena() const {
    return s_->arena;
}

int64_t ChangeStore::insert_change(Change change, bool split_when_too_large, bool from_local,
                                   BlockJournal* journal) {
    return insert_change_taking(change, split_when_too_large, from_local, journal);
}

int64_t ChangeStore::insert_change_taking(Change& change, bool split_when_too_large,
                                          bool from_local, BlockJournal* journal) {
    // The usual local commit, one op continuing the last local change's last op, folds into
    // that op where it lies: no search, no copy, and, as the op log's lock keeps every other
    // caller out and no holder shares the block, no lock of the store's own. What it does is
    // what the general path below does for such a change.
    if (from_local && !journal && change.ops.size() == 1 &&
        !s_->names_built.load(std::memory_order_relaxed) &&
        s_->local_tail != s_->parsed_blocks.end()) {
        std::shared_ptr<ChangesBlock>& slot = s_->local_tail->second;
        ChangesBlock& block = *slot;
        Op& op = change.ops.front();
        if (slot.use_count() == 1 && block.peer == change.id.peer &&
            block.counter_range.end == change.id.counter && block.changes &&
            block.changes.use_count() == 1 && !block.changes->empty() &&
            !block.changes->back().ops.empty()) {
            Change& last = block.changes->back();
            Op& last_op = last.ops.back();
            const uint64_t len = op_atoms(op);
            // The cheapest checks first.
            if (last_op.container == op.container &&
                op_content_can_merge(last_op.content, op.content) &&
                last.can_merge(change, s_->merge_interval->load()) &&
                // The size of a change of one op and one dep, which the split asks for below;
                // one atom's estimate is a few bytes.
                (!split_when_too_large || len == 1 ||
                 4 + estimate_storage_size(op) <= kMaxBlockSize)) {
                last_op.content.get_mut<ListOpContent>()->merge(*op.content.get<ListOpContent>());
                change.ops.clear();
                block.bytes.reset();
                block.flushed = false;
                block.counter_range.end += static_cast<Counter>(len);
                block.lamport_end = change.lamport + static_cast<Lamport>(len);
                return last.timestamp;
            }
        }
    }

    if (s_->names_built.load(std::memory_order_relaxed)) {
        std::lock_guard names_lock(s_->names_mutex);
        RootNameIndex& names = s_->root_container_names;
        if (names.is_built()) {
            for (const Op& op : change.ops) {
                const auto id = s_->arena->idx_to_id(op.container);
                if (!id || !names.note(*id)) {
                    names.give_up();
                    s_->names_built.store(false, std::memory_order_relaxed);
                    break;
                }
            }
        }
    }

    const uint64_t size = change.estimated_size();
    if (split_when_too_large && size > kMaxBlockSize) {
        const int64_t stored = insert_split(change, journal);
        // A list this long is no keystroke's buffer to reuse: kept, it would hold the whole
        // change's size for as long as the document lives.
        change.ops = std::vector<Op>();
        return stored;
    }

    std::unique_lock lock(s_->inner_mutex);
    auto& blocks = s_->parsed_blocks;
    const ID id = change.id;
    const auto tail = std::exchange(s_->local_tail, blocks.end());
    auto below = blocks.end();
    auto find_previous = [&] {
        below = blocks.lower_bound(id);
        return below != blocks.begin() && std::prev(below)->second->peer == id.peer;
    };
    bool has_previous = false;
    if (from_local && tail != blocks.end() && tail->second->peer == id.peer &&
        tail->second->counter_range.end == id.counter) {
        below = std::next(tail);
        has_previous = true;
    } else {
        has_previous = find_previous();
    }
    if (has_previous && std::prev(below)->second->counter_range.end != id.counter) {
        // The peer's block just before the change may be stored but not in memory yet.
        lock.unlock();
        load_block_for_id({id.peer, id.counter - 1});
        lock.lock();
        has_previous = find_previous();
        if (has_previous && std::prev(below)->second->counter_range.end != id.counter)
            fatal("counter should be continuous");
    }

    // A stored block that does not parse takes no further change: the change starts a block.
    if (has_previous && !ensure_block_parsed(std::prev(below)->second, *s_->arena)) {
        has_previous = false;
    }
    if (has_previous) {
        auto& slot = std::prev(below)->second;
        if (journal && slot->counter_range.start < journal->start_vv.get_or_zero(slot->peer))
            journal->old_blocks.try_emplace(slot->id_start(), slot);

        const int64_t interval = from_local ? s_->merge_interval->load() : 0;
        const uint64_t new_size = slot->estimated_size + size;
        ChangesBlock& block = make_block_mut(slot);
        std::vector<Change>& list = changes_mut(block);
        const bool mergeable = !list.empty() && list.back().can_merge(change, interval);
        bool merge = false;
        if (mergeable && new_size <= kMaxBlockSize) {
            merge = true;
        } else if (mergeable && change.ops.size() == 1 && !list.back().ops.empty()) {
            // A single op that continues the last op only grows it, whatever the block's size.
            const Op& last = list.back().ops.back();
            const Op& op = change.ops.front();
            merge = last.container == op.container &&
                    int64_t{last.counter} + static_cast<int64_t>(op_atom_len(last)) ==
                        int64_t{op.counter} &&
                    op_content_can_merge(last.content, op.content);
        }
        if (merge) {
            const int64_t stored = list.back().timestamp;
            merge_into_last(block, list.back(), change);
            if (from_local) s_->local_tail = std::prev(below);
            return stored;
        }
        if (!mergeable && new_size <= kMaxBlockSize) {
            const uint64_t len = change.atom_len();
            block.estimated_size += size;
            block.flushed = false;
            block.counter_range.end += static_cast<Counter>(len);
            block.lamport_end = change.lamport + static_cast<Lamport>(len);
            const int64_t stored = change.timestamp;
            list.push_back(std::move(change));
            if (from_local) s_->local_tail = std::prev(below);
            return stored;
        }
    }

    const uint64_t len = change.atom_len();
    auto block = std::make_shared<ChangesBlock>();
    block->peer = id.peer;
    block->counter_range = {id.counter, id.counter + static_cast<Counter>(len)};
    block->lamport_start = change.lamport;
    block->lamport_end = change.lamport + static_cast<Lamport>(len);
    block->estimated_size = size;
    block->flushed = false;
    block->changes = std::make_shared<std::vector<Change>>();
    const int64_t stored = change.timestamp;
    block->changes->push_back(std::move(change));
    const auto placed = blocks.insert_or_assign(id, std::move(block)).first;
    if (from_local) s_->local_tail = placed;
    return stored;
}

int64_t ChangeStore::insert_split(Change& change, BlockJournal* journal) {
    const int64_t budget = static_cast<int64_t>(kMaxBlockSize);
    Change piece{.id = change.id,
                 .lamport = change.lamport,
                 .deps = change.deps,
                 .timestamp = change.timestamp,
                 .message = change.message,
                 .ops = {}};
    int64_t size = static_cast<int64_t>(deps_size(change.deps));
    uint64_t total = 0;
    int64_t stored = change.timestamp;
    // Read before the ops move into the pieces.
    const uint64_t expected = change.atom_len();

    const auto close_piece = [&] {
        if (piece.ops.empty()) return;
        // Blocks keep their ops: none keeps the spare room of the list's growth.
        piece.ops.shrink_to_fit();
        const uint64_t n = piece.atom_len();
        const Counter end = piece.id.counter + static_cast<Counter>(n);
        const Lamport lamport = piece.lamport + static_cast<Lamport>(n);
        Change next{.id = {piece.id.peer, end},
                    .lamport = lamport,
                    .deps = Frontiers(ID{piece.id.peer, end - 1}),
                    .timestamp = piece.timestamp,
                    .message = piece.message,
                    .ops = {}};
        stored = insert_change(std::exchange(piece, std::move(next)), false, false, journal);
        total += n;
        size = 4;
    };

    // The op being placed; those after it are still whole in the change.
    size_t at = 0;
    // A piece's list is made once, as long as it will be: the op being placed, whose size `size`
    // holds already, and each later whole op that the room left takes.
    const auto push = [&](Op op) {
        if (piece.ops.capacity() == 0) {
            int64_t used = size;
            size_t count = 1;
            for (size_t next = at + 1; next < change.ops.size(); ++next, ++count) {
                const auto next_size = static_cast<int64_t>(estimate_storage_size(change.ops[next]));
                if (next_size >= budget - used) break;
                used += next_size;
            }
            piece.ops.reserve(count);
        }
        push_op_merging(piece.ops, std::move(op));
    };

    OpTaker taker(change.ops);
    for (; at < change.ops.size(); ++at) {
        Op op = taker.take(at);
        if (static_cast<int64_t>(estimate_storage_size(op)) >= budget - size) close_piece();
        while (true) {
            const int64_t room = budget - size;
            const int64_t op_size = static_cast<int64_t>(estimate_storage_size(op));
            if (op_size <= room) {
                size += op_size;
                push(std::move(op));
                break;
            }
            const ListOpContent* list = op.content.get<ListOpContent>();
            const uint64_t op_len = op_atom_len(op);
            int64_t k = 0;
            if (list && is_insertion(*list)) {
                const bool text = op.container.get_type() == ContainerType::Text;
                k = std::min<int64_t>(static_cast<int64_t>(op_len), text ? room : room / 4);
            } else if (list && list->get<ListOpContent::Delete>()) {
                k = std::min<int64_t>(static_cast<int64_t>(op_len), room);
            } else if (piece.ops.empty()) {
                // Only a piece whose deps fill the budget has no room for a small op: it
                // takes the op whole rather than none.
                size += op_size;
                push(std::move(op));
                break;
            } else {
                fatal("an op that is neither an insertion nor a deletion cannot be cut");
            }
            // Deps alone may fill the first piece; it still carries one atom.
            if (k <= 0 && piece.ops.empty()) k = 1;
            if (k <= 0) fatal("a slice must be longer than 0");
            if (static_cast<uint64_t>(k) >= op_len) {
                size += op_size;
                push(std::move(op));
                break;
            }
            push(op_slice(op, 0, static_cast<uint64_t>(k)));
            close_piece();
            op = op_slice(op, static_cast<uint64_t>(k), op_len);
        }
    }
    if (!piece.ops.empty()) {
        total += piece.atom_len();
        piece.ops.shrink_to_fit();
        stored = insert_change(std::move(piece), false, false, journal);
    }
    if (total != expected)
        fatal("the pieces of a split change should add up to its length");
    return stored;
}

void ChangeStore::rollback_blocks(BlockJournal journal) {
    std::lock_guard lock(s_->inner_mutex);
    auto& blocks = s_->parsed_blocks;
    s_->local_tail = blocks.end();
    for (auto it = blocks.begin(); it != blocks.end();) {
        if (it->first.counter >= journal.start_vv.get_or_zero(it->first.peer)) {
            it = blocks.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& [id, block] : journal.old_blocks)
        blocks.insert_or_assign(id, std::move(block));
}

ImVersionVector ChangeStore::start_vv() const {
    std::lock_guard lock(s_->inner_mutex);
    return s_->start_vv;
}

kv::SharedKvStore ChangeStore::external_kv() const {
    return s_->external_kv;
}

std::vector<BlockRef> ChangeStore::blocks_in_memory() const {
    std::lock_guard lock(s_->inner_mutex);
    std::vector<BlockRef> out;
    out.reserve(s_->parsed_blocks.size());
    for (const auto& [id, block] : s_->parsed_blocks)
        out.push_back(block);
    return out;
}

Bytes block_key(ID id) {
    Bytes key(12);
    for (int i = 0; i < 8; ++i)
        key[i] = static_cast<uint8_t>(id.peer >> (56 - 8 * i));
    const auto counter = static_cast<uint32_t>(id.counter);
    for (int i = 0; i < 4; ++i)
        key[8 + i] = static_cast<uint8_t>(counter >> (24 - 8 * i));
    return key;
}

ID block_key_id(ByteSpan key) {
    if (key.size() != 12)
        fatal(fmt::format("Invalid ID bytes. Expected 12 bytes but got {}", key.size()));
    PeerID peer = 0;
    for (int i = 0; i < 8; ++i)
        peer = (peer << 8) | key[i];
    uint32_t counter = 0;
    for (int i = 8; i < 12; ++i)
        counter = (counter << 8) | key[i];
    return {peer, static_cast<Counter>(counter)};
}

}  // namespace vorn
