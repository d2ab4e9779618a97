// BlockCache: a table's cache of decoded blocks, keyed by block index and weighed by decoded
// size. Safe to use from several threads at once; a missing block is loaded by one caller
// while the others asking for it wait for that load.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "vorn/common/errors.h"
#include "vorn/common/result.h"
#include "vorn/kv_store/block.h"

namespace vorn::kv {

class BlockCache {
public:
    using BlockRef = std::shared_ptr<const Block>;
    using Loader = std::function<Result<BlockRef, VornError>()>;

    static constexpr size_t kMaxWeight = 4 * 1024 * 1024;
    static constexpr size_t kExpectedEntries = 1024;

    BlockCache() { entries_.reserve(kExpectedEntries); }
    BlockCache(const BlockCache&) = delete;
    BlockCache& operator=(const BlockCache&) = delete;

    // The cached block, or what `load` gives, which is cached when it fits. A failed load is
    // not cached; callers that waited for it try for themselves.
    [[nodiscard]] Result<BlockRef, VornError> get_or_load(size_t index, const Loader& load);
    // A diagnostic: the number of blocks held.
    size_t entry_count() const;

private:
    struct Entry {
        BlockRef block;
        std::list<size_t>::iterator lru;
    };
    void admit(size_t index, BlockRef block);

    mutable std::mutex mutex_;
    std::condition_variable loaded_;
    std::unordered_map<size_t, Entry> entries_;
    std::list<size_t> lru_;  // most recently used first
    std::unordered_set<size_t> loading_;
    size_t weight_ = 0;
};

}  // namespace vorn::kv
