/*
 * Implements version vectors and frontiers, along with the byte form of frontiers. Both vector
 * classes work on the same peer-sorted array through the shared helpers below, whose binary
 * searches and merge walks depend on strictly ascending, unique peers. Counters may be stored at 0
 * or below, but comparisons and merges read those as absent. ImVersionVector and many-head
 * frontiers share tables through pointers, so their writers first make sure that no other holder
 * sees the table. Frontiers also keep one form per head count, which equality relies on.
 */
#include "vorn/common/version.h"

#include <algorithm>

#include "vorn/common/fatal.h"
#include "vorn/common/leb128.h"

namespace vorn {

namespace {

using VersionEntry = VersionVector::Entry;
using Entries = VersionVector::Entries;

Counter clamped(Counter counter) {
    return std::max<Counter>(counter, 0);
}

Counter clamped_get(const VersionVector& vv, PeerID peer) {
    return clamped(vv.get(peer).value_or(0));
}

// Compares an entry with a bare peer, which lets lower_bound search without building a dummy
// entry.
bool peer_below(const VersionEntry& entry, PeerID peer) {
    return entry.first < peer;
}

std::optional<Counter> find_in(const Entries& entries, PeerID peer) {
    const auto it = std::lower_bound(entries.begin(), entries.end(), peer, peer_below);
    if (it == entries.end() || it->first != peer) return std::nullopt;
    return it->second;
}

// Inserts at the position the search found, so the array stays sorted. The returned reference
// points into the array and dies with the next insertion or removal.
Counter& entry_in(Entries& entries, PeerID peer) {
    const auto it = std::lower_bound(entries.begin(), entries.end(), peer, peer_below);
    if (it != entries.end() && it->first == peer) return it->second;
    return entries.insert(it, {peer, 0})->second;
}

// Calls visit(a's counter, b's counter) for each peer of either, both clamped and 0 where
// absent, until it returns false; returns whether it never did.
template <class Visit>
bool all_peers(const Entries& a, const Entries& b, Visit visit) {
    auto x = a.begin();
    auto y = b.begin();
    while (x != a.end() || y != b.end()) {
        bool go = true;
        // The end checks come first so that neither iterator is read past its end; when y is
        // exhausted, the loop condition guarantees that x is not. For a = {1:5, 3:2} and b = {3:4}
        // the visits are (5, 0) and then (2, 4).
        if (y == b.end() || (x != a.end() && x->first < y->first)) {
            go = visit(clamped(x->second), 0);
            ++x;
        } else if (x == a.end() || y->first < x->first) {
            go = visit(0, clamped(y->second));
            ++y;
        } else {
            go = visit(clamped(x->second), clamped(y->second));
            ++x;
            ++y;
        }
        if (!go) return false;
    }
    return true;
}

// Since absent peers are visited as 0, {1:0} equals an empty array even though the sizes differ.
bool entries_equal(const Entries& a, const Entries& b) {
    return all_peers(a, b, [](Counter x, Counter y) { return x == y; });
}

// Whether `from` holds an entry above 0 beyond `into`'s, or of a peer `into` lacks.
bool raises_any(const Entries& into, const Entries& from) {
    // Both arrays ascend, so each search can start where the last one stopped instead of at the
    // beginning.
    auto at = into.begin();
    for (const auto& [peer, counter] : from) {
        if (counter <= 0) continue;
        at = std::lower_bound(at, into.end(), peer, peer_below);
        if (at == into.end() || at->first != peer || at->second < counter) return true;
    }
    return false;
}

// Raises `into` to each entry of `from` above 0, inserting the peers it lacks. The entries both
// hold are raised in place; only new peers cost a merge into a fresh array.
void extend_max_in(Entries& into, const Entries& from) {
    // The first pass raises shared peers in place and counts the new ones, which gives the exact
    // size for the merge. When nothing is missing, no allocation happens, and this also covers
    // `into` and `from` being the same array.
    size_t missing = 0;
    auto at = into.begin();
    for (const auto& [peer, counter] : from) {
        if (counter <= 0) continue;
        at = std::lower_bound(at, into.end(), peer, peer_below);
        if (at != into.end() && at->first == peer) {
            at->second = std::max(at->second, counter);
        } else {
            ++missing;
        }
    }
    if (missing == 0) return;
    Entries merged;
    merged.reserve(into.size() + missing);
    auto x = into.begin();
    for (const auto& [peer, counter] : from) {
        if (counter <= 0) continue;
        // With into = {1:3, 5:2} and from = {3:4, 5:6}, the first pass has already raised peer 5
        // to 6. Here 1:3 is copied, 3:4 is added, and 5:6 stays at x until a later round or the
        // final insert copies it, so a shared peer is never written twice.
        for (; x != into.end() && x->first < peer; ++x)
            merged.push_back(*x);
        if (x == into.end() || x->first != peer) merged.emplace_back(peer, counter);
    }
    merged.insert(merged.end(), x, into.end());
    into = std::move(merged);
}

// Decoders never reserve more than this many IDs ahead of reading them.
constexpr uint64_t kMaxReservedIds = 65536;

const char kDecodeFrontiersError[] = "Decode Frontiers error";

}  // namespace

void VersionVector::sort_keeping_last() {
    const auto ascending = [](const VersionEntry& a, const VersionEntry& b) {
        return a.first < b.first;
    };
    const auto not_ascending = [](const VersionEntry& a, const VersionEntry& b) {
        return a.first >= b.first;
    };
    // Equal neighbours count as out of order too, so an array with duplicates cannot take this
    // early exit. Input that is already strictly ascending costs one scan.
    if (std::adjacent_find(entries_.begin(), entries_.end(), not_ascending) == entries_.end())
        return;
    // The sort must be stable: entries of one peer keep their input order, and the loop below
    // keeps the last of each run. [(2,5), (1,3), (2,4)] becomes [(1,3), (2,4)], where the later
    // counter wins although it is lower.
    std::stable_sort(entries_.begin(), entries_.end(), ascending);
    auto out = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        const auto next = std::next(it);
        if (next != entries_.end() && next->first == it->first) continue;
        *out++ = *it;
    }
    entries_.erase(out, entries_.end());
}

