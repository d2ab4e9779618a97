// The parts of a ChangeStore behind its handle; private to the store's own files. Locks nest
// only in this order: root names, inner, the key-value store's, flushed version. Callers also
// hold the op log's lock, but the order holds without it.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "vorn/oplog/change_store.h"
#include "vorn/oplog/stored_block_check.h"

namespace vorn {

// A block as import_all loaded it: its counters' end and the containers its ops touch.
struct LoadedBlockSpan {
    Counter end = 0;
    std::vector<ContainerID> containers;
    ContainerBits bits;
};

struct ChangeStore::State {
    std::shared_ptr<SharedArena> arena;
    std::shared_ptr<std::atomic<int64_t>> merge_interval;

    std::mutex inner_mutex;
    Frontiers start_frontiers;
    ImVersionVector start_vv;
    std::map<ID, std::shared_ptr<ChangesBlock>> parsed_blocks;
    // The block that took the last local change when no insertion or rollback came after it,
    // else end(): the next local change, which usually continues it, needs no search.
    std::map<ID, std::shared_ptr<ChangesBlock>>::iterator local_tail = parsed_blocks.end();

    kv::SharedKvStore external_kv;

    // Each block import_all loaded, by its first id. Written once by import_all.
    std::map<ID, LoadedBlockSpan> loaded_spans;

    std::mutex flushed_mutex;
    VersionVector flushed_vv;

    std::mutex names_mutex;
    RootNameIndex root_container_names;
    // Whether the index is built and so notes each inserted change: read without the lock,
    // which an insertion then spares; written under it.
    std::atomic<bool> names_built{false};
};

// The block in `slot`, copied first when another holder shares it.
ChangesBlock& make_block_mut(std::shared_ptr<ChangesBlock>& slot);

// "id=<id> err=<message>", the detail of a stored block that failed to parse.
std::string id_and_error(ID id, const VornError& error);

// The entry of `blocks` with the greatest key at or below `id`, or end().
template <class Map>
auto last_at_or_below(Map& blocks, ID id) {
    auto it = blocks.upper_bound(id);
    if (it == blocks.begin()) return blocks.end();
    return std::prev(it);
}

}  // namespace vorn
