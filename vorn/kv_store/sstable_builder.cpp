/*
 * Builds a block table in memory: a header, then encoded blocks, then a meta section that locates
 * them. Single entries gather in a block builder until one no longer fits, which closes that block
 * and starts the next. Blocks of an older table are either appended whole or broken up into
 * entries that take the same path. Each written block adds one element to both the meta list and
 * the shape list, so the two stay parallel until finish_sstable moves them into the table.
 */
#include "vorn/kv_store/sstable_builder.h"

#include <algorithm>

#include "vorn/common/fatal.h"
#include "vorn/kv_store/coding.h"

namespace vorn::kv {

SsTableBuilder::SsTableBuilder(uint64_t block_size, CompressionType compression_type,
                               bool should_encode_none, size_t reserve)
    : block_builder_(block_size),
      block_size_(block_size),
      compression_type_(compression_type),
      should_encode_none_(should_encode_none) {
    data_.reserve(std::max<size_t>(reserve, 5));
    data_.insert(data_.end(), std::begin(kMagic), std::end(kMagic));
    data_.push_back(kFormatVersion);
}

void SsTableBuilder::add(const SharedBytes& key, const SharedBytes& value) {
    if (key.empty() || (value.empty() && !should_encode_none_)) return;
    // Key lengths are u16 in the format; the engine's keys are short.
    if (key.size() > 65'535) fatal("a block table key is at most 65,535 bytes long");
    if (first_key_.empty()) first_key_ = key;
    if (block_builder_.add(key, value)) {
        last_key_ = key;
        return;
    }
    // The entry did not fit, so it opens the next block; a refusal by an empty builder is fatal.
    close_block();
    if (!block_builder_.add(key, value)) {
        fatal("assertion failed: self.block_builder.add(&key, &value)");
    }
    first_key_ = key;
    last_key_ = key;
}

void SsTableBuilder::close_block() {
    if (block_builder_.is_empty()) return;
    // The builder is swapped for an empty one first because finish_block insists on that.
    BlockBuilder full = std::exchange(block_builder_, BlockBuilder(block_size_));
    finish_block(std::move(full).build());
}

// Takes the key range from first_key_ and last_key_ and leaves both empty, so callers set them
// beforehand.
void SsTableBuilder::finish_block(const Block& block) {
    if (!block_builder_.is_empty()) fatal("assertion failed: self.block_builder.is_empty()");
    const size_t offset = data_.size();
    const CompressionType used = encode_kv_block(block, data_, compression_type_);
    BlockMeta meta;
    meta.offset = offset;
    meta.is_large = block.is_large();
    meta.compression_type = used;
    meta.first_key = std::exchange(first_key_, {});
    SharedBytes last = std::exchange(last_key_, {});
    if (!block.is_large()) meta.last_key = std::move(last);
    meta_.push_back(std::move(meta));
    shapes_.push_back(block.shape());
}

bool SsTableBuilder::takes_whole(const BlockShape& shape) const {
    const size_t current = block_builder_.estimated_size();
    // Copying whole closes the current block, so it waits until both together would fill one. With
    // a block size of 4096, 1000 bytes pending and 3000 bytes in 10 entries give 4080, so the
    // entries are merged instead.
    if (current + shape.data_len + 8 * shape.entry_count < block_size_) return false;
    return should_encode_none_ || !shape.holds_tombstone;
}

void SsTableBuilder::add_block(const std::shared_ptr<const Block>& block) {
    if (!takes_whole(block->shape())) {
        BlockIter it(block);
        while (auto pair = it.next())
            add(pair->first, pair->second);
        return;
    }
    close_block();
    first_key_ = block->first_key();
    last_key_ = block->last_key();
    finish_block(*block);
}

void SsTableBuilder::add_table_block(const SsTable& table, size_t i) {
    const BlockMeta& stored = table.meta()[i];
    if (stored.compression_type != compression_type_ || !takes_whole(table.shape(i))) {
        add_block(read_sstable_block(table, i));
        return;
    }
    close_block();
    const SharedBytes bytes = table.stored_block(i);
    // The stored bytes are unchanged, so only the offset differs from the old meta.
    BlockMeta meta = stored;
    meta.offset = data_.size();
    data_.insert(data_.end(), bytes.data(), bytes.data() + bytes.size());
    meta_.push_back(std::move(meta));
    shapes_.push_back(table.shape(i));
}

SsTable finish_sstable(SsTableBuilder builder) {
    builder.close_block();
    Bytes& out = builder.data_;
    const size_t meta_offset = out.size();
    // Eight bytes hold the block count and checksum. An entry takes 4 for the offset, 2 for the
    // key length and 1 for flags, plus 2 for a last key length: keys of 3 and 5 bytes make 17.
    size_t meta_len = 8;
    for (const BlockMeta& m : builder.meta_) {
        meta_len +=
            m.is_large ? 7 + m.first_key.size() : 9 + m.first_key.size() + m.last_key->size();
    }
    out.reserve(out.size() + meta_len + 4);
    put_u32_le(out, uint32_t(builder.meta_.size()));
    for (const BlockMeta& m : builder.meta_) {
        put_u32_le(out, uint32_t(m.offset));
        put_u16_le(out, uint16_t(m.first_key.size()));
        out.insert(out.end(), m.first_key.data(), m.first_key.data() + m.first_key.size());
        out.push_back(uint8_t(uint8_t(m.is_large) << 7 | uint8_t(m.compression_type)));
        if (!m.is_large) {
            put_u16_le(out, uint16_t(m.last_key->size()));
            out.insert(out.end(), m.last_key->data(), m.last_key->data() + m.last_key->size());
        }
    }
    // The checksum starts after the four-byte count, covering the entries alone.
    put_u32_le(out, checksum(ByteSpan(out).subspan(meta_offset + 4)));
    put_u32_le(out, uint32_t(meta_offset));
    return SsTable(SharedBytes(std::move(out)), std::move(builder.meta_), meta_offset,
                   std::move(builder.shapes_));
}

}  // namespace vorn::kv