void VersionVector::set(PeerID peer, Counter counter) {
    entry_in(entries_, peer) = counter;
}

Counter& VersionVector::entry(PeerID peer) {
    return entry_in(entries_, peer);
}

std::optional<Counter> VersionVector::get(PeerID peer) const {
    return find_in(entries_, peer);
}

void VersionVector::remove(PeerID peer) {
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), peer, peer_below);
    if (it != entries_.end() && it->first == peer) entries_.erase(it);
}

// Starts with both relations possible and lets each peer rule one out, stopping once neither is
// left. {1:5} against {2:3} visits (5, 0), which rules out at_most, then (0, 3), which rules out
// at_least, so the result is unordered.
std::partial_ordering VersionVector::partial_cmp(const VersionVector& other) const {
    bool at_least = true;
    bool at_most = true;
    all_peers(entries_, other.entries_, [&](Counter s, Counter o) {
        if (s < o) at_least = false;
        if (s > o) at_most = false;
        return at_least || at_most;
    });
    if (at_least && at_most) return std::partial_ordering::equivalent;
    if (at_least) return std::partial_ordering::greater;
    if (at_most) return std::partial_ordering::less;
    return std::partial_ordering::unordered;
}

bool operator==(const VersionVector& a, const VersionVector& b) {
    return entries_equal(a.entries_, b.entries_);
}

void VersionVector::extend_max(const ImVersionVector& other) {
    if (other.entries_) extend_max_in(entries_, *other.entries_);
}

void VersionVector::extend_max(const VersionVector& other) {
    extend_max_in(entries_, other.entries_);
}

std::vector<IdSpan> VersionVector::spans_beyond(const VersionVector& other) const {
    // One pass over both: a lookup per peer would cost a history of many peers far more.
    std::vector<IdSpan> out;
    auto theirs = other.entries_.begin();
    for (const auto& [peer, counter] : entries_) {
        while (theirs != other.entries_.end() && theirs->first < peer)
            ++theirs;
        // `theirs` has skipped all smaller peers, so it stands either on this peer or beyond it.
        // For {1:5, 2:3} against {1:2} the spans are 2 to 5 for peer 1 and 0 to 3 for peer 2. As
        // `from` is at least 0, entries at or below 0 give no span.
        const bool held = theirs != other.entries_.end() && theirs->first == peer;
        const Counter from = held ? clamped(theirs->second) : 0;
        if (counter > from) out.push_back(IdSpan{peer, {from, counter}});
    }
    return out;
}

std::optional<IdSpan> VersionVector::spans_missing_from_next(const_iterator& it, const_iterator end,
                                                             const VersionVector& other) {
    for (; it != end; ++it) {
        const auto& [peer, counter] = *it;
        const Counter from = clamped_get(other, peer);
        if (counter > from) {
            // Advancing before the return makes the next call resume after this entry. `peer` and
            // `counter` refer to the array element, not to the iterator, so they are still valid
            // below.
            ++it;
            return IdSpan{peer, {from, counter}};
        }
    }
    return std::nullopt;
}

