/*
 * Applies writes to one map's registers and keeps the live count, the child index and the stamp in
 * step with them. Local operations and diffs both end in insert, which also writes tombstones,
 * while remove is the one path that erases a key. Children are found either by scanning the few
 * entries or through child_keys_, and insert may switch from the first to the second before it
 * touches the entries. Mergeable markers are turned into children only in the diffs handed out;
 * the registers keep the marker.
 */
#include "vorn/state/map/map_state.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "vorn/common/arena.h"
#include "vorn/common/fatal.h"
#include "vorn/common/mergeable.h"
#include "vorn/oplog/common_ancestors.h"

namespace vorn {

namespace {

// The pointer borrows from the value, so it lasts only as long as that value stays put. A
// tombstone gives null just as a plain value does.
const ContainerID* child_of(const OptionalValue& value) {
    if (!value || value->kind() != VornValue::Kind::Container) return nullptr;
    return &value->as_container();
}

// A value as events show it: a mergeable child's marker becomes the child (when the map's own
// id is known), and every child container is registered so that it can be reached by index.
std::optional<VornValue> resolve_value(const OptionalValue& value,
                                       const std::optional<ContainerID>& own, std::string_view key,
                                       SharedArena& arena) {
    if (!value) return std::nullopt;
    VornValue out = *value;
    // Without the map's own id no child id can be built, so the marker is reported as the plain
    // value it is.
    if (own) {
        if (const std::optional<ContainerType> type = read_mergeable_marker(*own, key, out)) {
            out = VornValue::from_container(ContainerID::new_mergeable_child(*own, key, *type));
        }
    }
    if (out.kind() == VornValue::Kind::Container) arena.register_container(out.as_container());
    return out;
}

}  // namespace

// A document holds a map for every node: a state of 56 bytes takes the allocator's 64.
static_assert(sizeof(MapState) <= 56);

uint64_t MapState::Stamp::draw() {
    // Shared by the states of every document, which different threads change.
    static std::atomic<uint64_t> drawn{0};
    // Relaxed order is enough: the numbers need only be distinct, and they order no other memory.
    // The first one drawn is 1.
    return drawn.fetch_add(1, std::memory_order_relaxed) + 1;
}

MapState MapState::from_sorted(ContainerIdx idx, std::vector<MapEntry> entries) {
    MapState state(idx);
    bool child_under_two_keys = false;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].value.value) continue;
        ++state.live_count_;
        const ContainerID* child = child_of(entries[i].value.value);
        // More entries than an array takes become a tree, which is indexed below in any case, so
        // the pairwise search runs over four entries at most.
        if (!child || entries.size() > MapEntries::kMaxArrayLen) continue;
        for (size_t j = 0; j < i; ++j) {
            const ContainerID* earlier = child_of(entries[j].value.value);
            if (earlier && *earlier == *child) child_under_two_keys = true;
        }
    }
    state.entries_ = MapEntries::from_sorted(std::move(entries));
    if (state.entries_.is_btree() || child_under_two_keys) state.index_children();
    state.stamp_.renew();
    return state;
}

void MapState::index_children() {
    for (const MapEntry& entry : entries_)
        if (const ContainerID* child = child_of(entry.value.value)) child_keys_.add(*child, entry.key);
}

const InternalString* MapState::ChildKeys::get(const ContainerID& child) const {
    // With a separate index the entries are not searched. Without one no child sits under two
    // keys, so the first match in the scan is the only one.
    if (!state_.index_in_entries()) return state_.child_keys_.get(child);
    for (const MapEntry& entry : state_.entries_)
        if (const ContainerID* held = child_of(entry.value.value); held && *held == child)
            return &entry.key;
    return nullptr;
}

size_t MapState::ChildKeys::size() const {
    if (!state_.index_in_entries()) return state_.child_keys_.size();
    // Counting entries counts children here, since in this mode each child has just one key.
    size_t children = 0;
    for (const MapEntry& entry : state_.entries_)
        if (child_of(entry.value.value)) ++children;
    return children;
}

std::optional<VornValue> MapState::get(std::string_view key) const {
    const MapValue* entry = entries_.get(key);
    if (!entry) return std::nullopt;
    // A tombstone's empty value passes through, so a deleted key reads the same as one never
    // written.
    return entry->value;
}

VornValue MapState::get_value() const {
    ValueMap map;
    map.reserve(live_count_);
    for (const MapEntry& entry : entries_)
        if (entry.value.value) map.emplace(entry.key.str(), *entry.value.value);
    return VornValue::from_map(std::move(map));
}

// Call this after the entries have changed: the search for another holder would otherwise find the
// key that is being given up. When several keys still hold the child, the first in key order takes
// over.
void MapState::unlink_child(const ContainerID& child, std::string_view key) {
    if (child_keys_.release(child, key) != MapChildKeys::Release::Orphaned) return;
    for (const MapEntry& entry : entries_) {
        if (const ContainerID* held = child_of(entry.value.value); held && *held == child) {
            child_keys_.set_key(child, entry.key);
            return;
        }
    }
    fatal("a map's child index counts a key that does not hold the child");
}

