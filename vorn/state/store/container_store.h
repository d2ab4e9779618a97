// ContainerStore: the state of every container of one document, by container index. A
// container loaded from a snapshot stays as its stored entry in the state key-value store
// until something asks for it; read-only entries that hold only a decoded value are kept in a
// bounded cache; changed entries are written back before a snapshot is taken.
// Owned by the document state and used only under its lock; the key-value store, which the
// arena's parent resolver shares, is locked around each of its own calls.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "vorn/common/arena.h"
#include "vorn/common/container_id.h"
#include "vorn/common/container_idx.h"
#include "vorn/common/errors.h"
#include "vorn/common/ids.h"
#include "vorn/common/result.h"
#include "vorn/common/value.h"
#include "vorn/common/version.h"
#include "vorn/doc/config.h"
#include "vorn/kv_store/kv_store.h"
#include "vorn/kv_store/shared_bytes.h"
#include "vorn/state/diff.h"
#include "vorn/state/store/container_state.h"
#include "vorn/state/store/container_wrapper.h"
#include "vorn/state/store/wrapper_slots.h"

namespace vorn {

struct ShallowRootStore;  // vorn/state/store/shallow_root_store.h

// The document's current peer, shared between the document, its state and this store.
using PeerCell = std::shared_ptr<std::atomic<PeerID>>;

class InnerStore {
public:
    // The most read-only entries the eviction queue keeps in memory.
    static constexpr size_t kMaxQueuedEntries = 2048;
    // The key under which a snapshot stores the frontiers of the state.
    static constexpr std::string_view kFrontiersKey = "fr";

    // An empty store over a new key-value store (4096-byte blocks, LZ4, no tombstones kept).
    InnerStore(std::shared_ptr<SharedArena> arena, DocConfig config);

    // The slot's wrapper, else the stored entry loaded into the slot, else null.
    ContainerWrapper* get_mut(ContainerIdx idx);
    // Whether the container is in memory (with its kind) or in the key-value store.
    bool contains_id(const ContainerID& id);
    // Keeps the eviction queue after a read of the container.
    void record_access(ContainerIdx idx);
    // Brings every stored entry into its slot, registering its id in the arena.
    void load_all();
    // Writes every changed entry into the key-value store.
    void encode();
    // Fills a store whose key-value store is empty (a fatal error otherwise) from a state
    // blob; returns the frontiers stored under "fr", if any. A blob that fails its block
    // checks, whose frontiers do not decode, or holding an entry whose key is not a container
    // id or whose header does not decode (or names another kind than its key), is a
    // DecodeError and changes nothing. A text's state is read through too, unless `texts`
    // leaves it to a caller that decodes every entry whole next and empties the store when
    // one fails; for that caller every entry is brought into its slot as load_all does.
    enum class TextCheck : uint8_t { Now, ByCaller };
    [[nodiscard]] Result<std::optional<Frontiers>, VornError> decode(
        kv::SharedBytes blob, TextCheck texts = TextCheck::Now);

    // A state blob read and checked as decode does it, held apart from any store.
    struct CheckedBlob {
        TextCheck texts;
        std::unique_ptr<kv::KvStore> kv;  // without "fr"
        std::optional<Frontiers> frontiers;
        // With TextCheck::ByCaller, every entry in key order; else none.
        std::vector<std::pair<ContainerID, ContainerWrapper>> entries;
    };
    // decode's reading and checks, with its errors. Touches no store and no arena, so that a
    // load may read its state on another thread while the op log loads.
    [[nodiscard]] static Result<CheckedBlob, VornError> read_blob(kv::SharedBytes blob,
                                                                  TextCheck texts);
    // decode's second half: the blob becomes this empty store's content (a fatal error when
    // the store holds anything) and its entries are registered; returns its frontiers.
    std::optional<Frontiers> install(CheckedBlob blob);

    // The state key-value store, for the snapshot codec's export.
    const kv::SharedKvStore& kv() const { return kv_; }
    // The slot's wrapper without loading anything; null for an empty slot.
    ContainerWrapper* slot(ContainerIdx idx);
    // The same by slot number, below slot_count(); the container's index is its kind and slot.
    ContainerWrapper* slot_at(size_t slot) { return slots_[slot] ? &*slots_[slot] : nullptr; }
    size_t slot_count() const { return slots_.size(); }
    size_t queue_len() const { return queue_.size(); }
    bool evicted() const { return evicted_; }
    bool all_loaded() const { return all_loaded_; }

private:
    friend class ContainerStore;

