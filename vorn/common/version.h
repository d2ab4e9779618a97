// Names of a document version: a VersionVector (per peer, how many of its operations the version
// holds) and Frontiers (the version's head operations). Plain values, safe to use from one thread
// at a time; copies of a many-head Frontiers share their table, which is copied before a change.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <ranges>
#include <utility>
#include <variant>
#include <vector>

#include "vorn/common/bytes.h"
#include "vorn/common/debug.h"
#include "vorn/common/errors.h"
#include "vorn/common/ids.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/result.h"

namespace vorn {

class ImVersionVector;

// For each peer, one past the last counter the version holds. Wherever versions are compared, a
// counter of 0 or below counts as an absent peer. The entries sit in one array ascending by
// peer, which is also the walk order: a copy is one allocation whatever the number of peers.
class VersionVector {
public:
    using Entry = std::pair<PeerID, Counter>;
    using Entries = std::vector<Entry>;
    using const_iterator = Entries::const_iterator;

    VersionVector() = default;

    // Builds a vector from (peer, counter) entries; a later entry of a peer replaces an earlier.
    template <std::ranges::input_range R>
    static VersionVector collect_from(R&& entries) {
        VersionVector vv;
        if constexpr (std::ranges::sized_range<R>) vv.entries_.reserve(std::ranges::size(entries));
        for (const auto& [peer, counter] : entries)
            vv.entries_.emplace_back(peer, counter);
        vv.sort_keeping_last();
        return vv;
    }

    // Stores the counter as given, lower or higher than the one stored before.
    void set(PeerID peer, Counter counter);
    std::optional<Counter> get(PeerID peer) const;
    // The peer's counter, 0 when absent.
    Counter get_or_zero(PeerID peer) const { return get(peer).value_or(0); }
    // The peer's stored counter, inserted as 0 when absent: one search to read and write it.
    // Valid until the next change of the vector.
    Counter& entry(PeerID peer);
    void remove(PeerID peer);
    // Whether the version holds the operation: its counter lies below the peer's.
    bool includes_id(ID id) const { return id.counter < get_or_zero(id.peer); }

    // Raises each entry to `other`'s where that is larger and above 0, inserting the peers it
    // lacks: one pass over both.
    void extend_max(const ImVersionVector& other);
    void extend_max(const VersionVector& other);

    // Per peer of this vector, in its walk order, the span from `other`'s counter (0 when
    // absent or negative) up to this one's, where that span is not empty.
    std::vector<IdSpan> spans_beyond(const VersionVector& other) const;
    // The same spans one at a time: the next one from `it` on (advancing `it` past its entry),
    // absent once `it` reaches `end`. `it` and `end` walk a vector other than `other`.
    static std::optional<IdSpan> spans_missing_from_next(const_iterator& it, const_iterator end,
                                                         const VersionVector& other);

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

    // equivalent, greater, less, or unordered for concurrent versions.
    std::partial_ordering partial_cmp(const VersionVector& other) const;
    // Whether this holds every op that `other` holds.
    bool at_or_above(const VersionVector& other) const {
        const std::partial_ordering order = partial_cmp(other);
        return order == std::partial_ordering::equivalent || order == std::partial_ordering::greater;
    }
    friend bool operator==(const VersionVector& a, const VersionVector& b);

private:
    friend class ImVersionVector;
    // Sorts by peer, keeping of each peer the entry that came last.
    void sort_keeping_last();
    Entries entries_;
};

void debug_fmt(DebugOut& out, const VersionVector& vv);

// A version vector kept for long: copies share one immutable table, and a write to a shared
// table copies it first. Copying is cheap; a write costs the table's size.
class ImVersionVector {
public:
    using Entries = VersionVector::Entries;
    using const_iterator = VersionVector::const_iterator;

    ImVersionVector() = default;
    static ImVersionVector from_vv(const VersionVector& vv);

    std::optional<Counter> get(PeerID peer) const;
    Counter get_or_zero(PeerID peer) const { return get(peer).value_or(0); }
    void set(PeerID peer, Counter counter);
    // raise_to for every entry of `other` above 0.
    void extend_max(const ImVersionVector& other);

    size_t size() const { return entries_ ? entries_->size() : 0; }
    bool empty() const { return size() == 0; }
    // Ascending by peer.
    const_iterator begin() const { return entries_ ? entries_->begin() : no_entries().begin(); }
    const_iterator end() const { return entries_ ? entries_->end() : no_entries().end(); }

    // As VersionVector's equality: counters at or below 0 read as absent.
    friend bool operator==(const ImVersionVector& a, const ImVersionVector& b);

private:
    friend class VersionVector;
    static const Entries& no_entries();
    Entries& make_unique();
    std::shared_ptr<const Entries> entries_;
};

void debug_fmt(DebugOut& out, const ImVersionVector& vv);

// The heads of a version: none, one ID held inline, or a shared table of at most one counter per
// peer holding two or more entries.
class Frontiers {
public:
    using Map = HashMap<PeerID, Counter>;

    Frontiers() = default;
    explicit Frontiers(ID id) : repr_(id) {}

    // Takes IDs of distinct peers. Should a peer come twice, its larger counter is kept, and a
    // table left with one entry becomes the one-ID form, so that equal sets always compare equal.
    static Frontiers from_ids(std::vector<ID> ids);

    size_t size() const;
    bool empty() const { return size() == 0; }
    // Held as a table (two or more heads).
    bool is_many() const { return repr_.index() == 2; }
    // The head when there is exactly one.
    std::optional<ID> as_single() const;
    // The heads; a table's in its walk order.
    std::vector<ID> ids() const;
    // Calls f(ID) for each head, in the order of ids().
    template <class F>
    void for_each(F&& f) const {
        if (const ID* id = std::get_if<ID>(&repr_)) {
            f(*id);
        } else if (const auto* map = std::get_if<std::shared_ptr<Map>>(&repr_)) {
            for (const auto& [peer, counter] : **map)
                f(ID{peer, counter});
        }
    }
    // Whether the ID is one of the heads.
    bool contains(ID id) const;

    // Whether both are the many form over one shared table.
    bool shares_map_with(const Frontiers& other) const;

    friend bool operator==(const Frontiers& a, const Frontiers& b);

private:
    std::variant<std::monostate, ID, std::shared_ptr<Map>> repr_;
};

void debug_fmt(DebugOut& out, const Frontiers& frontiers);

// Raises the peer's counter in a many-form table to at least `counter` (inserting the peer when
// absent); a table shared with other holders is copied first and the copy takes its place.
void frontiers_map_raise(std::shared_ptr<Frontiers::Map>& map, PeerID peer, Counter counter);

// The count as a varint, then each ID (peer varint, counter zigzag varint), ascending by peer and
// then by counter, so the bytes do not depend on the table's walk order.
Bytes encode_frontiers(const Frontiers& frontiers);
// Fails with DecodeError("Decode Frontiers error") on any malformed input; bytes after the last
// ID are ignored.
[[nodiscard]] Result<Frontiers, VornError> decode_frontiers(ByteSpan bytes);

}  // namespace vorn
