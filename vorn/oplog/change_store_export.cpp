// ChangeStore export: writing the in-memory blocks back into the key-value store with the
// store's version, and building the encoded store of a version range.
#include <algorithm>

#include "vorn/common/fatal.h"
#include "vorn/common/leb128.h"
#include "vorn/encoding/version_codec.h"
#include "vorn/oplog/change_store.h"
#include "vorn/oplog/change_store_state.h"

namespace vorn {

namespace {

// Writes change blocks out of memory, into the key-value store or into a byte buffer. A flush
// encodes the blocks not yet written, then stores the version and frontiers; the full export is
// that flush and a dump of the store. A range export fills a second store with trimmed changes,
// records where the range starts and goes through the same flush. The buffer functions bypass the
// key-value store.
constexpr std::string_view kVvKey = "vv";
constexpr std::string_view kFrontiersKey = "fr";
constexpr std::string_view kStartVvKey = "sv";
constexpr std::string_view kStartFrontiersKey = "sf";

}  // namespace

// Locks inner, then kv, then flushed; code that holds several of these has to keep that order or
// two threads can deadlock.
void ChangeStore::flush_blocks_to_kv(const VersionVector& vv, const Frontiers& frontiers) {
    std::lock_guard inner_lock(s_->inner_mutex);
    std::lock_guard kv_lock(s_->external_kv->mutex);
    std::lock_guard flushed_lock(s_->flushed_mutex);
    kv::KvStore& store = *s_->external_kv->store;
    for (auto& [id, slot] : s_->parsed_blocks) {
        if (slot->flushed) continue;
        const Bytes key = block_key(id);
        const Counter flushed = s_->flushed_vv.get_or_zero(id.peer);
        if (flushed >= slot->counter_range.end)
            fatal("a block to flush should end beyond what was flushed of its peer");
        // A written block can grow and be written again: with 10 flushed, a block over 5 to 15
        // replaces the entry under its key, so that entry has to exist.
        if (flushed > slot->counter_range.start && !store.contains_key(key))
            fatal("a block flushed in part should be in the kv store");
        s_->flushed_vv.set(id.peer, slot->counter_range.end);
        const BlockBytes bytes = block_to_bytes(slot, *s_->arena);
        store.set(key, bytes.bytes);
        make_block_mut(slot).flushed = true;
    }
    // Only peers with blocks raise flushed_vv. After a start version a peer may have none, so
    // equality is demanded only without one.
    if (s_->start_vv.empty() && !(s_->flushed_vv == vv))
        fatal("the flushed version should be the store's version");
    store.set(as_bytes(kVvKey), kv::SharedBytes(encode_version_vector(vv)));
    store.set(as_bytes(kFrontiersKey), kv::SharedBytes(encode_frontiers(frontiers)));
}

kv::SharedBytes ChangeStore::encode_all(const VersionVector& vv, const Frontiers& frontiers) {
    flush_blocks_to_kv(vv, frontiers);
    // Locked only now, because the flush takes this mutex itself.
    std::lock_guard kv_lock(s_->external_kv->mutex);
    return s_->external_kv->store->export_all();
}

kv::SharedBytes ChangeStore::export_from(const VersionVector& start_vv,
                                         const Frontiers& start_frontiers,
                                         const VersionVector& latest_vv,
                                         const Frontiers& latest_frontiers) {
    ChangeStore out(s_->arena, s_->merge_interval);
    for (const IdSpan& span : latest_vv.spans_beyond(start_vv)) {
        const Counter start = start_vv.get_or_zero(span.peer);
        const Counter latest = latest_vv.get_or_zero(span.peer);
        for (const BlockChangeRange& range : get_blocks_in_span(span)) {
            const std::vector<Change>& changes = range.block->parsed();
            for (size_t i = range.from; i < range.to; ++i) {
                const Change& c = changes[i];
                const int64_t n = static_cast<int64_t>(c.atom_len());
                const int64_t k = c.id.counter;
                // Offsets within the change: at counter 10 with length 5, start 12 and latest 14
                // give 2 and 4, which keeps counters 12 and 13. A change wholly outside the range
                // gets equal offsets and is skipped.
                const int64_t lo = std::clamp<int64_t>(start - k, 0, n);
                const int64_t hi = std::clamp<int64_t>(latest - k, 0, n);
                if (lo >= hi) continue;
                out.insert_change(c.slice(static_cast<uint64_t>(lo), static_cast<uint64_t>(hi)),
                                  false, false, nullptr);
            }
        }
    }
    {
        // The start version must be set before the flush, whose version check it turns off, and
        // these locks released, since the flush takes them again.
        std::lock_guard inner_lock(out.s_->inner_mutex);
        std::lock_guard kv_lock(out.s_->external_kv->mutex);
        out.s_->external_kv->store->set(as_bytes(kStartVvKey),
                                        kv::SharedBytes(encode_version_vector(start_vv)));
        out.s_->external_kv->store->set(as_bytes(kStartFrontiersKey),
                                        kv::SharedBytes(encode_frontiers(start_frontiers)));
        out.s_->start_frontiers = start_frontiers;
        out.s_->start_vv = ImVersionVector::from_vv(start_vv);
    }
    out.flush_blocks_to_kv(latest_vv, latest_frontiers);
    std::lock_guard kv_lock(out.s_->external_kv->mutex);
    return out.s_->external_kv->store->export_all();
}

namespace {

void append_block(std::shared_ptr<ChangesBlock>& slot, const SharedArena& arena, Bytes& out) {
    const BlockBytes bytes = block_to_bytes(slot, arena);
    // The length goes first so that a reader can split the blocks: 300 bytes are preceded by AC
    // 02.
    write_leb128(out, bytes.bytes.size());
    out.insert(out.end(), bytes.bytes.span().begin(), bytes.bytes.span().end());
}

}  // namespace

void ChangeStore::visit_blocks_for_export(ChangeStore store, Bytes& out) {
    std::lock_guard lock(store.s_->inner_mutex);
    for (auto& [id, slot] : store.s_->parsed_blocks) append_block(slot, *store.s_->arena, out);
}

void ChangeStore::take_finished_blocks_for_export(Bytes& out) {
    std::lock_guard lock(s_->inner_mutex);
    auto& blocks = s_->parsed_blocks;
    // The last block by ID stays: of three blocks two are written and erased, and a single one is
    // left alone.
    while (blocks.size() > 1) {
        append_block(blocks.begin()->second, *s_->arena, out);
        // Erasing invalidates the iterator, so a tail at this block becomes end() first.
        if (s_->local_tail == blocks.begin()) s_->local_tail = blocks.end();
        blocks.erase(blocks.begin());
    }
}

}  // namespace vorn
