/*
 * Merges the in-memory map and the tables into one ordered scan that can be stepped from either
 * end. The table merge picks the smallest front key or the largest back key and steps
 * lower-priority sources past their copies of it. The outer merge buffers an entry per end from
 * the map and from the merged tables, and gives out the better of the two. When one end finds
 * nothing more to fetch, it takes over the entry buffered at the other end, so no entry is lost or
 * repeated where the ends meet.
 */
#include "vorn/kv_store/iter.h"

namespace vorn::kv {

size_t KvIterator::advance_by(size_t n) {
    for (size_t i = 0; i < n; ++i) {
        // With three entries left, advance_by(5) fails at i = 3 and returns 2.
        if (!next()) return n - i;
    }
    return 0;
}

// Counts from zero: nth(0) is next(), and nth(2) drops two entries and returns the third.
std::optional<KvPair> KvIterator::nth(size_t n) {
    if (advance_by(n) != 0) return std::nullopt;
    return next();
}

size_t KvIterator::advance_back_by(size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (!next_back()) return n - i;
    }
    return 0;
}

std::optional<KvPair> KvIterator::nth_back(size_t n) {
    if (advance_back_by(n) != 0) return std::nullopt;
    return next_back();
}

MemTableRange::MemTableRange(const MemTable& map, const Bound& start, const Bound& end) {
    using Kind = Bound::Kind;
    if (!start.is_unbounded() && !end.is_unbounded()) {
        // Bounds out of order, or one key excluded at both ends, hold nothing.
        const auto c = compare_keys(start.key, end.key);
        // Excluding a present key k at both ends would put lo_ after k and hi_ on k, and stepping
        // would miss the lo_ == hi_ stop. With k excluded at one end only, both searches land on
        // the same position, which is already an empty range.
        if (c > 0 || (c == 0 && start.kind == Kind::Excluded && end.kind == Kind::Excluded)) {
            lo_ = hi_ = map.end();
            return;
        }
    }
    switch (start.kind) {
        case Kind::Included:
            lo_ = map.lower_bound(start.key);
            break;
        case Kind::Excluded:
            lo_ = map.upper_bound(start.key);
            break;
        case Kind::Unbounded:
            lo_ = map.begin();
            break;
    }
    switch (end.kind) {
        case Kind::Included:
            // hi_ stands one past the last entry, so upper_bound keeps the included key in the
            // range.
            hi_ = map.upper_bound(end.key);
            break;
        case Kind::Excluded:
            hi_ = map.lower_bound(end.key);
            break;
        case Kind::Unbounded:
            hi_ = map.end();
            break;
    }
}

std::optional<KvPair> MemTableRange::next() {
    if (lo_ == hi_) return std::nullopt;
    KvPair pair = *lo_;
    ++lo_;
    return pair;
}

std::optional<KvPair> MemTableRange::next_back() {
    if (lo_ == hi_) return std::nullopt;
    --hi_;
    return *hi_;
}

// Passes over tombstones, so advance_by and nth count only live entries here.
std::optional<KvPair> MemTableIter::next() {
    while (auto pair = range_.next()) {
        if (!pair->second.empty()) return pair;
    }
    return std::nullopt;
}

std::optional<KvPair> MemTableIter::next_back() {
    while (auto pair = range_.next_back()) {
        if (!pair->second.empty()) return pair;
    }
    return std::nullopt;
}

// A later source replaces the candidate only with a strictly smaller key, so the first listed wins
// a tie. With fronts b, a, a the second source becomes the candidate, the third is stepped past
// its a, and b waits for a later call.
std::optional<KvPair> SsTableMergeIterator::next() {
    SsTableIter* candidate = nullptr;
    bool noted = false;
    for (SsTableIter& source : sources_) {
        if (!source.has_front()) {
            noted = true;
            continue;
        }
        if (!candidate) {
            candidate = &source;
            continue;
        }
        const auto c = compare_keys(source.front_key(), candidate->front_key());
        if (c < 0) {
            candidate = &source;
        } else if (c == 0) {
            // An older copy of a key that a newer table holds.
            source.next();
        }
    }
    std::optional<KvPair> pair;
    if (candidate) pair = candidate->next();
    // Erasing moves the sources about, so it must wait until the candidate pointer has been used.
    if (noted) remove_exhausted(true);
    return pair;
}

