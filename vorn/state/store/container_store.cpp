/*
 * Keeps containers in two places: wrappers, decoded as far as needed, in slots numbered by
 * container index, and encoded entries in a key-value store. InnerStore fills slots from the
 * store, encode() writes back the wrappers not marked flushed, and record_access drops some that
 * are held for their value alone. ContainerStore adds the decoding: a state handed out for editing
 * has its wrapper marked unflushed, so the next encode() picks it up. An imported blob is checked
 * in a store of its own before that one is swapped in. Access to the shared key-value store goes
 * through its mutex.
 */
#include "vorn/state/store/container_store.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

#include "vorn/common/fatal.h"
#include "vorn/common/few_threads.h"
#include "vorn/kv_store/mem_store.h"
#include "vorn/state/richtext/richtext_state_codec.h"
#include "vorn/state/store/container_entry.h"

namespace vorn {

namespace {

ByteSpan frontiers_key() {
    return as_bytes(InnerStore::kFrontiersKey);
}

std::optional<kv::SharedBytes> kv_get(const kv::SharedKvStore& kv, ByteSpan key) {
    std::lock_guard lock(kv->mutex);
    return kv->store->get(key);
}

// A slot is found by number, which says nothing about the kind. Building an index from the
// wrapper's kind and comparing it whole compares the kinds as far as an index keeps them.
bool kind_matches(const ContainerWrapper& wrapper, ContainerIdx idx) {
    return ContainerIdx::from_type_and_slot(wrapper.kind(), idx.slot()) == idx;
}

// Held in memory only for its value: the store may drop it and read it again.
bool eligible_for_eviction(const ContainerWrapper& wrapper) {
    // An unflushed wrapper may hold a change that the store lacks, and a decoded state may still
    // be changed through a pointer given out, so neither may go. One with only its header read is
    // left out too.
    return wrapper.flushed() && !wrapper.is_state_decoded() && wrapper.is_value_decoded();
}

// A text's style anchors must pair up, which only its whole state shows.
Result<void, VornError> check_text_state(ByteSpan entry, size_t value_offset) {
    const richtext::DecodedTextValue value =
        TRY(richtext::decode_text_value(entry.subspan(value_offset)));
    (void)TRY(richtext::decode_richtext_state(value.text, value.rest));
    return {};
}

using LoadedEntries = std::vector<std::pair<ContainerID, ContainerWrapper>>;

// A few blocks of entries are worth a thread.
constexpr size_t kBlocksPerThread = 8;

// One stored block's live entries: each key is a container id and its header reads and names
// the key's kind, one that a container index keeps, and a text's state reads whole. With
// `loaded`, each entry's id and wrapper go there in key order.
Result<void, VornError> check_block_entries(const kv::SsTable& table, size_t block,
                                            InnerStore::TextCheck texts, LoadedEntries* loaded) {
    kv::BlockIter entries(kv::read_sstable_block(table, block));
    while (auto pair = entries.next()) {
        auto& [key, value] = *pair;
        if (value.empty()) continue;
        // The block is read straight from the table and not through the store, so the frontiers
        // entry can still turn up here after read_blob has removed it from the store, and has to
        // be passed over.
        if (key.span().size() == 2 && as_text(key) == InnerStore::kFrontiersKey) continue;
        ContainerID id = TRY(ContainerID::from_bytes(key));
        EntryHeader header = TRY(decode_entry_header(value));
        // An id and its entry must agree on the kind, and the kind must survive in an index:
        // encode() later finds an entry's id again from the wrapper's kind and the slot number.
        if (!(header.kind == id.container_type()) || !ContainerIdx::keeps_kind(header.kind)) {
            return std::unexpected<VornError>(
                VornError::DecodeError{"Decode container state failed"});
        }
        if (header.kind == ContainerType::Text && texts == InnerStore::TextCheck::Now)
            TRY(check_text_state(value, header.value_offset));
        if (loaded) {
            loaded->emplace_back(
                std::move(id), ContainerWrapper::from_header(std::move(header), std::move(value)));
        }
    }
    return {};
}

// Every entry of a freshly imported store (its one table) is checked, so that the store never
// meets an unreadable entry later, when it has no error to report; the blocks of a long table
// on a few threads, the first failing entry's error given. With `loaded`, each entry's id and
// wrapper go there in key order.
Result<void, VornError> check_entries(const kv::MemKvStore& store, InnerStore::TextCheck texts,
                                      LoadedEntries* loaded) {
    if (store.ss_table().empty()) return {};
    const kv::SsTable& table = store.ss_table().front();
    const size_t blocks = table.meta().size();
    // Each block has its own place for an error and for entries, so the threads never write to the
    // same element and need no lock here.
    std::vector<std::optional<VornError>> errors(blocks);
    std::vector<LoadedEntries> block_entries(loaded ? blocks : 0);
    const size_t failed =
        first_failure_on_threads(few_threads_for(blocks, kBlocksPerThread), blocks, [&](size_t i) {
            Result<void, VornError> checked =
                check_block_entries(table, i, texts, loaded ? &block_entries[i] : nullptr);
            if (!checked) errors[i] = std::move(checked.error());
            return checked.has_value();
        });
    if (failed < blocks) return std::unexpected(std::move(*errors[failed]));
    if (!loaded) return {};
    size_t count = 0;
    for (const LoadedEntries& entries : block_entries)
        count += entries.size();
    loaded->reserve(count);
    for (LoadedEntries& entries : block_entries)
        std::ranges::move(entries, std::back_inserter(*loaded));
    return {};
}

}  // namespace

InnerStore::InnerStore(std::shared_ptr<SharedArena> arena, DocConfig config)
    : arena_(std::move(arena)),
      kv_(std::make_shared<kv::KvStoreCell>(std::make_unique<kv::MemKvStore>())),
      config_(std::move(config)) {}

ContainerID InnerStore::id_of(ContainerIdx idx) const {
    std::optional<ContainerID> id = arena_->idx_to_id(idx);
    if (!id) fatal("a container index is unknown to the arena");
    return std::move(*id);
}

WrapperSlot& InnerStore::slot_ref(uint32_t slot) {
    // The cast comes before the addition so that the largest slot number cannot wrap to 0. Slot 5
    // needs a table of 6 places; the place returned may be empty.
    slots_.grow_to(size_t{slot} + 1);
    return slots_[slot];
}

ContainerWrapper* InnerStore::slot(ContainerIdx idx) {
    const uint32_t slot = idx.slot();
    if (slot >= slots_.size() || !slots_[slot]) return nullptr;
    return &*slots_[slot];
}

ContainerWrapper* InnerStore::load(ContainerIdx idx) {
    std::optional<kv::SharedBytes> bytes = kv_get(kv_, id_of(idx).to_bytes());
    if (!bytes) return nullptr;
    auto wrapper = ContainerWrapper::new_from_bytes(std::move(*bytes));
    // decode checked every header, and encode writes only good ones.
    if (!wrapper) fatal("a stored container entry has no readable header");
    WrapperSlot& held = slot_ref(idx.slot());
    held = std::move(*wrapper);
    return &*held;
}

ContainerWrapper* InnerStore::get_mut(ContainerIdx idx) {
    if (ContainerWrapper* held = slot(idx)) return held;
    return load(idx);
}

bool InnerStore::contains_id(const ContainerID& id) {
    if (const auto idx = arena_->id_to_idx(id)) {
        // Memory is asked first, since a new container may not have been written yet; the store
        // then answers for entries never loaded or dropped again.
        if (const ContainerWrapper* held = slot(*idx); held && kind_matches(*held, *idx)) {
            return true;
        }
    }
    const Bytes key = id.to_bytes();
    std::lock_guard lock(kv_->mutex);
    return kv_->store->contains_key(key);
}

// Keeps a bounded queue of wrappers held only for their value and gives a used one a second
// chance. With a limit of 2 and A, B and C queued and marked used, each in turn loses its mark and
// goes to the back, then A comes up unmarked and is dropped, leaving B and C. The loop ends
// because each round shortens the queue or clears a mark. A wrapper no longer eligible leaves the
// queue but stays in its slot.
void InnerStore::record_access(ContainerIdx idx) {
    if (ContainerWrapper* held = slot(idx); held && eligible_for_eviction(*held)) {
        if (!held->queued()) {
            held->set_queued(true);
            queue_.push_back(idx);
        }
        held->set_recently_used(true);
    }
    while (queue_.size() > kMaxQueuedEntries) {
        const ContainerIdx oldest = queue_.front();
        queue_.pop_front();
        ContainerWrapper* held = slot(oldest);
        if (!held) continue;
        if (!eligible_for_eviction(*held)) {
            held->set_queued(false);
        } else if (held->recently_used()) {
            held->set_recently_used(false);
            queue_.push_back(oldest);
        } else {
            // The bytes are still in the store, so the entry can be read again; the flag tells
            // load_all that a slot may be missing.
            slots_[oldest.slot()].reset();
            evicted_ = true;
        }
    }
}

void InnerStore::load_all() {
    if (all_loaded_ && !evicted_) return;
    // The pairs are collected first so that the store's mutex is free again before the arena's
    // tables are locked; kv_parent_resolver, which the arena is given, takes that mutex itself.
    std::vector<kv::KvPair> entries;
    {
        std::lock_guard lock(kv_->mutex);
        auto scan = kv_->store->scan(kv::Bound::unbounded(), kv::Bound::unbounded());
        while (auto pair = scan->next())
            entries.push_back(std::move(*pair));
    }
    auto tables = arena_->lock_tables();
    tables.reserve(entries.size());
    for (auto& [key, value] : entries) {
        if (key.span().size() == 2 && as_text(key) == kFrontiersKey) continue;
        const auto id = ContainerID::from_bytes(key);
        if (!id) fatal("a stored key is not a container id");
        const ContainerIdx idx = tables.register_container(*id);
        WrapperSlot& held = slot_ref(idx.slot());
        // A held wrapper wins over the stored bytes, because it may carry changes not yet encoded.
        if (held && kind_matches(*held, idx)) continue;
        auto wrapper = ContainerWrapper::new_from_bytes(std::move(value));
        if (!wrapper) fatal("a stored container entry has no readable header");
        held = std::move(*wrapper);
    }
    evicted_ = false;
    all_loaded_ = true;
}

void InnerStore::encode() {
    // Everything is encoded before the mutex is taken, and all writes then go in under one lock. A
    // flushed wrapper is skipped, as the store already has its bytes.
    std::vector<std::pair<Bytes, kv::SharedBytes>> writes;
    for (size_t i = 0; i < slots_.size(); ++i) {
        WrapperSlot& held = slots_[i];
        if (!held || held->flushed()) continue;
        const auto idx = ContainerIdx::from_type_and_slot(held->kind(), static_cast<uint32_t>(i));
        writes.emplace_back(id_of(idx).to_bytes(), held->encode());
        held->set_flushed(true);
    }
    if (writes.empty()) return;
    std::lock_guard lock(kv_->mutex);
    for (auto& [key, value] : writes)
        kv_->store->set(key, std::move(value));
}

Result<std::optional<Frontiers>, VornError> InnerStore::decode(kv::SharedBytes blob,
                                                               TextCheck texts) {
    {
        std::lock_guard lock(kv_->mutex);
        if (!kv_->store->is_empty()) fatal("assertion failed: self.kv.is_empty()");
    }
    return install(TRY(read_blob(std::move(blob), texts)));
}

Result<InnerStore::CheckedBlob, VornError> InnerStore::read_blob(kv::SharedBytes blob,
                                                                 TextCheck texts) {
    // Everything is read and checked in a store of its own, which replaces an empty one only
    // when all is well: a failure leaves that store as it was.
    auto imported = std::make_unique<kv::MemKvStore>();
    if (auto done = imported->import_all(std::move(blob)); !done) {
        return std::unexpected<VornError>(VornError::DecodeError{std::move(done.error())});
    }
    CheckedBlob out{.texts = texts, .kv = nullptr, .frontiers = std::nullopt, .entries = {}};
    // The frontiers share the store with the entries under a key of their own; they are taken out
    // here so that they are not read as a container. A blob without them gives nullopt.
    if (const auto stored = imported->remove(frontiers_key())) {
        out.frontiers = TRY(decode_frontiers(*stored));
    }
    // The caller that checks the texts decodes every entry next: they are loaded on this scan.
    TRY(check_entries(*imported, texts, texts == TextCheck::ByCaller ? &out.entries : nullptr));
    out.kv = std::move(imported);
    return out;
}

std::optional<Frontiers> InnerStore::install(CheckedBlob blob) {
    {
        std::lock_guard lock(kv_->mutex);
        if (!kv_->store->is_empty()) fatal("assertion failed: self.kv.is_empty()");
        // The store is exchanged inside its shared cell, so whoever holds the cell, like the
        // resolver set below, reads the new one.
        kv_->store = std::move(blob.kv);
    }
    // The lambda captures the cell and not `this`, so it does not depend on how long the
    // InnerStore lives.
    arena_->set_parent_resolver(
        [kv = kv_](const ContainerID& id) { return kv_parent_resolver(kv, id); });
    slots_.clear();
    queue_.clear();
    evicted_ = false;
    all_loaded_ = false;
    if (blob.texts == TextCheck::ByCaller) {
        auto tables = arena_->lock_tables();
        tables.reserve(blob.entries.size());
        for (auto& [id, wrapper] : blob.entries)
            slot_ref(tables.register_container(id).slot()) = std::move(wrapper);
        all_loaded_ = true;
    }
    return std::move(blob.frontiers);
}

std::optional<ContainerID> kv_parent_resolver(const kv::SharedKvStore& kv, const ContainerID& id) {
    // A missing entry, an unreadable header and a container without a parent all give nullopt, so
    // the caller cannot tell them apart.
    const std::optional<kv::SharedBytes> bytes = kv_get(kv, id.to_bytes());
    if (!bytes) return std::nullopt;
    auto header = decode_entry_header(*bytes);
    if (!header) return std::nullopt;
    return std::move(header->parent);
}

ContainerStore::ContainerStore(std::shared_ptr<SharedArena> arena, DocConfig config, PeerCell peer)
    : inner_(arena, config),
      arena_(std::move(arena)),
      config_(std::move(config)),
      peer_(std::move(peer)) {}

// Three sources are tried in order: the slot, the stored entry, and an empty state of the index's
// kind. Asking for a container that does not exist therefore creates it, and a wrapper of another
// kind in the slot is replaced.
ContainerWrapper& ContainerStore::ensure_wrapper(ContainerIdx idx) {
    if (ContainerWrapper* held = inner_.slot(idx); held && kind_matches(*held, idx)) return *held;
    if (ContainerWrapper* loaded = inner_.load(idx)) return *loaded;
    ContainerState state(idx, config_.text_styles, peer());
    WrapperSlot& held = inner_.slot_ref(idx.slot());
    held.emplace(std::move(state), *arena_);
    return *held;
}

void ContainerStore::ensure_container(const ContainerID& id) {
    ensure_wrapper(arena_->register_container(id));
}

Result<ContainerState*, VornError> ContainerStore::decode_for_change(ContainerWrapper& wrapper,
                                                                     ContainerIdx idx,
                                                                     bool was_loaded) {
    if (auto decoded = decode_container_state(wrapper, idx, config_.text_styles, peer());
        !decoded) {
        // An entry loaded for this call goes again, so that a failure changes nothing.
        if (was_loaded) inner_.slots_[idx.slot()].reset();
        return std::unexpected(std::move(decoded.error()));
    }
    ContainerState* state = wrapper.state();
    if (!state) {
        fatal("internal error: entered unreachable code: ContainerWrapper state should be decoded");
    }
    // Marked before the caller has changed anything, since the change comes later through the
    // pointer; a failed decode returns above without touching the flag.
    wrapper.set_flushed(false);
    return state;
}

Result<ContainerState*, VornError> ContainerStore::with_state_mut(ContainerIdx idx) {
    // Held and decoded, as every edit of a typing run finds it: nothing to load or decode.
    if (ContainerWrapper* held = inner_.slot(idx);
        held && held->is_state_decoded() && kind_matches(*held, idx)) {
        held->set_flushed(false);
        return held->state();
    }
    const bool was_held = inner_.slot(idx) != nullptr;
    return decode_for_change(ensure_wrapper(idx), idx, !was_held);
}

Result<ContainerState*, VornError> ContainerStore::get_state_mut_if_exists(ContainerIdx idx) {
    const bool was_held = inner_.slot(idx) != nullptr;
    ContainerWrapper* wrapper = inner_.get_mut(idx);
    // Null without an error means that there is no such container; unlike with_state_mut, nothing
    // is created.
    if (!wrapper) return nullptr;
    return decode_for_change(*wrapper, idx, !was_held);
}

Result<ContainerState*, VornError> ContainerStore::decoded_state_if_exists(ContainerIdx idx) {
    const bool was_held = inner_.slot(idx) != nullptr;
    ContainerWrapper* wrapper = inner_.get_mut(idx);
    if (!wrapper) return nullptr;
    // decode_for_change clears the flag, but a reader changes nothing, so the old flag is put back
    // and the next encode() need not write the entry again.
    const bool flushed = wrapper->flushed();
    ContainerState* state = TRY(decode_for_change(*wrapper, idx, !was_held));
    wrapper->set_flushed(flushed);
    return state;
}

void ContainerStore::replace_state(ContainerState state) {
    const uint32_t slot = state.idx().slot();
    inner_.slot_ref(slot).emplace(std::move(state), *arena_);
}

void ContainerStore::drop_state(ContainerIdx idx) {
    // Changes not yet encoded are lost with the wrapper; the next look-up starts from the stored
    // entry, if there is one. An index left in the queue is skipped by record_access while the
    // slot is empty.
    if (idx.slot() < inner_.slots_.size()) inner_.slots_[idx.slot()].reset();
}

std::optional<VornValue> ContainerStore::map_get_value(ContainerIdx idx, std::string_view key) {
    if (ContainerWrapper* held = inner_.slot(idx)) {
        std::optional<VornValue> value = held->map_get(key, idx, peer());
        inner_.record_access(idx);
        return value;
    }
    std::optional<kv::SharedBytes> bytes = kv_get(inner_.kv_, inner_.id_of(idx).to_bytes());
    if (!bytes) return std::nullopt;
    auto wrapper = ContainerWrapper::new_from_bytes(std::move(*bytes));
    if (!wrapper) return std::nullopt;
    std::optional<VornValue> value = wrapper->map_get(key, idx, peer());
    // A wrapper is kept only when the look-up decoded its value; otherwise the slot stays empty.
    if (!wrapper->is_value_decoded()) return value;
    inner_.slot_ref(idx.slot()) = std::move(*wrapper);
    inner_.record_access(idx);
    return value;
}

void ContainerStore::map_entries(ContainerIdx idx, std::vector<MapEntryRef>& out) {
    if (!inner_.slot(idx)) {
        std::optional<kv::SharedBytes> bytes = kv_get(inner_.kv_, inner_.id_of(idx).to_bytes());
        if (!bytes) return;
        auto wrapper = ContainerWrapper::new_from_bytes(std::move(*bytes));
        if (!wrapper || !wrapper->decode_value(idx, peer())) return;
        inner_.slot_ref(idx.slot()) = std::move(*wrapper);
    }
    inner_.slot(idx)->map_entries(idx, peer(), out);
    inner_.record_access(idx);
}

Result<std::optional<VornValue>, VornError> ContainerStore::try_get_value(ContainerIdx idx) {
    if (const ContainerWrapper* held = inner_.slot(idx)) {
        return TRY(held->get_value_readonly(idx, peer()));
    }
    std::optional<kv::SharedBytes> bytes = kv_get(inner_.kv_, inner_.id_of(idx).to_bytes());
    if (!bytes) return std::nullopt;
    // The wrapper is a local one, so the call leaves the slots and the queue as they were. Nullopt
    // means that there is no entry, while bytes that cannot be read give an error.
    ContainerWrapper wrapper = TRY(ContainerWrapper::new_from_bytes(std::move(*bytes)));
    return TRY(wrapper.get_value(idx, peer()));
}

std::optional<uint64_t> ContainerStore::loaded_map_stamp(ContainerIdx idx) {
    // Nothing is loaded or decoded for this: a map not held, or held undecoded, gives nullopt.
    const ContainerWrapper* held = inner_.slot(idx);
    const ContainerState* state = held ? held->state() : nullptr;
    const MapState* map = state ? state->get<MapState>() : nullptr;
    if (!map) return std::nullopt;
    return map->stamp();
}

Result<std::vector<std::pair<ContainerIdx, ResolvedDiff>>, VornError>
ContainerStore::all_state_diffs() {
    // Two passes are made: the held wrappers are all decoded first, so an error returns before a
    // flag is cleared or a diff built. Entries that lie only in the store are not visited;
    // load_all brings them in.
    std::vector<std::pair<ContainerIdx, ContainerWrapper*>> held;
    for (size_t i = 0; i < inner_.slots_.size(); ++i) {
        WrapperSlot& wrapper = inner_.slots_[i];
        if (!wrapper) continue;
        const auto idx =
            ContainerIdx::from_type_and_slot(wrapper->kind(), static_cast<uint32_t>(i));
        TRY(decode_container_state(*wrapper, idx, config_.text_styles, peer()));
        held.emplace_back(idx, &*wrapper);
    }
    std::vector<std::pair<ContainerIdx, ResolvedDiff>> diffs;
    diffs.reserve(held.size());
    for (auto& [idx, wrapper] : held) {
        wrapper->set_flushed(false);
        diffs.emplace_back(idx, wrapper->state()->to_diff(*arena_));
    }
    return diffs;
}

}  // namespace vorn
