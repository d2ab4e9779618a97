// SsTableBuilder: writes a block table from entries given in strictly ascending key order and
// from whole blocks of an older table; finish_sstable turns it into the new SsTable. Made, fed
// and consumed by one thread; never reused.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vorn/common/bytes.h"
#include "vorn/kv_store/block.h"
#include "vorn/kv_store/compress.h"
#include "vorn/kv_store/shared_bytes.h"
#include "vorn/kv_store/sstable.h"

namespace vorn::kv {

class SsTableBuilder {
public:
    // `reserve` sizes the output buffer up front (at least the 5-byte header).
    SsTableBuilder(uint64_t block_size, CompressionType compression_type, bool should_encode_none,
                   size_t reserve = 5);

    // One entry; keys ascend strictly across all calls (not checked). An empty key is dropped,
    // and so is a tombstone unless should_encode_none. Keys are at most 65,535 bytes long.
    void add(const SharedBytes& key, const SharedBytes& value);
    // A whole block of an older table whose keys lie between those added before and after.
    // It is copied as stored when it passes whole with an unchanged compression.
    void add_block(const std::shared_ptr<const Block>& block);
    // Block i of an older table, as add_block takes it; a block that passes whole with an
    // unchanged compression is copied as stored without being decoded.
    void add_table_block(const SsTable& table, size_t i);
    // Whether nothing was kept: no block written and none being filled.
    bool is_empty() const { return meta_.empty() && block_builder_.is_empty(); }

    friend SsTable finish_sstable(SsTableBuilder builder);

private:
    void close_block();
    void finish_block(const Block& block);
    bool takes_whole(const BlockShape& shape) const;

    BlockBuilder block_builder_;
    Bytes data_;
    std::vector<BlockMeta> meta_;
    std::vector<BlockShape> shapes_;
    SharedBytes first_key_;
    SharedBytes last_key_;
    uint64_t block_size_;
    CompressionType compression_type_;
    bool should_encode_none_;
};

// Writes the last block and the meta block and returns the table over the finished blob. A
// builder that received nothing gives a table of zero blocks, which no reader accepts.
SsTable finish_sstable(SsTableBuilder builder);

}  // namespace vorn::kv
