// Names of a document version: a VersionVector (per peer, how many of its operations the version
// holds) and Frontiers (the version's head operations). Plain values, safe to use from one thread
// at a time; copies of a many-head Frontiers share their table, which is copied before a change.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <ranges>
#include <variant>
#include <vector>

#include "vorn/common/bytes.h"
#include "vorn/common/debug.h"
#include "vorn/common/errors.h"
#include "vorn/common/ids.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/result.h"

namespace vorn {

// For each peer, one past the last counter the version holds. Wherever versions are compared, a
// counter of 0 or below counts as an absent peer.
class VersionVector {
public:
    using Map = HashMap<PeerID, Counter>;

    VersionVector() = default;

    // Builds a vector from (peer, counter) entries; a later entry of a peer replaces an earlier.
    template <std::ranges::input_range R>
    static VersionVector collect_from(R&& entries) {
        VersionVector vv;
        if constexpr (std::ranges::sized_range<R>) vv.map_.reserve(std::ranges::size(entries));
        for (const auto& [peer, counter] : entries)
            vv.set(peer, counter);
        return vv;
    }

    // Stores the counter as given, lower or higher than the one stored before.
    void set(PeerID peer, Counter counter) { map_.insert_or_assign(peer, counter); }
    std::optional<Counter> get(PeerID peer) const;

    size_t size() const { return map_.size(); }
    bool empty() const { return map_.empty(); }
    Map::const_iterator begin() const { return map_.begin(); }
    Map::const_iterator end() const { return map_.end(); }

    // equivalent, greater, less, or unordered for concurrent versions.
    std::partial_ordering partial_cmp(const VersionVector& other) const;
    friend bool operator==(const VersionVector& a, const VersionVector& b);

private:
    Map map_;
};

void debug_fmt(DebugOut& out, const VersionVector& vv);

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
    // The heads; a table's in its walk order.
    std::vector<ID> ids() const;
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
