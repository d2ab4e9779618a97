/*
 * Keeps a writable map over a list of block tables and answers reads from the first layer that
 * holds the key. An empty value found there ends the search as absent, so deletions hide older
 * tables. Scans and merged exports walk the map and all tables together. An export that writes
 * something replaces every layer with one table and empties the map, while an import only appends
 * a table.
 */
#include "vorn/kv_store/mem_store.h"

#include <algorithm>
#include <limits>

namespace vorn::kv {

namespace {

// Compares b with the headroom above a, so the test itself cannot wrap: with a two below the
// maximum and b = 5, 5 > 2 gives the maximum.
uint64_t saturating_add(uint64_t a, uint64_t b) {
    return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max()
                                                        : a + b;
}

}  // namespace

void MemKvStore::write_debug(DebugOut& out) const {
    DebugStruct(out, "MemKvStore")
        .field("mem_table", mem_table_)
        .field("ss_table", ss_table_)
        .field("block_size", block_size_)
        .field("compression_type", compression_type_)
        .field("should_encode_none", should_encode_none_)
        .finish();
}

std::optional<SharedBytes> MemKvStore::get(ByteSpan key) const {
    // A map hit settles the answer even when it is a tombstone; going on to the tables would bring
    // back a removed value.
    if (auto it = mem_table_.find(key); it != mem_table_.end()) {
        if (it->second.empty()) return std::nullopt;
        return it->second;
    }
    for (auto table = ss_table_.rbegin(); table != ss_table_.rend(); ++table) {
        if (auto value = table->get(key)) {
            if (value->empty()) return std::nullopt;
            return value;
        }
    }
    return std::nullopt;
}

bool MemKvStore::contains_key(ByteSpan key) const {
    if (key.empty()) return false;
    if (auto it = mem_table_.find(key); it != mem_table_.end()) return !it->second.empty();
    for (auto table = ss_table_.rbegin(); table != ss_table_.rend(); ++table) {
        // The table reports the key only when its get finds it, so this second get has a value to
        // dereference.
        if (table->contains_key(key)) return !table->get(key)->empty();
    }
    return false;
}

void MemKvStore::set(ByteSpan key, SharedBytes value) {
    if (key.empty()) return;
    // Searching by span first means the key is copied only when it is new to the map.
    if (auto it = mem_table_.find(key); it != mem_table_.end()) {
        it->second = std::move(value);
        return;
    }
    mem_table_.emplace(SharedBytes::copy_of(key), std::move(value));
}

bool MemKvStore::compare_and_swap(ByteSpan key, const std::optional<SharedBytes>& expected,
                                  SharedBytes new_value) {
    if (key.empty()) return false;
    const auto current = get(key);
    // Two absent values match, and bytes are compared only when both are present. As get never
    // returns an empty value, an expected empty value never matches; absence has to be passed as
    // nullopt.
    const bool matches = current.has_value() == expected.has_value() &&
                         (!current || compare_keys(*current, *expected) == 0);
    if (!matches) return false;
    set(key, std::move(new_value));
    return true;
}

std::optional<SharedBytes> MemKvStore::remove(ByteSpan key) {
    // Must read before the write below, whose tombstone would hide the value. The tombstone is
    // stored even when the key was absent.
    auto result = get(key);
    set(key, {});
    return result;
}

std::unique_ptr<KvIterator> MemKvStore::scan(const Bound& start, const Bound& end) const {
    if (ss_table_.empty()) return std::make_unique<MemTableIter>(mem_table_, start, end);
    std::vector<SsTableIter> sources;
    sources.reserve(ss_table_.size());
    // Newest first, the order in which get searches. Each source keeps a pointer to its table, so
    // ss_table_ must not change while the scan lives.
    for (auto table = ss_table_.rbegin(); table != ss_table_.rend(); ++table) {
        sources.push_back(table->iter_range(start, end));
    }
    return std::make_unique<MergeIterator>(mem_table_, start, end,
                                           SsTableMergeIterator(std::move(sources)), true);
}

// Walks a full scan, so the cost grows with the store, and is_empty pays the same.
uint64_t MemKvStore::len() const {
    auto it = scan(Bound::unbounded(), Bound::unbounded());
    uint64_t count = 0;
    while (it->next())
        ++count;
    return count;
}

uint64_t MemKvStore::size() const {
    uint64_t total = 0;
    // Nothing is merged here: a key held in several layers counts in each, and a tombstone still
    // adds its key's length.
    for (const auto& [key, value] : mem_table_)
        total += key.size() + value.size();
    for (const SsTable& table : ss_table_)
        total += table.data().size();
    return total;
}

SharedBytes MemKvStore::export_all() {
    // With nothing written since, the stored blob is handed out again without building anything.
    if (ss_table_.size() == 1 && mem_table_.empty()) return ss_table_.front().data();
    if (ss_table_.size() == 1) return export_with_encoded_block();
    return export_merged();
}

SharedBytes MemKvStore::export_merged() {
    SsTableBuilder builder(block_size_, compression_type_, should_encode_none_);
    std::vector<SsTableIter> sources;
    for (auto table = ss_table_.rbegin(); table != ss_table_.rend(); ++table) {
        sources.push_back(table->iter_range(Bound::unbounded(), Bound::unbounded()));
    }
    MergeIterator it(mem_table_, Bound::unbounded(), Bound::unbounded(),
                     SsTableMergeIterator(std::move(sources)), false);
    while (auto pair = it.next())
        builder.add(pair->first, pair->second);
    return finish_export(std::move(builder));
}

// Blocks of the old table that no map entry falls into pass to the builder as stored, so that
// an export after a few writes copies most of the old blob instead of decoding and re-encoding
// it.
SharedBytes MemKvStore::export_with_encoded_block() {
    const SsTable& table = ss_table_.front();
    const uint64_t old_len = table.data().size();
    uint64_t map_len = 0;
    for (const auto& [key, value] : mem_table_) {
        map_len = saturating_add(map_len, saturating_add(key.size(), value.size() + 8));
    }
    // Growth is the map's estimated bytes, capped at a quarter of the old blob or one block,
    // whichever is larger. With 4096-byte blocks, an old blob of 100000 and a map of 1000 give
    // 100000 + 1000 + 4096 = 105096; a map of 60000 is capped at 25000 and gives 129096.
    const uint64_t room = saturating_add(
        saturating_add(old_len, std::min(std::max(old_len / 4, block_size_), map_len)),
        block_size_);
    SsTableBuilder builder(block_size_, compression_type_, should_encode_none_,
                           std::max<uint64_t>(5, room));
    const std::vector<BlockMeta>& blocks = table.meta();
    size_t i = 0;
    auto pending = mem_table_.begin();
    while (pending != mem_table_.end()) {
        // Passes on each block that ends before the next map key. A block without a last key is
        // judged by its first.
        while (i < blocks.size() &&
               blocks[i].last_key.value_or(blocks[i].first_key) < pending->first) {
            builder.add_table_block(table, i++);
        }
        // The key falls in a gap before block i or after the last block, so it goes in without any
        // block being decoded.
        if (i == blocks.size() || blocks[i].first_key > pending->first) {
            builder.add(pending->first, pending->second);
            ++pending;
            continue;
        }
        // Here the key lies within block i's range, so the block is decoded and merged entry by
        // entry. Advancing i now keeps the block from also being passed on whole.
        BlockIter entries(read_sstable_block(table, i++));
        while (entries.has_entry()) {
            if (pending == mem_table_.end()) {
                auto pair = entries.next();
                builder.add(pair->first, pair->second);
                continue;
            }
            const auto c = compare_keys(entries.front_key(), pending->first);
            if (c < 0) {
                auto pair = entries.next();
                builder.add(pair->first, pair->second);
            } else if (c == 0) {
                // On equal keys the old entry is consumed and only its key kept; the map's value,
                // possibly a tombstone, replaces the old one.
                auto pair = entries.next();
                builder.add(pair->first, pending->second);
                ++pending;
            } else {
                builder.add(pending->first, pending->second);
                ++pending;
            }
        }
    }
    while (i < blocks.size())
        builder.add_table_block(table, i++);
    return finish_export(std::move(builder));
}

SharedBytes MemKvStore::finish_export(SsTableBuilder builder) {
    // Leaves the map and the tables as they were when the builder kept nothing.
    if (builder.is_empty()) return {};
    mem_table_.clear();
    SsTable table = finish_sstable(std::move(builder));
    SharedBytes blob = table.data();
    ss_table_.clear();
    ss_table_.push_back(std::move(table));
    return blob;
}

Result<void, std::string> MemKvStore::import(SharedBytes blob, bool check_blocks) {
    if (blob.empty()) return {};
    // Decoding finishes before ss_table_ is touched, which is what leaves the store unchanged on
    // an error.
    auto table = decode_sstable(std::move(blob), check_blocks);
    if (!table) return std::unexpected(table.error().message());
    ss_table_.push_back(std::move(*table));
    return {};
}

Result<void, std::string> MemKvStore::import_all(SharedBytes blob) {
    return import(std::move(blob), true);
}

Result<void, std::string> MemKvStore::import_all_unverified(SharedBytes blob) {
    return import(std::move(blob), false);
}

SharedKvStore MemKvStore::clone_store() const {
    // Tables in the copy share their blobs with this store, but later writes go to separate maps.
    return std::make_shared<KvStoreCell>(std::make_unique<MemKvStore>(*this));
}

}  // namespace vorn::kv
