/*
 * Packs ordered key-value pairs into byte blocks, converts blocks to and from their stored form,
 * and walks a block from both ends. BlockBuilder gathers pairs until one no longer fits, and
 * build() turns them into a Block. encode_kv_block writes the body and a checksum, and
 * Block::decode restores the block with the first key and compression type taken from its
 * BlockMeta. Keys must be added in strictly ascending order, since validation and the iterator's
 * binary search rest on it. Block's accessors read offsets and lengths unchecked, so decode
 * validates a normal block before building it.
 */
#include "vorn/kv_store/block.h"

#include <algorithm>

#include "vorn/common/fatal.h"
#include "vorn/kv_store/coding.h"

namespace vorn::kv {

namespace {

constexpr size_t kMaxEntries = 65'535;
// The shared length is stored in one byte; a longer match simply continues in the suffix.
constexpr size_t kMaxPrefix = 255;

// The order of the concatenation a1 a2 against b.
std::strong_ordering compare_split(ByteSpan a1, ByteSpan a2, ByteSpan b) {
    const size_t n = std::min(a1.size(), b.size());
    if (auto c = compare_keys(a1.first(n), b.first(n)); c != 0) return c;
    // b ended inside a1 with every byte equal, so the longer concatenation sorts after it.
    if (b.size() < a1.size()) return std::strong_ordering::greater;
    return compare_keys(a2, b.subspan(a1.size()));
}

}  // namespace

void debug_fmt(DebugOut& out, const BlockMeta& meta) {
    DebugStruct(out, "BlockMeta")
        .field("offset", meta.offset)
        .field("is_large", meta.is_large)
        .field("compression_type", meta.compression_type)
        .field("first_key", meta.first_key)
        .field("last_key", meta.last_key)
        .finish();
}

Block Block::normal(SharedBytes data, std::vector<uint16_t> offsets, SharedBytes first_key) {
    Block b;
    b.data_ = std::move(data);
    b.offsets_ = std::move(offsets);
    b.first_key_ = std::move(first_key);
    return b;
}

// The whole body is the single value: no offsets and no trailer, which is why the accessors test
// is_large_ before touching offsets_.
Block Block::large(SharedBytes value, SharedBytes key) {
    Block b;
    b.is_large_ = true;
    b.data_ = std::move(value);
    b.first_key_ = std::move(key);
    return b;
}

Result<Block, VornError> Block::decode(SharedBytes stored, const BlockMeta& meta) {
    if (stored.size() < 4) return std::unexpected(invalid_bytes());
    // The last four bytes are the checksum that encode_kv_block appends, not part of the body.
    const SharedBytes body = stored.slice(0, stored.size() - 4);
    const size_t max_len = meta.is_large ? SIZE_MAX : kMaxNormalBody;
    SharedBytes raw;
    if (meta.compression_type == CompressionType::None) {
        // An uncompressed body is read in place, sharing the table's blob.
        if (body.size() > max_len) return std::unexpected(invalid_bytes());
        raw = body;
    } else {
        Bytes out;
        TRY(decompress_block(out, body, meta.compression_type, max_len));
        raw = SharedBytes(std::move(out));
    }
    Block block;
    if (meta.is_large) {
        block = large(raw, meta.first_key);
    } else {
        if (raw.size() < 2) return std::unexpected(invalid_bytes());
        const size_t count = load_u16_le(raw.data() + raw.size() - 2);
        // Must precede the subtraction below, which would otherwise wrap. A 12-byte body with a
        // count of 2 leaves 12 - 2 - 4 = 6 bytes of entries.
        if (count == 0 || raw.size() - 2 < 2 * count) return std::unexpected(invalid_bytes());
        const size_t entries_len = raw.size() - 2 - 2 * count;
        // Offsets are two bytes wide and could not address entries beyond this.
        if (entries_len > 65'535) return std::unexpected(invalid_bytes());
        std::vector<uint16_t> offsets(count);
        for (size_t i = 0; i < count; ++i) {
            offsets[i] = load_u16_le(raw.data() + entries_len + 2 * i);
        }
        const SharedBytes entries = raw.slice(0, entries_len);
        TRY(validate_block_entries(entries, offsets, meta.first_key));
        block = normal(entries, std::move(offsets), meta.first_key);
    }
    // Keeping the stored bytes lets encode_kv_block copy them out again without recompressing.
    block.stored_ = StoredForm{std::move(stored), meta.compression_type};
    return block;
}

// Rebuilds each key in turn to prove that the entries lie in order within the bytes and that the
// keys strictly ascend. The first entry is a bare value at offset 0, its key being first_key; each
// later one is a prefix length byte, a two-byte suffix length, the suffix, then the value up to
// the next offset.
Result<void, VornError> validate_block_entries(ByteSpan entries, std::span<const uint16_t> offsets,
                                               ByteSpan first_key) {
    const size_t count = offsets.size();
    const size_t len = entries.size();
    if (count == 0 || offsets[0] != 0) return std::unexpected(invalid_bytes());
    if (count >= 2 && offsets[1] > len) return std::unexpected(invalid_bytes());
    Bytes previous(first_key.begin(), first_key.end());
    Bytes key;
    size_t previous_start = 0;
    for (size_t i = 1; i < count; ++i) {
        const size_t start = offsets[i];
        const size_t end = i + 1 < count ? offsets[i + 1] : len;
        // An entry needs at least its three header bytes; an empty value is allowed.
        if (start < previous_start || end < start || end > len || end < start + 3) {
            return std::unexpected(invalid_bytes());
        }
        const size_t prefix = entries[start];
        const size_t suffix = load_u16_le(entries.data() + start + 1);
        // The prefix is borrowed from the block's first key, not from the preceding key, so that
        // is the length it is held to.
        if (prefix > first_key.size() || start + 3 + suffix > end) {
            return std::unexpected(invalid_bytes());
        }
        key.assign(first_key.begin(), first_key.begin() + prefix);
        key.insert(key.end(), entries.begin() + start + 3, entries.begin() + start + 3 + suffix);
        // Equal keys are refused too, so a key occurs at most once in a block.
        if (key.empty() || compare_keys(key, previous) <= 0)
            return std::unexpected(invalid_bytes());
        std::swap(previous, key);
        previous_start = start;
    }
    return {};
}

Block::Header Block::header_at(size_t i) const {
    // The first entry has no header in the data: its value starts at byte 0.
    if (i == 0) return {first_key_, {}, 0};
    const size_t start = offsets_[i];
    const uint8_t* p = data_.data() + start;
    const size_t suffix = load_u16_le(p + 1);
    return {first_key_.span().first(p[0]), ByteSpan(p + 3, suffix), start + 3 + suffix};
}

size_t Block::entry_end(size_t i) const {
    return i + 1 < offsets_.size() ? offsets_[i + 1] : data_.size();
}

// Keys after the first are joined into a new buffer on every call.
SharedBytes Block::key_at(size_t i) const {
    if (is_large_ || i == 0) return first_key_;
    const Header h = header_at(i);
    Bytes key(h.prefix.begin(), h.prefix.end());
    key.insert(key.end(), h.suffix.begin(), h.suffix.end());
    return SharedBytes(std::move(key));
}

SharedBytes Block::value_at(size_t i) const {
    if (is_large_) return data_;
    return data_.slice(header_at(i).value_start, entry_end(i));
}

// Compares the two parts in place, so a binary search does not have to build each key it probes.
std::strong_ordering Block::compare_key_at(size_t i, ByteSpan key) const {
    if (is_large_) return compare_keys(first_key_, key);
    const Header h = header_at(i);
    return compare_split(h.prefix, h.suffix, key);
}

BlockShape Block::shape() const {
    BlockShape shape{data_.size(), len(), false};
    // An empty value counts as a tombstone, and the first one found settles the answer.
    for (size_t i = 0; i < len() && !shape.holds_tombstone; ++i)
        shape.holds_tombstone = value_at(i).empty();
    return shape;
}

// Needs a block with at least one entry.
SharedBytes Block::last_key() const {
    return key_at(len() - 1);
}

CompressionType encode_kv_block(const Block& block, Bytes& out, CompressionType type) {
    // The stored bytes already end in their checksum, so they are copied whole.
    if (block.stored() && block.stored()->compression_type == type) {
        const SharedBytes& bytes = block.stored()->bytes;
        out.insert(out.end(), bytes.data(), bytes.data() + bytes.size());
        return type;
    }
    Bytes raw(block.data().span().begin(), block.data().span().end());
    if (!block.is_large()) {
        for (uint16_t offset : block.offsets())
            put_u16_le(raw, offset);
        put_u16_le(raw, uint16_t(block.offsets().size()));
    }
    const size_t start = out.size();
    compress_block(out, raw, type);
    CompressionType used = type;
    // LZ4 output larger than the raw body is dropped for the raw bytes. The caller has to record
    // the returned type, not the requested one, because decode picks its path by it.
    if (type == CompressionType::LZ4 && raw.size() < out.size() - start) {
        out.resize(start);
        out.insert(out.end(), raw.begin(), raw.end());
        used = CompressionType::None;
    }
    // Covers only this block's bytes, not what out held before.
    put_u32_le(out, checksum(ByteSpan(out).subspan(start)));
    return used;
}

// Returns false when the pair does not fit, and also for an empty key, because an empty first_key_
// marks a builder with no entries. With "apple" to "x" held, adding "apply" to "z" shares 4 bytes
// and appends 4, 1, 0, "y", "z" at offset 1, making 6 bytes of data.
bool BlockBuilder::add(ByteSpan key, ByteSpan value) {
    if (key.empty()) return false;
    if (first_key_.empty()) {
        first_key_.assign(key.begin(), key.end());
        data_.assign(value.begin(), value.end());
        // A first pair is accepted at any size. One too big makes a large block, whose data
        // already exceeds a limit below, so no second pair joins it.
        if (value.size() > 65'535 || value.size() > block_size_) {
            is_large_ = true;
        } else {
            offsets_.push_back(0);
        }
        return true;
    }
    if (offsets_.size() >= kMaxEntries) return false;
    size_t prefix = 0;
    const size_t limit = std::min({key.size(), first_key_.size(), kMaxPrefix});
    while (prefix < limit && key[prefix] == first_key_[prefix])
        ++prefix;
    const ByteSpan suffix = key.subspan(prefix);
    const uint64_t grown = uint64_t(data_.size()) + 3 + suffix.size() + value.size();
    const uint64_t trailer = is_large_ ? 0 : 2 * uint64_t(offsets_.size()) + 6;
    // Keeping the data below 65,536 bytes also makes the two-byte casts of the offset and suffix
    // length lossless.
    if (grown >= 65'536 || grown + trailer > block_size_) return false;
    offsets_.push_back(uint16_t(data_.size()));
    data_.push_back(uint8_t(prefix));
    put_u16_le(data_, uint16_t(suffix.size()));
    data_.insert(data_.end(), suffix.begin(), suffix.end());
    data_.insert(data_.end(), value.begin(), value.end());
    return true;
}

size_t BlockBuilder::estimated_size() const {
    // Two bytes per offset, two for the count and four for the checksum, before any compression.
    return is_large_ ? data_.size() : data_.size() + 2 * offsets_.size() + 6;
}

Block BlockBuilder::build() && {
    SharedBytes first_key(std::move(first_key_));
    SharedBytes data(std::move(data_));
    if (is_large_) return Block::large(std::move(data), std::move(first_key));
    return Block::normal(std::move(data), std::move(offsets_), std::move(first_key));
}

BlockIter::BlockIter(std::shared_ptr<const Block> block) : block_(std::move(block)) {
    place(front_, 0);
    place(back_, int64_t(block_->len()) - 1);
}

// The front starts at the first key not less than the given one, or past the end when there is
// none.
BlockIter BlockIter::new_seek_to_key(std::shared_ptr<const Block> block, ByteSpan key) {
    BlockIter it(std::move(block));
    it.place(it.front_, int64_t(it.lower_bound(key, 0, false)));
    return it;
}

BlockIter BlockIter::new_back_seek_to_key(std::shared_ptr<const Block> block, ByteSpan key) {
    BlockIter it(std::move(block));
    it.back_seek(key);
    return it;
}

void BlockIter::back_seek(ByteSpan key) {
    // Searching from the front cursor on keeps the back at most one place before it, which leaves
    // the range empty.
    const size_t from = std::min<size_t>(std::max<int64_t>(front_.index, 0), block_->len());
    place(back_, int64_t(lower_bound(key, from, true)) - 1);
}

// Finds the first index at or after from whose key is not less than key or, with after set, is
// greater. Among a, c, e, looking for c gives 1, or 2 with after, so back_seek lands on 1, c
// itself.
size_t BlockIter::lower_bound(ByteSpan key, size_t from, bool after) const {
    size_t lo = from;
    size_t hi = block_->len();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        const auto c = block_->compare_key_at(mid, key);
        if (c < 0 || (after && c == 0)) {
            lo = mid + 1;
        } else if (c == 0) {
            return mid;
        } else {
            hi = mid;
        }
    }
    return lo;
}

// An index outside the block is kept, with an empty key; the signed type lets the back cursor
// stand at -1.
void BlockIter::place(Cursor& cursor, int64_t index) const {
    cursor.index = index;
    if (index < 0 || index >= int64_t(block_->len())) {
        cursor.key = {};
        return;
    }
    cursor.key = block_->key_at(size_t(index));
}

void BlockIter::step_front() {
    const int64_t next = front_.index + 1;
    // The index still advances, so the cursors stay crossed: taking the last entry at 2 leaves the
    // front at 3 and the back at 2.
    if (next > back_.index) {
        front_.key = {};
        front_.index = next;
        return;
    }
    place(front_, next);
}

void BlockIter::step_back() {
    const int64_t next = back_.index - 1;
    if (next < front_.index) {
        back_.key = {};
        back_.index = next;
        return;
    }
    place(back_, next);
}

std::optional<KvPair> BlockIter::next() {
    if (!has_entry()) return std::nullopt;
    // Built before stepping, which replaces the cursor's key.
    KvPair pair{front_.key, block_->value_at(size_t(front_.index))};
    step_front();
    return pair;
}

std::optional<KvPair> BlockIter::next_back() {
    if (!has_entry() || back_.key.empty()) return std::nullopt;
    KvPair pair{back_.key, block_->value_at(size_t(back_.index))};
    step_back();
    return pair;
}

}  // namespace vorn::kv
