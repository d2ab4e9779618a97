// The store's scans: KvIterator, the double-ended iterator interface its scans hand out, and
// the iterators behind it: MemTableIter (the in-memory map alone), SsTableMergeIterator
// (tables merged, the earliest listed winning a key) and MergeIterator (the map over the
// tables, the map winning). Each yields every key once, ascending from the front and
// descending from the back. An iterator refers to the store's map and tables: it belongs to the
// thread that holds the store's mutex and must be released before the store changes.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "vorn/kv_store/bound.h"
#include "vorn/kv_store/shared_bytes.h"
#include "vorn/kv_store/sstable.h"

namespace vorn::kv {

// The store's in-memory map of recent writes, tombstones (empty values) included.
using MemTable = std::map<SharedBytes, SharedBytes, KeyLess>;

class KvIterator {
public:
    virtual ~KvIterator() = default;
    virtual std::optional<KvPair> next() = 0;
    virtual std::optional<KvPair> next_back() = 0;

    // Nothing is known ahead: (0, no upper bound).
    std::pair<size_t, std::optional<size_t>> size_hint() const { return {0, std::nullopt}; }
    // Steps up to n times; returns how many of the n steps found nothing.
    size_t advance_by(size_t n);
    std::optional<KvPair> nth(size_t n);
    size_t advance_back_by(size_t n);
    std::optional<KvPair> nth_back(size_t n);
};

// The entries of a map between two bounds, steppable from both ends without crossing. Pairs
// share the map's buffers.
class MemTableRange {
public:
    MemTableRange(const MemTable& map, const Bound& start, const Bound& end);
    std::optional<KvPair> next();
    std::optional<KvPair> next_back();

private:
    MemTable::const_iterator lo_;
    MemTable::const_iterator hi_;
};

class MemTableIter final : public KvIterator {
public:
    MemTableIter(const MemTable& map, const Bound& start, const Bound& end)
        : range_(map, start, end) {}
    std::optional<KvPair> next() override;
    std::optional<KvPair> next_back() override;

private:
    MemTableRange range_;
};

class SsTableMergeIterator {
public:
    // Sources in priority order, the first highest (the store lists its newest table first).
    explicit SsTableMergeIterator(std::vector<SsTableIter> sources)
        : sources_(std::move(sources)) {}
    std::optional<KvPair> next();
    std::optional<KvPair> next_back();

private:
    // Drops the sources that have nothing left.
    void remove_exhausted(bool front);

    std::vector<SsTableIter> sources_;
};

class MergeIterator final : public KvIterator {
public:
    // `tables` holds one range per table, newest first; skip_tombstones is on for scans and off
    // for the store's export, which decides about tombstones itself.
    MergeIterator(const MemTable& map, const Bound& start, const Bound& end,
                  SsTableMergeIterator tables, bool skip_tombstones);
    std::optional<KvPair> next() override;
    std::optional<KvPair> next_back() override;

private:
    SsTableMergeIterator tables_;
    MemTableRange mem_;
    std::optional<KvPair> mem_front_;
    std::optional<KvPair> table_front_;
    std::optional<KvPair> mem_back_;
    std::optional<KvPair> table_back_;
    bool skip_tombstones_;
};

}  // namespace vorn::kv
