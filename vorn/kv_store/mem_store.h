// MemKvStore: the one KvStore, an ordered in-memory map of recent writes laid over immutable
// block tables, newest last. Writes go to the map; reads ask the map, then the tables from
// newest to oldest; an export merges every layer into one new table. No lock of its own
// (see KvStore).
#pragma once

#include <cstdint>
#include <vector>

#include "vorn/kv_store/compress.h"
#include "vorn/kv_store/iter.h"
#include "vorn/kv_store/kv_store.h"
#include "vorn/kv_store/sstable.h"
#include "vorn/kv_store/sstable_builder.h"

namespace vorn::kv {

class MemKvStore final : public KvStore {
public:
    // The settings of both of the engine's stores.
    static constexpr uint64_t kDefaultBlockSize = 4096;

    MemKvStore(uint64_t block_size, CompressionType compression_type, bool should_encode_none)
        : block_size_(block_size),
          compression_type_(compression_type),
          should_encode_none_(should_encode_none) {}
    // A store with the engine's settings: 4096-byte blocks, LZ4, tombstones dropped.
    MemKvStore() : MemKvStore(kDefaultBlockSize, CompressionType::LZ4, false) {}

    // MemKvStore { mem_table, ss_table, block_size, compression_type, should_encode_none }
    void write_debug(DebugOut& out) const override;
    std::optional<SharedBytes> get(ByteSpan key) const override;
    void set(ByteSpan key, SharedBytes value) override;
    bool compare_and_swap(ByteSpan key, const std::optional<SharedBytes>& expected,
                          SharedBytes new_value) override;
    std::optional<SharedBytes> remove(ByteSpan key) override;
    bool contains_key(ByteSpan key) const override;
    std::unique_ptr<KvIterator> scan(const Bound& start, const Bound& end) const override;
    uint64_t len() const override;
    bool is_empty() const override { return len() == 0; }
    uint64_t size() const override;
    SharedBytes export_all() override;
    Result<void, std::string> import_all(SharedBytes blob) override;
    Result<void, std::string> import_all_unverified(SharedBytes blob) override;
    SharedKvStore clone_store() const override;

    const MemTable& mem_table() const { return mem_table_; }
    const std::vector<SsTable>& ss_table() const { return ss_table_; }

private:
    Result<void, std::string> import(SharedBytes blob, bool check_blocks);
    SharedBytes export_with_encoded_block();
    SharedBytes export_merged();
    // Keeps what the builder wrote as the store's one table; empty bytes when it kept nothing.
    SharedBytes finish_export(SsTableBuilder builder);

    MemTable mem_table_;
    std::vector<SsTable> ss_table_;  // oldest first
    uint64_t block_size_;
    CompressionType compression_type_;
    bool should_encode_none_;
};

}  // namespace vorn::kv