std::optional<KvPair> SsTableMergeIterator::next_back() {
    SsTableIter* candidate = nullptr;
    bool noted = false;
    for (SsTableIter& source : sources_) {
        if (!source.has_back()) {
            noted = true;
            continue;
        }
        if (!candidate) {
            candidate = &source;
            continue;
        }
        const auto c = compare_keys(source.back_key(), candidate->back_key());
        if (c > 0) {
            candidate = &source;
        } else if (c == 0) {
            source.next_back();
        }
    }
    std::optional<KvPair> pair;
    if (candidate) pair = candidate->next_back();
    if (noted) remove_exhausted(false);
    return pair;
}

void SsTableMergeIterator::remove_exhausted(bool front) {
    // erase_if keeps the remaining sources in order, and that order is their priority.
    std::erase_if(sources_, [front](const SsTableIter& source) {
        return !(front ? source.has_front() : source.has_back()) && !source.blocks_remain();
    });
}

MergeIterator::MergeIterator(const MemTable& map, const Bound& start, const Bound& end,
                             SsTableMergeIterator tables, bool skip_tombstones)
    : tables_(std::move(tables)), mem_(map, start, end), skip_tombstones_(skip_tombstones) {
    // With a single entry in range the front gets it and the back stays empty; next_back() then
    // takes it from the front slot.
    mem_front_ = mem_.next();
    mem_back_ = mem_.next_back();
}

std::optional<KvPair> MergeIterator::next() {
    while (true) {
        if (!table_front_) {
            table_front_ = tables_.next();
            if (!table_front_ && table_back_)
                table_front_ = std::exchange(table_back_, std::nullopt);
        }
        // Map slots are refilled as soon as they are used, so an empty one means the range between
        // the ends is spent.
        if (!mem_front_ && mem_back_) mem_front_ = std::exchange(mem_back_, std::nullopt);
        bool take_mem;
        if (!mem_front_) {
            // Also the path when both sides are empty: the table slot then yields nullopt, which
            // ends the scan.
            take_mem = false;
        } else if (!table_front_) {
            take_mem = true;
        } else {
            const auto c = compare_keys(mem_front_->first, table_front_->first);
            // On equal keys the map's entry hides the tables' one.
            if (c == 0) table_front_.reset();
            take_mem = c <= 0;
        }
        std::optional<KvPair> chosen;
        if (take_mem) {
            chosen = std::exchange(mem_front_, mem_.next());
        } else {
            chosen = std::exchange(table_front_, std::nullopt);
        }
        // A tombstone is dropped only after it has hidden the table entry of its key; dropping it
        // sooner would bring the deleted value back.
        if (skip_tombstones_ && chosen && chosen->second.empty()) continue;
        return chosen;
    }
}

// Mirrors next() with the greater key winning; on equal keys the map's entry again hides the
// table's.
std::optional<KvPair> MergeIterator::next_back() {
    while (true) {
        if (!table_back_) {
            table_back_ = tables_.next_back();
            if (!table_back_ && table_front_)
                table_back_ = std::exchange(table_front_, std::nullopt);
        }
        if (!mem_back_ && mem_front_) mem_back_ = std::exchange(mem_front_, std::nullopt);
        bool take_mem;
        if (!mem_back_) {
            take_mem = false;
        } else if (!table_back_) {
            take_mem = true;
        } else {
            const auto c = compare_keys(mem_back_->first, table_back_->first);
            if (c == 0) table_back_.reset();
            take_mem = c >= 0;
        }
        std::optional<KvPair> chosen;
        if (take_mem) {
            chosen = std::exchange(mem_back_, mem_.next_back());
        } else {
            chosen = std::exchange(table_back_, std::nullopt);
        }
        if (skip_tombstones_ && chosen && chosen->second.empty()) continue;
        return chosen;
    }
}

}  // namespace vorn::kv
