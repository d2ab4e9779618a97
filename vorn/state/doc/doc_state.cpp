/*
 * Looks up container states, finds where a child sits in its parent, closes recorded changes into
 * events and swaps the whole store for another. The text and list reads go through decoded_state
 * and then ask for the kind they serve, so a missing container or another kind gives an empty
 * answer, while bytes that do not decode are fatal. Event paths come from path_of, which gets its
 * links from child_position and so reads the state as it stands at that moment. The store, the
 * arena's parent resolver and the cached answers must change together when a store is swapped.
 */
#include "vorn/state/doc/doc_state.h"

#include <utility>

#include "vorn/common/fatal.h"
#include "vorn/common/mergeable.h"
#include "vorn/common/overloaded.h"
#include "vorn/state/locked_kv.h"
#include "vorn/state/richtext_state.h"

namespace vorn {

// The store is built from the parameters before they are moved from, because store_ is declared
// ahead of peer_, arena_ and config_. Declaring it after them would hand it moved-from values.
DocState::DocState(std::shared_ptr<SharedArena> arena, DocConfig config, PeerCell peer)
    : store_(std::make_unique<ContainerStore>(arena, config, peer)),
      peer_(std::move(peer)),
      arena_(std::move(arena)),
      config_(std::move(config)) {}

std::optional<bool> DocState::cached_deleted(ContainerIdx idx) const {
    auto at = dead_containers_cache_.find(idx);
    // None means not asked yet, which differs from a cached false, a container known to be alive.
    if (at == dead_containers_cache_.end()) return std::nullopt;
    return at->second;
}

ContainerState* DocState::decoded_state(ContainerIdx idx) {
    ContainerWrapper* wrapper = store_->inner().get_mut(idx);
    if (!wrapper) return nullptr;
    // Decodes into the store's own wrapper, so the pointer returned is to the state the store
    // holds, not to a copy.
    if (!decode_container_state(*wrapper, idx, config_.text_styles, peer_->load()))
        fatal("called `Result::unwrap()` on an `Err` value");
    return wrapper->state();
}

bool DocState::visit_text_elems(ContainerIdx idx,
                                const std::function<bool(const richtext::RichtextElem&)>& visit) {
    const ContainerState* state = decoded_state(idx);
    const RichtextState* text = state ? state->get<RichtextState>() : nullptr;
    if (!text) return false;
    text->inner().for_each_elem(visit);
    // True says that the text was found, whatever `visit` returned for its elements.
    return true;
}

std::optional<richtext::ElemAt> DocState::text_elem_at(ContainerIdx idx, uint64_t pos) {
    ContainerState* state = decoded_state(idx);
    RichtextState* text = state ? state->get<RichtextState>() : nullptr;
    if (!text) return std::nullopt;
    return text->built().elem_at_entity(pos);
}

uint64_t DocState::list_len(ContainerIdx idx) {
    ContainerState* state = decoded_state(idx);
    if (!state) return 0;
    if (const ListState* list = state->get<ListState>()) return list->len();
    if (const MovableListState* list = state->get<MovableListState>())
        return list->list_item_count();
    return 0;
}

ContainerState& DocState::state_mut(ContainerIdx idx) {
    Result<ContainerState*, VornError> state = store_->with_state_mut(idx);
    if (!state) fatal("called `Result::unwrap()` on an `Err` value");
    return **state;
}

void DocState::record_diff(DiffBatch batch) {
    recorder_.record(std::move(batch));
}

void DocState::pre_txn(const InternalString& origin, EventTrigger trigger) {
    // Asked first: every transaction starts here, and most documents record nothing.
    if (!recorder_.recording()) return;
    // Has to run before the new batch touches the states: closing the event works out its paths
    // from the current state.
    if (recorder_.needs_close(origin.as_str(), trigger)) diffs_to_events();
}

PathOfFn DocState::path_fn() {
    return [this](ContainerIdx idx) { return path_of(idx); };
}

void DocState::diffs_to_events() {
    recorder_.close(path_fn(), *arena_);
}

std::vector<StateEvent> DocState::take_events() {
    return recorder_.take_events(path_fn(), *arena_);
}

std::vector<StateEvent> DocState::take_events(const PathOfFn& path_of) {
    return recorder_.take_events(path_of, *arena_);
}

std::optional<std::vector<PathStep>> DocState::path_of(ContainerIdx idx) {
    return container_path(*arena_, idx, [this](ContainerIdx parent, const ContainerID& child) {
        return child_position(parent, child);
    });
}

std::optional<ChildKey> DocState::mergeable_child_position(
    ContainerIdx parent, const ContainerID::MergeableParent& named) {
    // A mergeable child's id itself names its parent, key and type, so the position is confirmed
    // from the map's entry rather than searched for. With key "a" and type Text, the answer is the
    // key "a" only while that entry holds a Text marker; a List marker, a plain value or no entry
    // gives none.
    if (parent.get_type() != ContainerType::Map) return std::nullopt;
    if (arena_->idx_to_id(parent) != std::optional(named.parent)) return std::nullopt;
    std::optional<VornValue> value = store_->map_get_value(parent, named.key);
    if (!value) return std::nullopt;
    if (read_mergeable_marker(named.parent, named.key, *value) != std::optional(named.child_type))
        return std::nullopt;
    return ChildKey::map_key(InternalString(named.key));
}

std::optional<ChildKey> DocState::child_position(ContainerIdx parent, const ContainerID& child) {
    // Asked first and final: a mergeable child is held as a marker value, so it never goes on to
    // the lookups by kind below.
    if (std::optional<ContainerID::MergeableParent> named = child.parent_of_mergeable())
        return mergeable_child_position(parent, *named);
    ContainerState* state = decoded_state(parent);
    if (!state) return std::nullopt;
    return std::visit(
        Overloaded{
            [&](const std::unique_ptr<ListState>& list) -> std::optional<ChildKey> {
                if (auto index = list->get_child_index(child)) return ChildKey::seq_index(*index);
                return std::nullopt;
            },
            [&](const std::unique_ptr<MovableListState>& list) -> std::optional<ChildKey> {
                if (auto index = list->child_position(child)) return ChildKey::seq_index(*index);
                return std::nullopt;
            },
            [&](const ContainerState::Held<MapState>& map) -> std::optional<ChildKey> {
                if (const InternalString* key = map->child_keys().get(child))
                    return ChildKey::map_key(*key);
                return std::nullopt;
            },
            [&](const std::unique_ptr<TreeState>& tree) -> std::optional<ChildKey> {
                if (child.is_root()) fatal("a root container cannot be the child of a tree");
                if (auto node = tree->child_index_of_container(child))
                    return ChildKey::tree_node(*node);
                return std::nullopt;
            },
            [](const auto&) -> std::optional<ChildKey> { return std::nullopt; },
        },
        state->variant());
}

void DocState::reset_to_empty() {
    frontiers_ = Frontiers();
    // The new store shares the arena, configuration and peer cell, so what the arena has
    // registered outlives the reset.
    store_ = std::make_unique<ContainerStore>(arena_, config_, peer_);
    in_txn_ = false;
    txn_changed_containers_.clear();
    recorder_.reset();
    dead_containers_cache_.clear();
    snapshot_cache_.reset();
    kept_entries_.reset();
    // The flag spoke for the entries of the store just dropped.
    roots_loaded_ = false;
}

kv::SharedBytes DocState::encoded_entries() {
    // Without this the export would miss changes that so far exist only in decoded states.
    store_->inner().encode();
    return lock_kv_export_all(store_->inner().kv());
}

Result<DocState::KeptStore, VornError> DocState::set_store_aside(
    const std::optional<kv::SharedBytes>& entries, Frontiers copy_version) {
    // The copy is filled before store_ or frontiers_ is touched, which is what lets a failed
    // decode return with both as they were.
    auto copy = std::make_unique<ContainerStore>(arena_, config_, peer_);
    if (entries) {
        if (Result<std::optional<Frontiers>, VornError> decoded = copy->inner().decode(*entries);
            !decoded) {
            // store_ is still the original here, so parent lookups go on being answered from it
            // after the failure.
            point_parents_at_store();
            return std::unexpected(std::move(decoded).error());
        }
    }
    // Read from the original while store_ still owns it; the exchange below replaces it with the
    // copy.
    copy->set_shallow_root_store(store_->shallow_root_store());
    KeptStore kept{std::exchange(store_, std::move(copy)),
                   std::exchange(frontiers_, std::move(copy_version))};
    // Both calls come after the exchange: the resolver takes its key-value store from store_,
    // which must already be the copy.
    point_parents_at_store();
    forget_store_answers();
    return kept;
}

void DocState::restore_store(KeptStore kept) {
    // The assignment destroys the copy, so pointers into its states end here.
    store_ = std::move(kept.store);
    frontiers_ = std::move(kept.version);
    point_parents_at_store();
    forget_store_answers();
}

void DocState::point_parents_at_store() {
    // The lambda captures the key-value store of this moment and does not follow store_, so a swap
    // without a new call would leave parents answered from the store that was replaced.
    arena_->set_parent_resolver(
        [kv = store_->inner().kv()](const ContainerID& id) { return kv_parent_resolver(kv, id); });
}

void DocState::forget_store_answers() {
    dead_containers_cache_.clear();
    // Matching versions are not enough to keep this cache: the two stores can show the same
    // version and still hold different containers.
    snapshot_cache_.reset();
}

}  // namespace vorn