void debug_fmt(DebugOut& out, const VersionVector& vv) {
    // The entries are rendered into a string of their own with the caller's flags, then placed
    // inside the outer tuple.
    std::string map;
    DebugOut map_out(map, out.alternate(), out.hex());
    DebugMap m(map_out);
    for (const auto& [peer, counter] : vv)
        m.item(peer, counter);
    m.finish();
    DebugTuple(out, "VersionVector").entry(map).finish();
}

ImVersionVector ImVersionVector::from_vv(const VersionVector& vv) {
    ImVersionVector out;
    // An empty vector leaves the pointer null, so it needs no table; readers of entries_ must
    // allow for null.
    if (!vv.empty()) out.entries_ = std::make_shared<const Entries>(vv.entries_);
    return out;
}

std::optional<Counter> ImVersionVector::get(PeerID peer) const {
    if (!entries_) return std::nullopt;
    return find_in(*entries_, peer);
}

// One static array stands in for a null table, so begin() and end() of an empty vector come from
// the same array and can be compared.
const ImVersionVector::Entries& ImVersionVector::no_entries() {
    static const Entries empty;
    return empty;
}

// Gives a table that no other holder sees, creating or copying one where needed. Use the reference
// before this object is copied, since a copy would share the table and see later writes.
ImVersionVector::Entries& ImVersionVector::make_unique() {
    // Holders only ever copy the pointer, so a count of one cannot rise behind our back.
    if (!entries_) {
        entries_ = std::make_shared<const Entries>();
    } else if (entries_.use_count() > 1) {
        entries_ = std::make_shared<const Entries>(*entries_);
    }
    return const_cast<Entries&>(*entries_);
}

void ImVersionVector::set(PeerID peer, Counter counter) {
    entry_in(make_unique(), peer) = counter;
}

void ImVersionVector::extend_max(const ImVersionVector& other) {
    // A table shared with others is copied only when the merge changes it.
    if (!other.entries_ || !raises_any(entries_ ? *entries_ : no_entries(), *other.entries_))
        return;
    // Reached only when some entry will be raised or inserted. Replacing this object's pointer
    // leaves `other`'s table untouched while it is being read.
    extend_max_in(make_unique(), *other.entries_);
}

bool operator==(const ImVersionVector& a, const ImVersionVector& b) {
    // Catches copies that still share a table, and two null pointers, without walking any entries.
    if (a.entries_ == b.entries_) return true;
    const auto& x = a.entries_ ? *a.entries_ : ImVersionVector::no_entries();
    const auto& y = b.entries_ ? *b.entries_ : ImVersionVector::no_entries();
    return entries_equal(x, y);
}

void debug_fmt(DebugOut& out, const ImVersionVector& vv) {
    DebugTuple(out, "ImVersionVector").field(VersionVector::collect_from(vv)).finish();
}

Frontiers Frontiers::from_ids(std::vector<ID> ids) {
    if (ids.empty()) return {};
    if (ids.size() == 1) return Frontiers(ids.front());
    auto map = std::make_shared<Map>();
    map->reserve(ids.size());
    for (const ID id : ids)
        frontiers_map_raise(map, id.peer, id.counter);
    // Repeated peers can shrink the table: [(7,2), (7,5)] leaves only 7:5. Storing that as a table
    // would break the rule of one form per size and make operator== fatal against the inline form.
    if (map->size() == 1) {
        const auto& [peer, counter] = *map->begin();
        return Frontiers(ID{peer, counter});
    }
    Frontiers out;
    out.repr_ = std::move(map);
    return out;
}

size_t Frontiers::size() const {
    switch (repr_.index()) {
        case 0:
            return 0;
        case 1:
            return 1;
        default:
            return std::get<2>(repr_)->size();
    }
}

std::vector<ID> Frontiers::ids() const {
    if (const ID* id = std::get_if<ID>(&repr_)) return {*id};
    std::vector<ID> out;
    if (const auto* map = std::get_if<std::shared_ptr<Map>>(&repr_)) {
        out.reserve((*map)->size());
        for (const auto& [peer, counter] : **map)
            out.push_back({peer, counter});
    }
    return out;
}

std::optional<ID> Frontiers::as_single() const {
    if (const ID* id = std::get_if<ID>(&repr_)) return *id;
    return std::nullopt;
}

