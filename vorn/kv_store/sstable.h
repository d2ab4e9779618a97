// SsTable: an immutable block table over one shared blob (all entries in ascending key order,
// cut into data blocks, then a meta block indexing them), with its reader, point lookups and
// SsTableIter, a double-ended range iterator over it. A table may be read from several threads
// at once (its block cache is concurrent); an iterator belongs to one thread and must not
// outlive its table.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "vorn/common/debug.h"
#include "vorn/common/errors.h"
#include "vorn/common/result.h"
#include "vorn/kv_store/block.h"
#include "vorn/kv_store/block_cache.h"
#include "vorn/kv_store/bound.h"
#include "vorn/kv_store/shared_bytes.h"

namespace vorn::kv {

class SsTableIter;

// The first four bytes of every table, "VORN", and the one format version it reads and writes.
inline constexpr uint8_t kMagic[4] = {'V', 'O', 'R', 'N'};
inline constexpr uint8_t kFormatVersion = 0;
// The most blocks a table may declare.
inline constexpr uint32_t kMaxBlockCount = 10'000'000;

class SsTable {
public:
    // A table over `data` with its block records and their blocks' shapes (one per record);
    // first and last keys come from the records.
    SsTable(SharedBytes data, std::vector<BlockMeta> meta, size_t meta_offset,
            std::vector<BlockShape> shapes);
    // A copy shares the blob and starts with an empty cache of its own.
    SsTable(const SsTable& other);
    SsTable& operator=(const SsTable& other);
    SsTable(SsTable&&) noexcept = default;
    SsTable& operator=(SsTable&&) noexcept = default;

    const SharedBytes& data() const { return data_; }
    const SharedBytes& first_key() const { return first_key_; }
    const SharedBytes& last_key() const { return last_key_; }
    const std::vector<BlockMeta>& meta() const { return meta_; }
    size_t meta_offset() const { return meta_offset_; }
    const BlockCache& block_cache() const { return *block_cache_; }
    const BlockShape& shape(size_t i) const { return shapes_[i]; }
    // Block i as stored (body and checksum), a slice of the blob.
    SharedBytes stored_block(size_t i) const { return data_.slice(meta_[i].offset, block_end(i)); }

    // The value stored for key (a slice of its block; empty for a tombstone), or none.
    std::optional<SharedBytes> get(ByteSpan key) const;
    // Whether an entry with exactly this key exists, tombstone or not.
    bool contains_key(ByteSpan key) const;
    SsTableIter iter_range(const Bound& start, const Bound& end) const;

    // The last block whose first key is <= key (block 0 when none is).
    size_t find_front_block_idx(ByteSpan key) const;
    // The number of blocks whose last key is <= key, at most the last block's index.
    size_t find_back_block_idx(ByteSpan key) const;

    // Block i decoded, through the cache. The fallible form is for checking a fresh import.
    [[nodiscard]] Result<std::shared_ptr<const Block>, VornError> load_block(size_t i) const;
    // Every block's checksum against its bytes.
    [[nodiscard]] Result<void, VornError> validate_blocks() const;
    // Every block decodes, its last key is its record's, and blocks follow in key order; the
    // blocks' shapes are taken on the way.
    [[nodiscard]] Result<void, VornError> validate_block_contents();

private:
    // Block i decodes, follows the block before it and ends with its record's last key.
    [[nodiscard]] Result<void, VornError> validate_block_content(size_t i);
    size_t block_end(size_t i) const {
        return i + 1 < meta_.size() ? meta_[i + 1].offset : meta_offset_;
    }

    SharedBytes data_;
    SharedBytes first_key_;
    SharedBytes last_key_;
    std::vector<BlockMeta> meta_;
    size_t meta_offset_;
    std::vector<BlockShape> shapes_;
    std::unique_ptr<BlockCache> block_cache_;
};

// Block i of a checked table; a block that does not decode is a broken invariant (fatal).
std::shared_ptr<const Block> read_sstable_block(const SsTable& table, size_t i);

// Checks a blob and makes a table of it: the header, the meta block and its checksum, the
// block bounds, with check_blocks every block's checksum, and then that every block decodes
// into ordered entries (a long table's on a few threads; the error is the first failing
// block's), so that no later read of the table can fail.
[[nodiscard]] Result<SsTable, VornError> decode_sstable(SharedBytes blob, bool check_blocks);

// SsTable { data, first_key, last_key, meta, meta_offset, block_cache: Cache { .. } }
void debug_fmt(DebugOut& out, const SsTable& table);

// Entries of one table within a key range, from either end; the two ends never cross.
class SsTableIter {
public:
    SsTableIter(const SsTable& table, const Bound& start, const Bound& end);

    // Keys are owned, values slices of their block.
    std::optional<KvPair> next();
    std::optional<KvPair> next_back();
    // Moves the front to the first entry of the next block.
    void next_block();

    bool has_front() const { return !done_ && front_->has_entry(); }
    bool has_back() const { return !done_ && back_iter().has_entry(); }
    const SharedBytes& front_key() const { return front_->front_key(); }
    const SharedBytes& back_key() const { return back_iter().back_key(); }
    // Whether blocks lie between the front block and the back block.
    bool blocks_remain() const { return !done_ && front_idx_ < back_idx_; }
    // The block the front is in, or none when the front has nothing left.
    std::shared_ptr<const Block> front_block() const {
        return has_front() ? front_->block() : nullptr;
    }

private:
    const BlockIter& back_iter() const { return back_ ? *back_ : *front_; }
    BlockIter& back_iter() { return back_ ? *back_ : *front_; }
    void settle_front();
    void settle_back();

    const SsTable* table_;
    std::optional<BlockIter> front_;
    std::optional<BlockIter> back_;  // none while one iterator serves both ends
    size_t front_idx_ = 0;
    size_t back_idx_ = 0;
    bool done_ = false;
};

}  // namespace vorn::kv
