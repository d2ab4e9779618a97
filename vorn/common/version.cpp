#include "vorn/common/version.h"

#include <algorithm>

#include "vorn/common/fatal.h"
#include "vorn/common/leb128.h"

namespace vorn {

namespace {

Counter clamped(Counter counter) {
    return std::max<Counter>(counter, 0);
}

Counter clamped_get(const VersionVector& vv, PeerID peer) {
    return clamped(vv.get(peer).value_or(0));
}

// Decoders never reserve more than this many IDs ahead of reading them.
constexpr uint64_t kMaxReservedIds = 65536;

const char kDecodeFrontiersError[] = "Decode Frontiers error";

}  // namespace

std::optional<Counter> VersionVector::get(PeerID peer) const {
    const auto it = map_.find(peer);
    if (it == map_.end()) return std::nullopt;
    return it->second;
}

std::partial_ordering VersionVector::partial_cmp(const VersionVector& other) const {
    bool at_least = true;
    bool at_most = true;
    for (const auto& [peer, counter] : other.map_) {
        const Counter s = clamped_get(*this, peer);
        const Counter o = clamped(counter);
        if (s < o) at_least = false;
        if (s > o) at_most = false;
    }
    for (const auto& [peer, counter] : map_) {
        if (other.map_.contains(peer)) continue;
        if (clamped(counter) > 0) at_most = false;
    }
    if (at_least && at_most) return std::partial_ordering::equivalent;
    if (at_least) return std::partial_ordering::greater;
    if (at_most) return std::partial_ordering::less;
    return std::partial_ordering::unordered;
}

bool operator==(const VersionVector& a, const VersionVector& b) {
    for (const auto& [peer, counter] : a.map_) {
        if (clamped(counter) != clamped_get(b, peer)) return false;
    }
    for (const auto& [peer, counter] : b.map_) {
        if (clamped(counter) != clamped_get(a, peer)) return false;
    }
    return true;
}

void VersionVector::extend_max(const ImVersionVector& other) {
    for (const auto& [peer, counter] : other) {
        if (counter <= 0) continue;
        const auto [it, inserted] = map_.try_emplace(peer, counter);
        if (!inserted) it->second = std::max(it->second, counter);
    }
}

std::vector<IdSpan> VersionVector::spans_beyond(const VersionVector& other) const {
    std::vector<IdSpan> out;
    auto it = map_.begin();
    while (const std::optional<IdSpan> span = spans_missing_from_next(it, map_.end(), other))
        out.push_back(*span);
    return out;
}

std::optional<IdSpan> VersionVector::spans_missing_from_next(Map::const_iterator& it,
                                                             Map::const_iterator end,
                                                             const VersionVector& other) {
    for (; it != end; ++it) {
        const auto& [peer, counter] = *it;
        const Counter from = clamped_get(other, peer);
        if (counter > from) {
            ++it;
            return IdSpan{peer, {from, counter}};
        }
    }
    return std::nullopt;
}

void debug_fmt(DebugOut& out, const VersionVector& vv) {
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
    if (!vv.empty()) out.map_ = std::make_shared<const Map>(vv.begin(), vv.end());
    return out;
}

std::optional<Counter> ImVersionVector::get(PeerID peer) const {
    if (!map_) return std::nullopt;
    const auto it = map_->find(peer);
    if (it == map_->end()) return std::nullopt;
    return it->second;
}

const ImVersionVector::Map& ImVersionVector::empty_map() {
    static const Map empty;
    return empty;
}

ImVersionVector::Map& ImVersionVector::make_unique() {
    // Holders only ever copy the pointer, so a count of one cannot rise behind our back.
    if (!map_) {
        map_ = std::make_shared<const Map>();
    } else if (map_.use_count() > 1) {
        map_ = std::make_shared<const Map>(*map_);
    }
    return const_cast<Map&>(*map_);
}

void ImVersionVector::set(PeerID peer, Counter counter) {
    make_unique().insert_or_assign(peer, counter);
}

void ImVersionVector::extend_max(const ImVersionVector& other) {
    for (const auto& [peer, counter] : other) {
        if (counter <= 0) continue;
        const auto current = get(peer);
        if (current && *current >= counter) continue;
        set(peer, counter);
    }
}

bool operator==(const ImVersionVector& a, const ImVersionVector& b) {
    if (a.map_ == b.map_) return true;
    for (const auto& [peer, counter] : a) {
        if (clamped(counter) != clamped(b.get_or_zero(peer))) return false;
    }
    for (const auto& [peer, counter] : b) {
        if (clamped(counter) != clamped(a.get_or_zero(peer))) return false;
    }
    return true;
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
    if (!map_a) return true;
    const auto& map_b = std::get<std::shared_ptr<Frontiers::Map>>(b.repr_);
    if (*map_a == map_b) return true;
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
    if (*count <= in.remaining()) ids.reserve(std::min(*count, kMaxReservedIds));
    for (uint64_t i = 0; i < *count; ++i) {
        const auto peer = read_leb128_u64(in);
        if (!peer) return fail();
        const auto counter = read_leb128_u32(in);
        if (!counter) return fail();
        ids.push_back({*peer, zigzag_decode32(*counter)});
    }
    return Frontiers::from_ids(std::move(ids));
}

}  // namespace vorn
