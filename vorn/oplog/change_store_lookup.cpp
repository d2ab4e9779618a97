// ChangeStore lookups: a change by ID, by lamport, an op inside a change. Each looks in the
// blocks held in memory first and falls back to the stored blocks.
#include <algorithm>

#include <fmt/format.h>

#include "vorn/common/fatal.h"
#include "vorn/common/leb128.h"
#include "vorn/oplog/change_store.h"
#include "vorn/oplog/change_store_state.h"
#include "vorn/oplog/log.h"

namespace vorn {

// Finds a peer's changes and ops by counter or by lamport. On a miss in memory the stored block is
// decoded, parsed and put into the map of memory blocks, where later lookups find it. The lamport
// lookups share one search, which narrows a counter range over the memory blocks and hands its
// upper bound to a scan of both places. The inner mutex is held throughout, and the kv mutex is
// taken inside it. Blocks that fail to decode or parse are logged and not returned.
std::string id_and_error(ID id, const VornError& error) {
    return fmt::format("id={} err={}", to_string(id), error.message());
}

namespace {

// The first 12-byte key at or below `key`, greatest first, with its value.
std::optional<kv::KvPair> last_block_at_or_below(const kv::KvStore& store, ByteSpan key) {
    // The block found can belong to a lower peer or end before the ID asked for, which is left to
    // the caller to check.
    auto it = store.scan(kv::Bound::unbounded(), kv::Bound::included(key));
    while (auto pair = it->next_back()) {
        // The version entries share the store under two-byte keys and can fall between blocks.
        if (pair->first.size() == 12) return pair;
    }
    return std::nullopt;
}

// The lamport start of a stored block, read from the numbers that open every block: counter
// start, counter length, lamport start and lamport length, each a u32 varint.
Result<Lamport, std::string> read_lamport_start(ByteSpan bytes) {
    ByteReader in(bytes);
    Lamport lamport_start = 0;
    for (const std::string_view field :
         {"counter start", "counter length", "lamport start", "lamport length"}) {
        // Varints differ in width, so the first two have to be read to reach the third. The fourth
        // is read too, so a header cut short there is an error.
        const auto value = read_leb128_u32(in);
        if (!value)
            return std::unexpected(
                fmt::format("Failed to read {}: {}", field, leb128_error_text(value.error())));
        if (field == "lamport start") lamport_start = *value;
    }
    return lamport_start;
}

int64_t midpoint(int64_t a, int64_t b) {
    return (a + b) / 2;
}

}  // namespace

std::optional<BlockChangeRef> ChangeStore::get_change(ID id) {
    std::lock_guard inner_lock(s_->inner_mutex);
    auto& blocks = s_->parsed_blocks;
    std::shared_ptr<ChangesBlock> found;
    auto it = last_at_or_below(blocks, id);
    // The nearest block below can be another peer's or stop short: with a block over 0 to 10,
    // counter 12 goes on to the stored blocks.
    if (it != blocks.end() && it->second->peer == id.peer &&
        id.counter < it->second->counter_range.end) {
        if (auto parsed = ensure_block_parsed(it->second, *s_->arena); !parsed) {
            log_warning(kChangeStoreKvTarget, "failed to parse cached change block",
                        id_and_error(it->first, parsed.error()));
            return std::nullopt;
        }
        found = it->second;
    } else {
        std::lock_guard kv_lock(s_->external_kv->mutex);
        const auto pair = last_block_at_or_below(*s_->external_kv->store, block_key(id));
        if (!pair) return std::nullopt;
        const ID start = block_key_id(pair->first);
        auto block = ChangesBlock::from_bytes(pair->second);
        if (!block) {
            log_warning(kChangeStoreKvTarget, "failed to decode external change block",
                        id_and_error(start, block.error()));
            return std::nullopt;
        }
        if (start.peer != id.peer || start.counter > id.counter ||
            id.counter >= block->counter_range.end)
            return std::nullopt;
        auto slot = std::make_shared<ChangesBlock>(std::move(*block));
        if (auto parsed = ensure_block_parsed(slot, *s_->arena); !parsed) {
            log_warning(kChangeStoreKvTarget, "failed to parse external change block",
                        id_and_error(start, parsed.error()));
            return std::nullopt;
        }
        blocks.insert_or_assign(start, slot);
        found = std::move(slot);
    }
    const auto index = found->change_index(id.counter);
    if (!index.found) fatal("a block that covers a counter should hold its change");
    return BlockChangeRef{std::move(found), index.index};
}

// Brings in the stored block at or below the ID without parsing it; it may end before the ID. A
// block already in memory under that key stays, since it may hold changes not yet flushed.
void ChangeStore::load_block_for_id(ID id) {
    std::lock_guard inner_lock(s_->inner_mutex);
    std::lock_guard kv_lock(s_->external_kv->mutex);
    const auto pair = last_block_at_or_below(*s_->external_kv->store, block_key(id));
    if (!pair) return;
    const ID start = block_key_id(pair->first);
    if (start.peer != id.peer || s_->parsed_blocks.contains(start)) return;
    auto block = ChangesBlock::from_bytes(pair->second);
    if (!block) {
        log_warning(kChangeStoreKvTarget, "failed to decode external change block",
                    id_and_error(start, block.error()));
        return;
    }
    s_->parsed_blocks.emplace(start, std::make_shared<ChangesBlock>(std::move(*block)));
}

// Gives the peer's last change that starts at or before lamport x, relying on lamports rising with
// counters. It walks the memory blocks down from the newest, and bisects over counters when x lies
// far below. Blocks that start at or above hi are known to start after x, so when the loop ends
// without a block, the fallback need only search below hi.
std::optional<BlockChangeRef> ChangeStore::get_change_by_lamport_lte(PeerID peer, Lamport x) {
    std::lock_guard inner_lock(s_->inner_mutex);
    auto& blocks = s_->parsed_blocks;
    // Counters are kept in 64 bits so that no midpoint overflows.
    int64_t hi = INT32_MAX;
    int64_t lo = 0;
    bool bisecting = false;
    int iterations = 0;
    const auto key = [&](int64_t counter) { return ID{peer, static_cast<Counter>(counter)}; };
    auto r_begin = blocks.lower_bound(key(0));
    auto r_end = blocks.lower_bound(key(INT32_MAX));
    // Selects blocks by where they start, in [start, end); one that begins earlier and runs into
    // the range is not in it.
    const auto set_range = [&](int64_t start, int64_t end) {
        r_begin = blocks.lower_bound(key(start));
        r_end = blocks.lower_bound(key(end));
    };

    std::shared_ptr<ChangesBlock>* found = nullptr;
    while (!found) {
        if (bisecting && ++iterations > 128) {
            log_warning(kChangeStoreKvTarget,
                        "get_change_by_lamport_lte binary search did not converge; falling back "
                        "to kv scan");
            break;
        }
        if (r_begin == r_end) {
            if (!bisecting) break;
            // No memory block starts in the range tried, so the search moves up. With lo 0 and hi
            // 40000, lo becomes 20000 and blocks starting below 30000 are tried; once hi is at
            // most 4096 above lo, the rest is walked.
            lo = midpoint(lo, hi);
            if (hi - lo >= 4097) {
                set_range(0, midpoint(hi, lo));
            } else {
                set_range(lo, hi);
                bisecting = false;
            }
            continue;
        }
        --r_end;
        auto& slot = r_end->second;
        const int64_t start = slot->counter_range.start;
        if (x < slot->lamport_start) {
            if (!bisecting && slot->lamport_start - x <= 32768) {
                hi = start;
                continue;
            }
            // For x 100 and a block at lamport 90000 and counter 40000, hi becomes 40000 and the
            // last block starting below 20000 is tried. If that also starts after x, hi becomes
            // 20000.
            hi = bisecting ? midpoint(hi, lo) : start;
            set_range(0, midpoint(hi, lo));
            bisecting = true;
            continue;
        }
        if (bisecting) {
            // Bisecting may have jumped over blocks, so only one that contains x is taken.
            if (x < slot->lamport_end) {
                found = &slot;
                continue;
            }
            lo = midpoint(lo, hi);
            set_range(0, midpoint(hi, lo));
            continue;
        }
        // While walking, x may lie past this block's end, so it must adjoin the block above. If
        // that one started at 300, this one has to end at 300; ending at 250, it leaves room for a
        // stored block nearer to x.
        if (hi == INT32_MAX || hi == slot->counter_range.end) {
            found = &slot;
            continue;
        }
        log_warning(kChangeStoreKvTarget,
                    "There is a hole between the last block and the current block");
        break;
    }
    if (!found) return lamport_lte_in_kv(peer, x, static_cast<Counter>(std::max<int64_t>(hi, 0)));

    if (auto parsed = ensure_block_parsed(*found, *s_->arena); !parsed) {
        log_warning(kChangeStoreKvTarget, "failed to parse change block",
                    id_and_error((*found)->id_start(), parsed.error()));
        return std::nullopt;
    }
    const auto index = (*found)->change_index_by_lamport(x);
    if (!index) return std::nullopt;
    return BlockChangeRef{*found, *index};
}

// Called with inner held: the blocks below counter `hi`, in memory and stored.
std::optional<BlockChangeRef> ChangeStore::lamport_lte_in_kv(PeerID peer, Lamport x, Counter hi) {
    auto& blocks = s_->parsed_blocks;
    std::shared_ptr<ChangesBlock>* memory = nullptr;
    for (auto it = blocks.lower_bound({peer, hi}); it != blocks.lower_bound({peer, 0});) {
        --it;
        if (it->second->lamport_start <= x) {
            memory = &it->second;
            break;
        }
    }

    std::optional<kv::KvPair> stored;
    {
        std::lock_guard kv_lock(s_->external_kv->mutex);
        auto it = s_->external_kv->store->scan(kv::Bound::included(block_key({peer, 0})),
                                               kv::Bound::excluded(block_key({peer, hi})));
        while (auto pair = it->next_back()) {
            // Only a damaged store has other keys here; they are no blocks.
            if (pair->first.size() != 12) continue;
            // Reading only the leading numbers spares decoding the blocks passed over.
            const auto lamport = read_lamport_start(pair->second);
            if (!lamport) {
                log_warning(kChangeStoreKvTarget, "failed to decode external change block range",
                            fmt::format("id={} err={}", to_string(block_key_id(pair->first)),
                                        lamport.error()));
                continue;
            }
            if (*lamport <= x) {
                stored = std::move(pair);
                break;
            }
        }
    }

    std::shared_ptr<ChangesBlock> block;
    // The higher start wins: stored at 160 beats memory at 100. At equal starts memory wins, as
    // its copy may hold changes not yet flushed.
    if (memory &&
        (!stored || block_key_id(stored->first).counter <= (*memory)->counter_range.start)) {
        if (auto parsed = ensure_block_parsed(*memory, *s_->arena); !parsed) {
            log_warning(kChangeStoreKvTarget, "failed to parse change block",
                        id_and_error((*memory)->id_start(), parsed.error()));
            return std::nullopt;
        }
        block = *memory;
    } else if (stored) {
        const ID start = block_key_id(stored->first);
        auto decoded = ChangesBlock::from_bytes(stored->second);
        if (!decoded) {
            log_warning(kChangeStoreKvTarget, "failed to decode external change block",
                        id_and_error(start, decoded.error()));
            return std::nullopt;
        }
        block = std::make_shared<ChangesBlock>(std::move(*decoded));
        if (auto parsed = ensure_block_parsed(block, *s_->arena); !parsed) {
            log_warning(kChangeStoreKvTarget, "failed to parse external change block",
                        id_and_error(start, parsed.error()));
            return std::nullopt;
        }
        blocks.insert_or_assign(start, block);
    } else {
        return std::nullopt;
    }
    const auto index = block->change_index_by_lamport(x);
    if (!index) return std::nullopt;
    return BlockChangeRef{std::move(block), *index};
}

std::optional<ID> ChangeStore::get_change_for_lamport(PeerID peer, Lamport x) {
    const auto found = get_change_by_lamport_lte(peer, x);
    if (!found) return std::nullopt;
    const Change& change = found->change();
    // The change found may end before x. At lamport 50, counter 20 and length 5, x 53 gives
    // counter 23 and x 55 gives none. The sum is in 64 bits so that it cannot wrap.
    if (x < change.lamport || uint64_t{x} >= uint64_t{change.lamport} + change.atom_len())
        return std::nullopt;
    return ID{peer, change.id.counter + static_cast<Counter>(x - change.lamport)};
}

std::optional<BlockOpRef> ChangeStore::find_change_index(ID id) {
    const auto found = get_change(id);
    if (!found) return std::nullopt;
    const Change& change = found->change();
    if (int64_t{id.counter} >= int64_t{change.id.counter} + static_cast<int64_t>(change.atom_len()))
        return std::nullopt;
    const std::vector<Op>& ops = change.ops;
    size_t lo = 0;
    size_t hi = ops.size() - 1;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (ops[mid].counter > id.counter) {
            hi = mid;
        } else if (ops[mid].counter < id.counter) {
            lo = mid + 1;
        } else {
            lo = mid;
            break;
        }
    }
    // The search can stop one op too far. With ops at 10, 13 and 20, ID 15 stops at 20 and steps
    // back to 13, the op that contains it.
    const size_t op_index = id.counter < ops[lo].counter && lo > 0 ? lo - 1 : lo;
    return BlockOpRef{found->block, found->index, op_index};
}

int64_t ChangeStore::max_timestamp_at(const Frontiers& frontiers) {
    // Starting from 0, empty frontiers give 0 and a negative timestamp has no effect.
    int64_t out = 0;
    frontiers.for_each([&](ID id) {
        const auto found = get_change(id);
        if (!found) fatal("the change at a frontier should be in the change store");
        out = std::max(out, found->change().timestamp);
    });
    return out;
}

}  // namespace vorn