std::optional<MapValue> MapState::insert(const InternalString& key, MapValue value) {
    const bool live = value.value.has_value();
    std::optional<ContainerID> added;
    // Copied now, because the value is moved into the entries before the index is updated.
    if (const ContainerID* child = child_of(value.value)) added = *child;
    bool indexed_apart = !index_in_entries();
    if (!indexed_apart) {
        // A fifth distinct key turns the array into a tree; overwriting one of the four does not.
        const bool makes_tree =
            entries_.size() == MapEntries::kMaxArrayLen && entries_.get(key.as_str()) == nullptr;
        const InternalString* holder = added ? child_keys().get(*added) : nullptr;
        // The index is built from the old entries, and the new key is added after the write. For a
        // child under "a" now also written under "b", it first records "a" and then "b"; built
        // after the write, it would count "b" twice.
        if (makes_tree || (holder && *holder != key)) {
            index_children();
            indexed_apart = true;
        }
    }
    std::optional<MapValue> replaced = entries_.insert(key, std::move(value));
    stamp_.renew();
    const ContainerID* gone = replaced ? child_of(replaced->value) : nullptr;
    // A key written again with the child it holds leaves the index as it is.
    if (indexed_apart && !(gone && added && *gone == *added)) {
        if (added) child_keys_.add(*added, key);
        if (gone) unlink_child(*gone, key.as_str());
    }
    const bool was_live = replaced && replaced->value.has_value();
    // A value over a tombstone or a new key adds one, a tombstone over a value takes one away, and
    // value over value changes nothing.
    if (live && !was_live) ++live_count_;
    if (!live && was_live) --live_count_;
    return replaced;
}

void MapState::remove(std::string_view key) {
    const bool indexed_apart = !index_in_entries();
    const std::optional<MapValue> removed = entries_.remove(key);
    // A key without an entry leaves the stamp as it was.
    if (!removed) return;
    stamp_.renew();
    if (removed->value) --live_count_;
    const ContainerID* child = child_of(removed->value);
    if (child && indexed_apart) unlink_child(*child, key);
}

std::vector<ContainerID> MapState::apply_local_op(const MapSet& op, IdLp id) {
    const std::optional<MapValue> replaced =
        insert(op.key, MapValue{op.value, id.lamport, id.peer});
    std::vector<ContainerID> detached;
    if (!replaced) return detached;
    // A child the map still holds, under this key or another, is not detached.
    const ContainerID* gone = child_of(replaced->value);
    // The lookup runs after the insert, so it sees the new entries: writing the same child to its
    // key again detaches nothing.
    if (gone && !child_keys().get(*gone)) detached.push_back(*gone);
    return detached;
}

ResolvedMapDelta MapState::apply_diff_and_convert(const MapDelta& delta, VersionMoveMode mode,
                                                  SharedArena& arena) {
    const std::optional<ContainerID> own = arena.idx_to_id(idx_);
    const bool weigh =
        mode == VersionMoveMode::Import || mode == VersionMoveMode::ImportGreaterUpdates;
    ResolvedMapDelta out;
    for (const auto& [key, change] : delta.updated) {
        // An absent change erases the entry, whereas a change whose value is empty goes on to
        // insert and stays as a tombstone.
        if (!change) {
            if (mode != VersionMoveMode::Checkout) {
                fatal(fmt::format("assertion `left == right` failed\n  left: {}\n right: {}",
                                  to_string(mode), to_string(VersionMoveMode::Checkout)));
            }
            remove(key.as_str());
            out.updated.insert_or_assign(
                key, ResolvedMapValue{std::nullopt, IdLp{std::numeric_limits<Lamport>::max(), 0}});
            continue;
        }
        if (weigh) {
            const MapValue* current = entries_.get(key.as_str());
            // Equal ids land. Against an entry with lamport 5 and peer 2, a write with lamport 5
            // and peer 1 is skipped, while lamport 5 with peer 2 is applied and reported.
            if (current && current->idlp() > change->idlp()) continue;
        }
        insert(key, *change);
        out.updated.insert_or_assign(
            key, ResolvedMapValue{resolve_value(change->value, own, key.as_str(), arena),
                                  change->idlp()});
    }
    return out;
}

ResolvedMapDelta MapState::to_diff(SharedArena& arena) const {
    const std::optional<ContainerID> own = arena.idx_to_id(idx_);
    ResolvedMapDelta out;
    out.updated.reserve(entries_.size());
    for (const MapEntry& entry : entries_) {
        out.updated.insert_or_assign(
            entry.key,
            ResolvedMapValue{resolve_value(entry.value.value, own, entry.key.as_str(), arena),
                             entry.value.idlp()});
    }
    return out;
}

bool operator==(const MapState& a, const MapState& b) {
    // The size check also keeps std::equal within b, as it is given no end for b. Stamps are left
    // out, since equal entries reached separately carry different ones.
    return a.live_count_ == b.live_count_ && a.entries_.size() == b.entries_.size() &&
           std::equal(a.entries_.begin(), a.entries_.end(), b.entries_.begin());
}

}  // namespace vorn
