// Data blocks of a block table: the decoded Block, the BlockBuilder that fills a new one, its
// stored form, and BlockIter, a double-ended cursor over one block. Blocks are immutable once
// built or decoded and shared by reference count, so any thread may read them; builders and
// iterators belong to one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "vorn/common/bytes.h"
#include "vorn/common/debug.h"
#include "vorn/common/errors.h"
#include "vorn/common/result.h"
#include "vorn/kv_store/compress.h"
#include "vorn/kv_store/shared_bytes.h"

namespace vorn::kv {

// The record of one stored block in a table's meta block.
struct BlockMeta {
    size_t offset = 0;
    bool is_large = false;
    CompressionType compression_type = CompressionType::None;
    SharedBytes first_key;
    std::optional<SharedBytes> last_key;  // absent exactly for a large block
};
void debug_fmt(DebugOut& out, const BlockMeta& meta);

// A block's bytes exactly as a table stores them (body and checksum) with their compression.
struct StoredForm {
    SharedBytes bytes;
    CompressionType compression_type;
};

// What decides whether a builder takes a block whole, known without decoding it again.
struct BlockShape {
    size_t data_len = 0;  // the entries region, or a large block's value
    size_t entry_count = 0;
    bool holds_tombstone = false;
};

// Raw body of a normal block (entry 0 is its value alone, its key being the first key):
//   entries region E bytes: value0 | { P u8 | S u16 | suffix S | value }*
//   | offsets: C x u16 | C u16
// A large block's raw body is its one value.
class Block {
public:
    // The largest raw body of a normal block: 65,535 bytes of entries and 65,535 offsets.
    static constexpr size_t kMaxNormalBody = 65'535 + 2 * 65'535 + 2;

    static Block normal(SharedBytes data, std::vector<uint16_t> offsets, SharedBytes first_key);
    static Block large(SharedBytes value, SharedBytes key);
    // Decodes one stored block (body and checksum; the checksum is not verified here).
    [[nodiscard]] static Result<Block, VornError> decode(SharedBytes stored, const BlockMeta& meta);

    bool is_large() const { return is_large_; }
    // The entries region of a normal block, the value of a large one.
    const SharedBytes& data() const { return data_; }
    std::span<const uint16_t> offsets() const { return offsets_; }
    const SharedBytes& first_key() const { return first_key_; }
    SharedBytes last_key() const;
    size_t len() const { return is_large_ ? 1 : offsets_.size(); }
    const std::optional<StoredForm>& stored() const { return stored_; }
    // Cache weight: the entries region or value length, at least 1.
    size_t weight() const { return std::max<size_t>(1, data_.size()); }
    BlockShape shape() const;

    // Entry i (below len()): its key rebuilt, its value shared with the block.
    SharedBytes key_at(size_t i) const;
    SharedBytes value_at(size_t i) const;
    // The bytewise order of entry i's key against `key`, without rebuilding it.
    std::strong_ordering compare_key_at(size_t i, ByteSpan key) const;

private:
    struct Header {
        ByteSpan prefix;
        ByteSpan suffix;
        size_t value_start;
    };
    Header header_at(size_t i) const;
    size_t entry_end(size_t i) const;

    bool is_large_ = false;
    SharedBytes data_;
    std::vector<uint16_t> offsets_;
    SharedBytes first_key_;
    std::optional<StoredForm> stored_;
};

// Checks the entry layout of a normal block; every failure is "Invalid bytes".
[[nodiscard]] Result<void, VornError> validate_block_entries(ByteSpan entries,
                                                             std::span<const uint16_t> offsets,
                                                             ByteSpan first_key);

// Appends the block's stored form (body and checksum) and returns the compression used: a
// stored form with the requested compression is copied as it stands; otherwise the raw body is
// compressed, and kept raw when compression does not shrink it.
CompressionType encode_kv_block(const Block& block, Bytes& out, CompressionType type);

class BlockBuilder {
public:
    explicit BlockBuilder(uint64_t block_size) : block_size_(block_size) {}

    // False when the entry does not fit (or the key is empty); the builder is then unchanged.
    bool add(ByteSpan key, ByteSpan value);
    bool is_empty() const { return !is_large_ && offsets_.empty(); }
    bool is_large() const { return is_large_; }
    // Encoded size estimate: the data, plus offsets and trailer for a normal block.
    size_t estimated_size() const;
    Block build() &&;

private:
    Bytes data_;
    std::vector<uint16_t> offsets_;
    Bytes first_key_;
    uint64_t block_size_;
    bool is_large_ = false;
};

// A front and a back cursor over one block; the entries between them are still to come.
class BlockIter {
public:
    // Front on the first entry, back on the last.
    explicit BlockIter(std::shared_ptr<const Block> block);
    // Front on the first entry whose key is >= key; back on the last entry.
    static BlockIter new_seek_to_key(std::shared_ptr<const Block> block, ByteSpan key);
    // Front on the first entry; back on the last entry whose key is <= key.
    static BlockIter new_back_seek_to_key(std::shared_ptr<const Block> block, ByteSpan key);

    bool has_entry() const { return !front_.key.empty() && front_.index <= back_.index; }
    std::optional<KvPair> next();
    std::optional<KvPair> next_back();
    // Moves a cursor on by one entry (clearing it when it passes the other one).
    void step_front();
    void step_back();
    // Moves the back cursor onto the last entry <= key, searching from the front cursor.
    void back_seek(ByteSpan key);

    const SharedBytes& front_key() const { return front_.key; }
    const SharedBytes& back_key() const { return back_.key; }
    const std::shared_ptr<const Block>& block() const { return block_; }

private:
    struct Cursor {
        SharedBytes key;  // empty when the cursor is off the block
        int64_t index = -1;
    };
    void place(Cursor& cursor, int64_t index) const;
    // The first entry index in [from, len) whose key is >= key (strictly > when `after`).
    size_t lower_bound(ByteSpan key, size_t from, bool after) const;

    std::shared_ptr<const Block> block_;
    Cursor front_;
    Cursor back_;
};

}  // namespace vorn::kv
