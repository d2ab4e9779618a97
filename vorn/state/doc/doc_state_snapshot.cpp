// The set of containers a snapshot keeps: every container reachable from the roots, each
// one's parent checked against its stored state and the arena's links.
#include <utility>

#include <fmt/format.h>

#include "vorn/common/debug.h"
#include "vorn/common/fatal.h"
#include "vorn/common/mergeable.h"
#include "vorn/state/doc/doc_state.h"
#include "vorn/state/locked_kv.h"
#include "vorn/state/map/map_state.h"
#include "vorn/state/tree/tree_state.h"

namespace vorn {

namespace {

// Snapshot caches larger than this (bytes, estimated) are not kept.
constexpr size_t kMaxCachedSnapshotState = 0x400000;

ContainerID id_or_fatal(const SharedArena& arena, ContainerIdx idx) {
    std::optional<ContainerID> id = arena.idx_to_id(idx);
    if (!id) fatal("called `Option::unwrap()` on a `None` value");
    return std::move(*id);
}

// The attribute maps of the tree's live nodes, in the order value_children lists them from
// the tree's value, which this skips building.
void live_attribute_maps(const TreeState& tree, std::vector<ContainerID>& out) {
    std::vector<TreeID> work;
    const auto push_children = [&](const TreeParent& parent) {
        if (const SiblingList* list = tree.children(parent)) {
            for (const TreeChildElem& child : *list)
                work.push_back(child.id);
        }
    };
    push_children(TreeParent::root());
    while (!work.empty()) {
        const TreeID node = work.back();
        work.pop_back();
        out.push_back(ContainerID::normal(node.id(), ContainerType::Map));
        push_children(TreeParent::node(node));
    }
}

// The containers a map's live keys hold, mergeable children included, read off its entries
// instead of a value built of them.
void map_children(const ContainerID& map, const MapState& state, std::vector<ContainerID>& out) {
    for (const MapEntry& entry : state.entries()) {
        if (!entry.value.value) continue;
        const VornValue& value = *entry.value.value;
        if (value.kind() == VornValue::Kind::Container) {
            out.push_back(value.as_container());
        } else if (std::optional<ContainerType> type =
                       read_mergeable_marker(map, entry.key.str(), value)) {
            out.push_back(ContainerID::new_mergeable_child(map, entry.key.str(), *type));
        }
    }
}

// `parent` none: the container is expected to be a root. `recorded`: the parent its stored
// state names, null when not known. A parent the arena has not recorded yet is recorded.
Result<void, VornError> check_container_parent(SharedArena::TablesGuard& tables, ContainerIdx idx,
                                               std::optional<ContainerIdx> parent,
                                               const std::optional<ContainerID>* recorded) {
    const auto id_of = [&](std::optional<ContainerIdx> at) -> std::optional<ContainerID> {
        return at ? std::optional(tables.id_of(*at)) : std::nullopt;
    };
    if (recorded && !(*recorded ? parent && **recorded == tables.id_of(*parent) : !parent)) {
        return std::unexpected(VornError::DecodeError{
            fmt::format("container {} expects parent {}, but its snapshot state encodes parent {}",
                        debug(tables.id_of(idx)), debug(id_of(parent)), debug(*recorded))});
    }
    const std::optional<std::optional<ContainerIdx>> registered = tables.recorded_parent(idx);
    if (!registered) {
        tables.set_parent(idx, parent);
        return {};
    }
    if (*registered == parent) return {};
    return std::unexpected(VornError::DecodeError{
        fmt::format("container {} expects parent {}, but its registered parent is {}",
                    debug(tables.id_of(idx)), debug(id_of(parent)), debug(id_of(*registered)))});
}

}  // namespace

std::vector<ContainerIdx> DocState::existing_root_containers() {
    // A store that loaded every entry registered every id already.
    if (!roots_loaded_ && !store_->inner().all_loaded()) {
        std::vector<kv::KvPair> entries = lock_kv_entries(store_->inner().kv());
        SharedArena::TablesGuard guard = arena_->lock_tables();
        for (const kv::KvPair& entry : entries) {
            Result<ContainerID, VornError> id = ContainerID::from_bytes(entry.first.span());
            if (!id) fatal("called `Result::unwrap()` on an `Err` value");
            if (id->is_root()) guard.register_container(*id);
        }
        roots_loaded_ = true;
    }
    std::vector<ContainerIdx> roots;
    for (ContainerIdx root : arena_->root_containers()) {
        if (store_->inner().contains_id(id_or_fatal(*arena_, root))) roots.push_back(root);
    }
    return roots;
}

std::vector<ContainerID> DocState::value_children(ContainerIdx idx, const VornValue& value) {
    std::vector<ContainerID> out;
    switch (value.kind()) {
        case VornValue::Kind::List: {
            if (idx.get_type() != ContainerType::Tree) {
                for (const VornValue& item : value.as_list()) {
                    if (item.kind() == VornValue::Kind::Container)
                        out.push_back(item.as_container());
                }
                break;
            }
            std::vector<VornValue> work = value.as_list();
            while (!work.empty()) {
                const VornValue node = std::move(work.back());
                work.pop_back();
                if (node.kind() != VornValue::Kind::Map)
                    fatal("called `Option::unwrap()` on a `None` value");
                const ValueMap& map = node.as_map();
                auto meta = map.find(std::string_view("meta"));
                auto children = map.find(std::string_view("children"));
                if (meta == map.end() || meta->second.kind() != VornValue::Kind::Container ||
                    children == map.end() || children->second.kind() != VornValue::Kind::List)
                    fatal("called `Option::unwrap()` on a `None` value");
                out.push_back(meta->second.as_container());
                for (const VornValue& child : children->second.as_list())
                    work.push_back(child);
            }
            break;
        }
        case VornValue::Kind::Map: {
            for (const auto& [key, entry] : value.as_map()) {
                if (entry.kind() == VornValue::Kind::Container) out.push_back(entry.as_container());
            }
            if (std::optional<ContainerID> id = arena_->idx_to_id(idx)) {
                for (auto& [key, child] : mergeable_children_of_map(*id, value.as_map()))
                    out.push_back(std::move(child));
            }
            break;
        }
        case VornValue::Kind::Container:
            fatal("internal error: entered unreachable code");
        default:
            break;
    }
    return out;
}

Result<AliveContainers, VornError> DocState::prepare_snapshot_state() {
    const std::vector<ContainerIdx> roots = existing_root_containers();
    if (!in_txn_ && snapshot_cache_ && snapshot_cache_->version == frontiers_ &&
        snapshot_cache_->roots == roots)
        return snapshot_cache_->alive;
    snapshot_cache_.reset();

    struct Visit {
        ContainerIdx idx;
        std::optional<ContainerIdx> parent;
    };
    auto alive = std::make_shared<std::vector<ContainerIdx>>();
    // A loaded document holds about as many containers as its store has slots.
    alive->reserve(store_->inner().slot_count());
    std::vector<Visit> stack;
    for (ContainerIdx root : roots) {
        const ContainerID id = id_or_fatal(*arena_, root);
        if (std::optional<ContainerID::MergeableParent> named = id.parent_of_mergeable()) {
            stack.push_back(Visit{root, arena_->register_container(named->parent)});
        } else {
            stack.push_back(Visit{root, std::nullopt});
        }
    }

    // By slot; grows as the walk registers children.
    std::vector<bool> visited(arena_->lengths().container_count);
    const PeerID peer = peer_->load();
    // The arena's tables stay locked through the walk but for the reads that may use the arena
    // themselves (a value built of a state not decoded, an entry read off the stored bytes).
    std::optional<SharedArena::TablesGuard> tables(arena_->lock_tables());
    const auto relock = [&] { tables.emplace(arena_->lock_tables()); };
    std::vector<ContainerID> children;
    while (!stack.empty()) {
        const Visit visit = stack.back();
        stack.pop_back();
        // A text's or a counter's value holds no container: it is not read.
        const ContainerType::Kind kind = visit.idx.get_type().kind();
        const bool first_visit = !visited[visit.idx.slot()];
        if (first_visit) {
            visited[visit.idx.slot()] = true;
            alive->push_back(visit.idx);
        }
        const bool reads_value = first_visit && kind != ContainerType::Kind::Text &&
                                 kind != ContainerType::Kind::Counter;

        // The parent recorded with the container's state and its children, from the held
        // wrapper or from one made of the stored bytes for this question alone; a decoded tree
        // or map names its children without building its value.
        std::optional<std::optional<ContainerID>> recorded;
        std::optional<ContainerWrapper> stored;
        std::optional<VornValue> value;
        children.clear();
        ContainerWrapper* held = store_->inner().slot(visit.idx);
        const ContainerState* decoded = held ? held->state() : nullptr;
        const TreeState* tree = decoded ? decoded->get<TreeState>() : nullptr;
        const MapState* map = decoded ? decoded->get<MapState>() : nullptr;
        if (held) recorded = held->parent();
        if (reads_value && tree) {
            live_attribute_maps(*tree, children);
        } else if (reads_value && map) {
            map_children(tables->id_of(visit.idx), *map, children);
        } else if (!held || reads_value) {
            tables.reset();
            if (held) {
                value = TRY(held->get_value(visit.idx, peer));
            } else if (std::optional<kv::SharedBytes> bytes = lock_kv_get(
                           store_->inner().kv(), id_or_fatal(*arena_, visit.idx).to_bytes())) {
                stored = TRY(ContainerWrapper::new_from_bytes(std::move(*bytes)));
                recorded = stored->parent();
                if (reads_value) value = TRY(stored->get_value(visit.idx, peer));
            }
            relock();
        }
        TRY(check_container_parent(*tables, visit.idx, visit.parent,
                                   recorded ? &*recorded : nullptr));
        if (value) {
            tables.reset();
            children = value_children(visit.idx, *value);
            relock();
        }
        for (const ContainerID& child : children) {
            // Only a damaged state names a child of a kind no index keeps; its entry, written
            // on save, would not load again.
            if (!ContainerIdx::keeps_kind(child.container_type()))
                return std::unexpected(VornError::DecodeError{"Decode container state failed"});
            const ContainerIdx registered = tables->register_container(child);
            if (registered.slot() >= visited.size()) visited.resize(registered.slot() + 1);
            stack.push_back(Visit{registered, visit.idx});
        }
    }
    tables.reset();

    for (ContainerIdx idx : *alive) {
        const ContainerWrapper* held = store_->inner().slot(idx);
        if (held && ContainerIdx::from_type_and_slot(held->kind(), idx.slot()) == idx) continue;
        const ContainerID id = id_or_fatal(*arena_, idx);
        if (!store_->inner().contains_id(id)) store_->ensure_container(id);
    }

    if (!in_txn_) {
        const std::vector<ContainerIdx> again = existing_root_containers();
        const size_t estimate = sizeof(ContainerIdx) * (again.capacity() + alive->capacity());
        if (estimate <= kMaxCachedSnapshotState)
            snapshot_cache_ = SnapshotCache{frontiers_, again, alive};
    }
    return alive;
}

}  // namespace vorn