bool Frontiers::contains(ID id) const {
    if (const ID* one = std::get_if<ID>(&repr_)) return *one == id;
    if (const auto* map = std::get_if<std::shared_ptr<Map>>(&repr_)) {
        // The counter must match exactly. With head (7,5), the ID (7,3) is not contained, although
        // it is an earlier counter of the same peer.
        const auto it = (*map)->find(id.peer);
        return it != (*map)->end() && it->second == id.counter;
    }
    return false;
}

bool Frontiers::shares_map_with(const Frontiers& other) const {
    const auto* a = std::get_if<std::shared_ptr<Map>>(&repr_);
    const auto* b = std::get_if<std::shared_ptr<Map>>(&other.repr_);
    return a && b && *a == *b;
}

bool operator==(const Frontiers& a, const Frontiers& b) {
    if (a.size() != b.size()) return false;
    // Equal counts imply equal forms: each form holds its own range of counts.
    if (a.repr_.index() != b.repr_.index()) fatal("frontiers of equal size should have one form");
    if (const ID* id = std::get_if<ID>(&a.repr_)) return *id == std::get<ID>(b.repr_);
    const auto* map_a = std::get_if<std::shared_ptr<Frontiers::Map>>(&a.repr_);
    // The one-ID form was handled above, so no table here means that both sides are empty.
    if (!map_a) return true;
    const auto& map_b = std::get<std::shared_ptr<Frontiers::Map>>(b.repr_);
    if (*map_a == map_b) return true;
    // One direction is enough: the sizes are equal and peers are unique, so if each entry of a is
    // found in b, b has none left over.
    for (const auto& [peer, counter] : **map_a) {
        const auto it = map_b->find(peer);
        if (it == map_b->end() || it->second != counter) return false;
    }
    return true;
}

void debug_fmt(DebugOut& out, const Frontiers& frontiers) {
    DebugTuple(out, "Frontiers").field(frontiers.ids()).finish();
}

void frontiers_map_raise(std::shared_ptr<Frontiers::Map>& map, PeerID peer, Counter counter) {
    // Holders only ever copy the pointer, so a count of one cannot rise behind our back.
    if (map.use_count() > 1) map = std::make_shared<Frontiers::Map>(*map);
    // try_emplace leaves an existing entry alone and reports it, so one lookup serves both the
    // insert and the raise. A lower counter changes nothing.
    const auto [it, inserted] = map->try_emplace(peer, counter);
    if (!inserted) it->second = std::max(it->second, counter);
}

// Byte form:
//   count    varint
//   ids      count times: peer varint (u64), counter zigzag varint (i32)
Bytes encode_frontiers(const Frontiers& frontiers) {
    std::vector<ID> ids = frontiers.ids();
    std::sort(ids.begin(), ids.end());  // by peer, then by counter
    Bytes out;
    write_leb128(out, ids.size());
    for (const ID id : ids) {
        write_leb128(out, id.peer);
        // Zigzag keeps small negative counters short: 3 is written as 6 and -1 as 1. A single head
        // (7,3) therefore encodes as the bytes 1, 7, 6.
        write_leb128(out, zigzag_encode32(id.counter));
    }
    return out;
}

Result<Frontiers, VornError> decode_frontiers(ByteSpan bytes) {
    const auto fail = [] { return std::unexpected(VornError::DecodeError{kDecodeFrontiersError}); };
    ByteReader in(bytes);
    const auto count = read_leb128_u64(in);
    if (!count) return fail();
    std::vector<ID> ids;
    // The count comes from the input and is not yet backed by data. An ID takes at least two
    // bytes, so a count above the remaining bytes cannot be met: nothing is reserved and the loop
    // fails when the bytes run out. A larger genuine count, such as 100000, reserves 65536 and
    // lets the vector grow.
    if (*count <= in.remaining()) ids.reserve(std::min(*count, kMaxReservedIds));
    for (uint64_t i = 0; i < *count; ++i) {
        const auto peer = read_leb128_u64(in);
        if (!peer) return fail();
        const auto counter = read_leb128_u32(in);
        if (!counter) return fail();
        ids.push_back({*peer, zigzag_decode32(*counter)});
    }
    // from_ids restores the canonical form: a count of 0 gives empty frontiers, and a peer that
    // occurs twice keeps its larger counter. Decoding then encoding may thus yield different bytes
    // from the input.
    return Frontiers::from_ids(std::move(ids));
}

}  // namespace vorn