    // Loads the stored entry into the slot, dropping what it held; null when none is stored.
    ContainerWrapper* load(ContainerIdx idx);
    WrapperSlot& slot_ref(uint32_t slot);
    ContainerID id_of(ContainerIdx idx) const;

    WrapperSlots slots_;
    std::deque<ContainerIdx> queue_;
    std::shared_ptr<SharedArena> arena_;
    kv::SharedKvStore kv_;
    DocConfig config_;
    bool evicted_ = false;
    bool all_loaded_ = true;
};

class ContainerStore {
public:
    ContainerStore(std::shared_ptr<SharedArena> arena, DocConfig config, PeerCell peer);

    InnerStore& inner() { return inner_; }
    const InnerStore& inner() const { return inner_; }
    const std::shared_ptr<SharedArena>& arena() const { return arena_; }
    const DocConfig& config() const { return config_; }
    PeerID peer() const { return peer_->load(); }

    // Registers the id and makes sure its slot holds a wrapper of its kind: the slot's, the
    // stored one, or a new empty state.
    void ensure_container(const ContainerID& id);
    // The container's decoded state (a new empty one when it exists nowhere), marked changed;
    // the caller then edits it. A stored state that does not decode is returned as its error,
    // the store left as it was. Never null on success.
    [[nodiscard]] Result<ContainerState*, VornError> with_state_mut(ContainerIdx idx);
    // The same for a container in memory or stored; null when it exists nowhere.
    [[nodiscard]] Result<ContainerState*, VornError> get_state_mut_if_exists(ContainerIdx idx);
    // The same left unmarked, so that the stored entry stays as it is: for reads, and for
    // settings that no entry holds.
    [[nodiscard]] Result<ContainerState*, VornError> decoded_state_if_exists(ContainerIdx idx);
    // Puts a new state in the container's place, marked changed.
    void replace_state(ContainerState state);
    // Forgets the in-memory state of a container the key-value store does not hold.
    void drop_state(ContainerIdx idx);
    // The value under a key of a map container; none for a missing key or container, or a
    // value part that does not decode. A loaded entry stays loaded and its read is recorded.
    std::optional<VornValue> map_get_value(ContainerIdx idx, std::string_view key);
    // The live entries of a map container, as map_get_value reads them, appended to `out`:
    // none for a missing container or a value part that does not decode. A loaded entry stays
    // loaded; the entries are borrowed until the store next changes.
    void map_entries(ContainerIdx idx, std::vector<MapEntryRef>& out);
    // The container's value without changing its entry or keeping a loaded one; none when it
    // exists nowhere.
    [[nodiscard]] Result<std::optional<VornValue>, VornError> try_get_value(ContainerIdx idx);
    // The stamp of a map whose state is loaded (MapState::stamp); none for any other.
    std::optional<uint64_t> loaded_map_stamp(ContainerIdx idx);
    // The whole state of every container in memory as a diff, in index order; each is
    // decoded and marked changed. When a state does not decode, its error is returned and no
    // entry is marked.
    [[nodiscard]] Result<std::vector<std::pair<ContainerIdx, ResolvedDiff>>, VornError>
    all_state_diffs();

    // The states at the shallow root, held once a shallow snapshot was loaded; null otherwise.
    const std::shared_ptr<ShallowRootStore>& shallow_root_store() const { return shallow_root_; }
    void set_shallow_root_store(std::shared_ptr<ShallowRootStore> root) {
        shallow_root_ = std::move(root);
    }

private:
    ContainerWrapper& ensure_wrapper(ContainerIdx idx);
    // Decodes the state for a change and marks the entry changed; `was_loaded`: the entry was
    // loaded for this call and leaves again when decoding fails.
    Result<ContainerState*, VornError> decode_for_change(ContainerWrapper& wrapper,
                                                         ContainerIdx idx, bool was_loaded);

    InnerStore inner_;
    std::shared_ptr<SharedArena> arena_;
    DocConfig config_;
    PeerCell peer_;
    std::shared_ptr<ShallowRootStore> shallow_root_;
};

// The parent recorded in the stored entry of `id`, without loading it; none when the entry is
// absent or its header does not decode.
std::optional<ContainerID> kv_parent_resolver(const kv::SharedKvStore& kv, const ContainerID& id);

}  // namespace vorn
