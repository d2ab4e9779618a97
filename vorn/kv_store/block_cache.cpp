/*
 * Hands out blocks by index from a map, with a recency list that decides what leaves first. The
 * loader runs with the mutex released, so callers after other blocks are not held up.
 */
#include "vorn/kv_store/block_cache.h"

namespace vorn::kv {

Result<BlockCache::BlockRef, VornError> BlockCache::get_or_load(size_t index, const Loader& load) {
    std::unique_lock lock(mutex_);
    while (true) {
        if (auto it = entries_.find(index); it != entries_.end()) {
            lru_.splice(lru_.begin(), lru_, it->second.lru);
            return it->second.block;
        }
        if (!loading_.contains(index)) break;
        // Each wake repeats the lookup, because the awaited load may have failed or its block may
        // not have been kept.
        loaded_.wait(lock);
    }
    loading_.insert(index);
    lock.unlock();
    auto block = load();
    lock.lock();
    loading_.erase(index);
    if (block) admit(index, *block);
    lock.unlock();
    loaded_.notify_all();
    return block;
}

// Needs the mutex held and an index without an entry, which the loading_ mark ensures.
void BlockCache::admit(size_t index, BlockRef block) {
    const size_t weight = block->weight();
    // A block heavier than the whole cache is handed out but not kept.
    if (weight > kMaxWeight) return;
    while (weight_ + weight > kMaxWeight && !lru_.empty()) {
        const size_t victim = lru_.back();
        lru_.pop_back();
        weight_ -= entries_.at(victim).block->weight();
        entries_.erase(victim);
    }
    lru_.push_front(index);
    entries_.emplace(index, Entry{std::move(block), lru_.begin()});
    weight_ += weight;
}

size_t BlockCache::entry_count() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace vorn::kv
