// MapState: the current content of one map container, a last-writer-wins register per key.
// A deleted key stays as a tombstone with the id of the delete, so that a later concurrent
// write can be weighed against it and snapshots carry it. It also indexes every child
// container it holds by its key. Used only by the thread that holds the document state's lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "vorn/common/bytes.h"
#include "vorn/common/container_id.h"
#include "vorn/common/container_idx.h"
#include "vorn/common/ids.h"
#include "vorn/common/internal_string.h"
#include "vorn/common/op.h"
#include "vorn/common/value.h"
#include "vorn/state/map/map_child_keys.h"
#include "vorn/state/map/map_diff.h"
#include "vorn/state/map/map_entries.h"

namespace vorn {

class SharedArena;
// How a diff was obtained (vorn/oplog/common_ancestors.h).
enum class VersionMoveMode : uint8_t;

class MapState {
public:
    // Empty.
    explicit MapState(ContainerIdx idx) : idx_(idx) {}
    // Holding `entries`, given in strictly ascending key order (anything else is a fatal
    // error): the decoder's path.
    static MapState from_sorted(ContainerIdx idx, std::vector<MapEntry> entries);

    ContainerIdx idx() const { return idx_; }

    // --- Reads ---

    // Every key ever written, tombstones included, in key order.
    const MapEntries& entries() const { return entries_; }
    // The key's register, tombstones included; nullptr when the key has no entry. Valid until
    // the state changes.
    const MapValue* get_entry(std::string_view key) const { return entries_.get(key); }
    // The key's value; none when the key has no entry or is deleted.
    std::optional<VornValue> get(std::string_view key) const;
    // The number of keys that hold a value.
    uint64_t live_count() const { return live_count_; }
    // The live keys and their values; a mergeable child's marker stays the binary value it is.
    VornValue get_value() const;
    // A key that holds each child container held as a value, read as a MapChildKeys is.
    class ChildKeys {
    public:
        explicit ChildKeys(const MapState& state) : state_(state) {}
        // The key the child is indexed under, or nullptr. Valid until the state changes.
        const InternalString* get(const ContainerID& child) const;
        // The number of children.
        size_t size() const;
        bool empty() const { return size() == 0; }
        bool is_hash_map() const { return state_.child_keys_.is_hash_map(); }

    private:
        const MapState& state_;
    };
    ChildKeys child_keys() const { return ChildKeys(*this); }
    // A number no other content of any map state has had: a copy shares it while neither
    // changes, and every change draws a new one. Equal stamps mean equal entries.
    uint64_t stamp() const { return stamp_.value(); }

    // --- Changes ---

    // Puts the register under the key and keeps the child index and the live count in step;
    // returns the register it replaced.
    std::optional<MapValue> insert(const InternalString& key, MapValue value);
    // Takes the key out entirely, not leaving a tombstone; nothing happens for a key without
    // an entry.
    void remove(std::string_view key);
    // A set or delete of the open transaction, applied without weighing ids. Returns the child
    // container the key held when the map no longer holds it, if any.
    std::vector<ContainerID> apply_local_op(const MapSet& op, IdLp id);
    // Applies a diff and reports what it changed. In the import modes a write only lands when
    // its (lamport, peer) is not below the entry's, and one that does not land is not
    // reported; otherwise the diff is authoritative. A removal reports the key with no value
    // and the id (lamport 0xFFFFFFFF, peer 0); a removal outside a checkout is a fatal error.
    // Child containers among the reported values are registered in `arena`.
    ResolvedMapDelta apply_diff_and_convert(const MapDelta& delta, VersionMoveMode mode,
                                            SharedArena& arena);

    // --- Whole-state views ---

    // Every entry, tombstones included, as a diff from the empty map; child containers are
    // registered in `arena` as by apply_diff_and_convert.
    ResolvedMapDelta to_diff(SharedArena& arena) const;
    // Appends the state part of the stored bytes (vorn/state/map/map_state_codec.h).
    void encode_snapshot(Bytes& out) const;

    // The same keys with the same registers; the container index is not compared.
    friend bool operator==(const MapState& a, const MapState& b);

private:
    // While the entries are an array and no child is held by two keys, the entries are their
    // own index, read by a look through the few of them, and child_keys_ stays empty: most
    // maps of a document hold one child or none, and an index of one would take a heap chunk
    // of its own for each.
    bool index_in_entries() const { return child_keys_.empty() && !entries_.is_btree(); }
    // Gives the children in the entries their own index; the index must be empty.
    void index_children();
    // `key` no longer holds the child; when another key does and the index named this one,
    // the index names that other key.
    void unlink_child(const ContainerID& child, std::string_view key);

    MapEntries entries_;
    MapChildKeys child_keys_;
    ContainerIdx idx_;
    // Beside the index in one word: no map holds four billion keys.
    uint32_t live_count_ = 0;
    // Drawn anew on every change; a state moved from draws one too, as its entries went.
    class Stamp {
    public:
        Stamp() : value_(draw()) {}
        Stamp(const Stamp&) = default;
        Stamp& operator=(const Stamp&) = default;
        Stamp(Stamp&& other) noexcept : value_(other.value_) { other.renew(); }
        Stamp& operator=(Stamp&& other) noexcept {
            value_ = other.value_;
            other.renew();
            return *this;
        }
        uint64_t value() const { return value_; }
        void renew() { value_ = draw(); }

    private:
        static uint64_t draw();
        uint64_t value_;
    };
    Stamp stamp_;
};

}  // namespace vorn
