// The change store's root-container name index: built from the stored blocks' key and
// container tables (never their ops) and from the parsed blocks in memory.
#include <string>

#include "vorn/encoding/block_tables.h"
#include "vorn/oplog/change_store.h"
#include "vorn/oplog/change_store_state.h"

namespace vorn {

// Fills the header's key and container tables in place and returns the same header. A table
// already present is kept, so repeated calls decode each table once, though the sections are split
// on every call.
Result<ChangesBlockHeader*, VornError> block_header_with_tables(ByteSpan bytes,
                                                                ChangesBlockHeader& header) {
    const auto sections = decode_block_sections(bytes);
    if (!sections) {
        return std::unexpected<VornError>(
            VornError::DecodeError{"Decode block error " + std::string(message(sections.error()))});
    }
    // Keys come first because the container table is decoded against them.
    if (!header.keys) header.keys = TRY(decode_key_table(sections->keys));
    if (!header.cids)
        header.cids = TRY(decode_container_table(sections->cids, header.peers, *header.keys));
    return &header;
}

namespace {

// Notes every container of a block's table; false when the index must give up.
bool note_block(RootNameIndex& names, ByteSpan bytes, ChangesBlockHeader& header) {
    const auto tables = block_header_with_tables(bytes, header);
    if (!tables) return false;
    for (const ContainerID& id : *(*tables)->cids) {
        if (!names.note(id)) return false;
    }
    return true;
}

// Covers stored blocks first, then those in memory, which may hold changes not written to the
// key-value store. A container met in both places is simply noted twice. On false the index has
// seen only part of the data, so the caller must give it up.
bool build(RootNameIndex& names, kv::KvStoreCell& kv, std::mutex& inner_mutex,
           const std::map<ID, std::shared_ptr<ChangesBlock>>& blocks, const SharedArena& arena) {
    names.start_build();
    {
        std::lock_guard kv_lock(kv.mutex);
        auto it = kv.store->scan(kv::Bound::unbounded(), kv::Bound::unbounded());
        while (auto pair = it->next()) {
            if (pair->first.size() != 12) continue;
            auto header = decode_block_header_bytes(pair->second);
            if (!header || !note_block(names, pair->second, *header)) return false;
        }
    }
    // Taken only after the key-value lock is released, since the inner lock may not be requested
    // while that one is held.
    std::lock_guard inner_lock(inner_mutex);
    for (const auto& [id, block] : blocks) {
        // An unparsed block is read through its tables, which stay in its shared header for later
        // use; a parsed one is walked op by op.
        if (!block->changes) {
            if (!note_block(names, block->bytes->bytes, *block->bytes->header)) return false;
            continue;
        }
        for (const Change& change : *block->changes) {
            for (const Op& op : change.ops) {
                const auto container = arena.idx_to_id(op.container);
                if (container && !names.note(*container)) return false;
            }
        }
    }
    return true;
}

}  // namespace

// Builds the index on the first call that asks for a name, then answers from it. The answer true
// can also mean "unknown": once the index has given up, any non-empty set of names gets true, so
// callers must not take it as proof that a name exists.
bool ChangeStore::contains_any_root_name(const HashSet<InternalString>& names) {
    if (names.empty()) return false;
    std::lock_guard names_lock(s_->names_mutex);
    RootNameIndex& index = s_->root_container_names;
    if (index.state() == RootNameIndex::State::NotBuilt &&
        !build(index, *s_->external_kv, s_->inner_mutex, s_->parsed_blocks, *s_->arena)) {
        // Giving up moves the index out of NotBuilt, so a failed build is not tried again on the
        // next call.
        index.give_up();
    }
    s_->names_built.store(index.is_built(), std::memory_order_relaxed);
    if (index.state() == RootNameIndex::State::GivenUp) return true;
    return index.contains_any(names);
}

}  // namespace vorn
