/*
 * Turns a blob into a table and reads it by key or range. decode_sstable checks the header, the
 * block records and their offsets, then has the table decode every block once; later reads rely on
 * that and treat a failing block as fatal. Lookups binary-search the records for a block and load
 * it through the table's cache. SsTableIter keeps one block iterator per end and lets a single one
 * serve both once the ends reach the same block.
 */
#include "vorn/kv_store/sstable.h"

#include <algorithm>

#include <fmt/format.h>

#include "vorn/common/fatal.h"
#include "vorn/common/few_threads.h"
#include "vorn/kv_store/coding.h"

namespace vorn::kv {

// Whole blob:  "VORN" | version u8 | data blocks | meta block | meta_offset u32
// Meta block:  count N u32 | N block records | checksum u32 of the records
// Record:      offset u32 | K1 u16 | first key | flags u8 (bit 7 large, bits 0-6 compression)
//              | K2 u16 | last key   (K2 and last key only in a normal block's record)
// Stored block: body | checksum u32 of the body

namespace {

VornError decode_error(std::string text) {
    return VornError::DecodeError{std::move(text)};
}

// Decoding a block takes microseconds, starting a thread tens of them.
constexpr size_t kBlocksPerThread = 16;

// The smallest record: offset, K1 and flags.
constexpr size_t kMinRecord = 7;

Result<BlockMeta, VornError> read_record(ByteReader& in) {
    if (in.remaining() < 6) return std::unexpected(invalid_bytes());
    BlockMeta meta;
    meta.offset = TRY(checked(read_u32_le(in)));
    const uint16_t first_len = TRY(checked(read_u16_le(in)));
    meta.first_key = SharedBytes::copy_of(TRY(checked(read_bytes(in, first_len))));
    const uint8_t flags = TRY(checked(read_u8(in)));
    // The flags byte holds two values: 0x81 means a large block with compression number 1.
    meta.is_large = (flags & 0x80) != 0;
    if (!meta.is_large) {
        const uint16_t last_len = TRY(checked(read_u16_le(in)));
        meta.last_key = SharedBytes::copy_of(TRY(checked(read_bytes(in, last_len))));
    }
    const auto type = compression_type_from_u8(flags & 0x7F);
    if (!type)
        return std::unexpected(
            decode_error(fmt::format("Invalid compression type: {}", flags & 0x7F)));
    meta.compression_type = *type;
    return meta;
}

}  // namespace

SsTable::SsTable(SharedBytes data, std::vector<BlockMeta> meta, size_t meta_offset,
                 std::vector<BlockShape> shapes)
    : data_(std::move(data)),
      meta_(std::move(meta)),
      meta_offset_(meta_offset),
      shapes_(std::move(shapes)),
      block_cache_(std::make_unique<BlockCache>()) {
    if (!meta_.empty()) {
        first_key_ = meta_.front().first_key;
        // A large block's record has no last key, so its first key stands in, here and in the
        // searches below.
        last_key_ = meta_.back().last_key.value_or(meta_.back().first_key);
    }
}

SsTable::SsTable(const SsTable& other)
    : data_(other.data_),
      first_key_(other.first_key_),
      last_key_(other.last_key_),
      meta_(other.meta_),
      meta_offset_(other.meta_offset_),
      shapes_(other.shapes_),
      block_cache_(std::make_unique<BlockCache>()) {}

SsTable& SsTable::operator=(const SsTable& other) {
    // Copies first and then move-assigns, so this table gets the copy's fresh cache. Without the
    // self test, assigning a table to itself would throw away its cache.
    if (this != &other) *this = SsTable(other);
    return *this;
}

Result<SsTable, VornError> decode_sstable(SharedBytes blob, bool check_blocks) {
    const ByteSpan bytes = blob;
    const size_t len = bytes.size();
    // At least nine bytes are needed before the version byte and the trailing offset are read.
    if (len <= 8) return std::unexpected(decode_error("Invalid sstable bytes"));
    if (!std::equal(bytes.begin(), bytes.begin() + 4, std::begin(kMagic))) {
        return std::unexpected(decode_error("Invalid magic number"));
    }
    if (bytes[4] != kFormatVersion) {
        return std::unexpected(
            decode_error(fmt::format("Invalid schema version {}, current support max version is {}",
                                     bytes[4], kFormatVersion)));
    }
    const size_t meta_offset = load_u32_le(bytes.data() + len - 4);
    // The meta block has to start before the trailing offset field; this also keeps the
    // subtraction below from wrapping.
    if (meta_offset >= len - 4) return std::unexpected(invalid_bytes());
    const size_t meta_len = len - 4 - meta_offset;
    if (meta_len < 4) return std::unexpected(invalid_bytes());
    const size_t count = load_u32_le(bytes.data() + meta_offset);
    if (count > kMaxBlockCount) return std::unexpected(invalid_bytes());
    // Count and checksum take 8 bytes, and the rest must hold count records of at least 7 bytes. A
    // meta_len of 22 leaves 14, so at most 2 blocks. Checking this before the reserve ties the
    // allocation to the blob's real length.
    if (meta_len < 8 || kMinRecord * count > meta_len - 8) return std::unexpected(invalid_bytes());

    // The records, the region between the count and the blob's last 8 bytes.
    const uint32_t expected = checksum(bytes.subspan(meta_offset + 4, len - 8 - (meta_offset + 4)));
    // Spans the records and the checksum after them, so the u32 read after the last record is the
    // stored checksum only if the records fill their region exactly.
    ByteReader in(bytes.subspan(meta_offset + 4, meta_len - 4));
    std::vector<BlockMeta> meta;
    meta.reserve(count);
    for (size_t i = 0; i < count; ++i)
        meta.push_back(TRY(read_record(in)));
    const uint32_t stored = TRY(checked(read_u32_le(in)));
    if (stored != expected) return std::unexpected(VornError::DecodeChecksumMismatchError{});
    // A table without blocks is refused, so a decoded table has a first and a last block.
    if (count == 0) return std::unexpected(invalid_bytes());
    for (size_t i = 0; i < count; ++i) {
        const size_t offset = meta[i].offset;
        const size_t end = i + 1 < count ? meta[i + 1].offset : meta_offset;
        // Blocks start after the 5 header bytes, ascend strictly and have room for their 4-byte
        // checksum. Offsets 5 and 105 with a meta_offset of 300 give blocks [5, 105) and [105,
        // 300).
        if (end <= offset || end - offset < 4 || offset < 5 || end > meta_offset) {
            return std::unexpected(invalid_bytes());
        }
    }
    // The shapes are placeholders, one per record, which validate_block_contents fills in.
    SsTable table(std::move(blob), std::move(meta), meta_offset, std::vector<BlockShape>(count));
    if (check_blocks) TRY(table.validate_blocks());
    // Runs even when checksums are skipped, because read_sstable_block relies on every block
    // having decoded.
    TRY(table.validate_block_contents());
    return table;
}

Result<void, VornError> SsTable::validate_blocks() const {
    for (size_t i = 0; i < meta_.size(); ++i) {
        const size_t offset = meta_[i].offset;
        const size_t end = block_end(i);
        if (end > data_.size() || end < offset + 4) return std::unexpected(invalid_bytes());
        const ByteSpan block = data_.span().subspan(offset, end - offset);
        // The last four bytes hold the checksum of those before them: in a 100-byte block, the
        // first 96.
        if (checksum(block.first(block.size() - 4)) !=
            load_u32_le(block.data() + block.size() - 4)) {
            return std::unexpected(VornError::DecodeChecksumMismatchError{});
        }
    }
    return {};
}

// Checksums only tell that the bytes are the ones written; a table made elsewhere can carry
// valid checksums over a body that does not decode, so every block is decoded once here, on a
// few threads for a long table. The error is the first failing block's, as a check in block
// order gives it: no block before it is left unchecked.
Result<void, VornError> SsTable::validate_block_contents() {
    // Sized up front so that each index writes only its own slot, here and in shapes_; different
    // indexes never touch the same element.
    std::vector<std::optional<VornError>> errors(meta_.size());
    const size_t failed = first_failure_on_threads(
        few_threads_for(meta_.size(), kBlocksPerThread), meta_.size(), [&](size_t i) {
            Result<void, VornError> checked = validate_block_content(i);
            if (!checked) errors[i] = std::move(checked.error());
            return checked.has_value();
        });
    // The slot is filled, since the callback stores the error before it returns false.
    if (failed < meta_.size()) return std::unexpected(std::move(*errors[failed]));
    return {};
}

Result<void, VornError> SsTable::validate_block_content(size_t i) {
    const BlockMeta& m = meta_[i];
    if (m.first_key.empty()) return std::unexpected(invalid_bytes());
    if (i > 0) {
        const BlockMeta& prev = meta_[i - 1];
        // Equality is refused too, so a key cannot end one block and start the next. The binary
        // searches need this strict order.
        if (prev.last_key.value_or(prev.first_key) >= m.first_key) {
            return std::unexpected(invalid_bytes());
        }
    }
    const auto block = TRY(load_block(i));
    // Large blocks are ruled out first, as their records have no last key to dereference.
    if (!m.is_large && block->last_key() != *m.last_key) return std::unexpected(invalid_bytes());
    shapes_[i] = block->shape();
    return {};
}

Result<std::shared_ptr<const Block>, VornError> SsTable::load_block(size_t i) const {
    if (i >= meta_.size()) fatal("a block index lies below the block count");
    return block_cache_->get_or_load(i, [&]() -> Result<std::shared_ptr<const Block>, VornError> {
        const size_t offset = meta_[i].offset;
        // The slice shares the blob's buffer, so the stored bytes are not copied to be decoded.
        Block block = TRY(Block::decode(data_.slice(offset, block_end(i)), meta_[i]));
        return std::make_shared<const Block>(std::move(block));
    });
}

std::shared_ptr<const Block> read_sstable_block(const SsTable& table, size_t i) {
    auto block = table.load_block(i);
    if (!block) fatal("validated SSTable block should decode");
    return *std::move(block);
}

size_t SsTable::find_front_block_idx(ByteSpan key) const {
    const auto it = std::partition_point(meta_.begin(), meta_.end(), [&](const BlockMeta& m) {
        return compare_keys(m.first_key, key) <= 0;
    });
    // Counts the blocks that start at or before the key, then steps back one. With first keys b, h
    // and p, key k counts 2 and gives block 1; key a counts 0 and stays at block 0.
    const size_t n = size_t(it - meta_.begin());
    return n == 0 ? 0 : n - 1;
}

size_t SsTable::find_back_block_idx(ByteSpan key) const {
    const auto it = std::partition_point(meta_.begin(), meta_.end(), [&](const BlockMeta& m) {
        return compare_keys(m.last_key.value_or(m.first_key), key) <= 0;
    });
    const size_t n = size_t(it - meta_.begin());
    // With last keys f, m and t, key k gives block 1, while key m gives block 2, one past the
    // block that ends with it; settle_back steps back if block 2 holds nothing in range. Key z
    // counts 3 and is held at 2. The table must have a block, or the subtraction wraps.
    return std::min(n, meta_.size() - 1);
}

std::optional<SharedBytes> SsTable::get(ByteSpan key) const {
    if (meta_.empty() || compare_keys(key, first_key_) < 0 || compare_keys(key, last_key_) > 0) {
        return std::nullopt;
    }
    auto it = BlockIter::new_seek_to_key(read_sstable_block(*this, find_front_block_idx(key)), key);
    auto pair = it.next();
    // The seek may stop at a larger key or run off the block, as for a key in the gap between two
    // blocks, so the key found has to be compared.
    if (!pair || compare_keys(pair->first, key) != 0) return std::nullopt;
    return std::move(pair->second);
}

bool SsTable::contains_key(ByteSpan key) const {
    return get(key).has_value();
}

SsTableIter SsTable::iter_range(const Bound& start, const Bound& end) const {
    return SsTableIter(*this, start, end);
}

void debug_fmt(DebugOut& out, const SsTable& table) {
    DebugStruct(out, "SsTable")
        .field("data", table.data())
        .field("first_key", table.first_key())
        .field("last_key", table.last_key())
        .field("meta", table.meta())
        .field("meta_offset", table.meta_offset())
        .entry("block_cache", "Cache { .. }")
        .finish();
}

SsTableIter::SsTableIter(const SsTable& table, const Bound& start, const Bound& end)
    : table_(&table) {
    const size_t count = table.meta().size();
    if (count == 0) {
        // front_ stays unset here, so done_ has to be tested before front_ is dereferenced.
        done_ = true;
        return;
    }
    if (start.is_unbounded()) {
        front_.emplace(read_sstable_block(table, 0));
    } else {
        front_idx_ = table.find_front_block_idx(start.key);
        front_.emplace(
            BlockIter::new_seek_to_key(read_sstable_block(table, front_idx_), start.key));
    }
    back_idx_ = end.is_unbounded() ? count - 1 : table.find_back_block_idx(end.key);
    // For instance, a start key in block 2 with an end key in block 0.
    if (back_idx_ < front_idx_) {
        // Bounds out of order: an empty range.
        done_ = true;
        return;
    }
    if (back_idx_ != front_idx_) {
        auto block = read_sstable_block(table, back_idx_);
        back_.emplace(end.is_unbounded()
                          ? BlockIter(std::move(block))
                          : BlockIter::new_back_seek_to_key(std::move(block), end.key));
    } else if (!end.is_unbounded()) {
        // Both ends share this one iterator, so an entry taken from one end is not given out again
        // by the other.
        front_->back_seek(end.key);
    }
    // A seek can leave its block with nothing in range, so both ends must rest on real entries
    // before the excluded bounds are compared with them.
    settle_front();
    settle_back();
    // The seek stops on the bound's own key if it exists. Keys are unique, so one step drops it,
    // and the front is settled again in case that was the block's last entry.
    if (start.kind == Bound::Kind::Excluded && has_front() && front_key() == start.key) {
        front_->step_front();
        settle_front();
    }
    if (end.kind == Bound::Kind::Excluded && has_back() && back_key() == end.key) {
        back_iter().step_back();
        settle_back();
    }
}

void SsTableIter::settle_front() {
    // Keeps the rule the other methods need: the front has an entry unless the range is used up.
    while (!front_->has_entry() && front_idx_ < back_idx_) {
        ++front_idx_;
        if (front_idx_ == back_idx_) {
            // The back iterator serves both ends from here, from its block's first entry.
            front_ = std::move(back_);
            // A moved-from optional still counts as set, so without the reset back_iter would go
            // on using the emptied iterator.
            back_.reset();
        } else {
            front_.emplace(read_sstable_block(*table_, front_idx_));
        }
    }
}

void SsTableIter::settle_back() {
    while (!back_iter().has_entry() && front_idx_ < back_idx_) {
        --back_idx_;
        if (back_idx_ == front_idx_) {
            // The front iterator already stands in this block and knows what it has given out;
            // loading the block afresh would return those entries again.
            back_.reset();
        } else {
            back_.emplace(read_sstable_block(*table_, back_idx_));
        }
    }
}

std::optional<KvPair> SsTableIter::next() {
    if (done_) return std::nullopt;
    auto pair = front_->next();
    if (!pair) {
        // The front is settled after each step, so running dry while later blocks remain means
        // that rule is broken.
        if (blocks_remain()) fatal("a table iterator has an entry while blocks remain");
        return std::nullopt;
    }
    settle_front();
    return pair;
}

std::optional<KvPair> SsTableIter::next_back() {
    if (done_) return std::nullopt;
    auto pair = back_iter().next_back();
    if (!pair) {
        if (blocks_remain()) fatal("a table iterator has an entry while blocks remain");
        return std::nullopt;
    }
    // Mirrors next: the back has to rest on an entry before the next call.
    settle_back();
    return pair;
}

void SsTableIter::next_block() {
    if (done_) return;
    if (front_idx_ >= back_idx_) {
        // The ends share the last block, so skipping it finishes the iterator for both.
        done_ = true;
        return;
    }
    ++front_idx_;
    if (front_idx_ == back_idx_) {
        // Taking over the back's iterator, not a fresh one, keeps entries already taken by
        // next_back from coming up again.
        front_ = std::move(back_);
        back_.reset();
    } else {
        front_.emplace(read_sstable_block(*table_, front_idx_));
    }
    settle_front();
}

}  // namespace vorn::kv
