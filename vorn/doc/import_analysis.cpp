/*
 * Examines decoded changes against the op log before they are merged. The hint scan gives up at
 * the first change that breaks a condition, gathering each peer's end and the root maps on the
 * way; dependencies and stored names are then tested against what it gathered. The other scan
 * passes over changes that would not wait and collects the roots written by the rest. Both resolve
 * container indexes through the op log's arena, so the changes must have been decoded into it.
 */
#include "vorn/doc/import_analysis.h"

#include "vorn/common/mergeable.h"

namespace vorn {

namespace {

// A root id whose name encodes a map's child; such a container is no root of its own.
bool is_mergeable_child_name(const ContainerID& id) {
    // Both tests are needed: a name that has the prefix but does not parse still counts as a plain
    // root.
    const std::string_view name = id.name().as_str();
    return name.starts_with(kMergeablePrefix) &&
           parse_mergeable_name(name.substr(kMergeablePrefix.size()));
}

// A name that a root id may carry; a decoded change may name a root that could not.
bool is_valid_root_name(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

int64_t end_counter(const Change& change) {
    // Summed in 64 bits so that the caller can test the range: counter 2147483640 with length 10
    // gives 2147483650, above INT32_MAX, where a 32-bit sum would overflow.
    return int64_t{change.id.counter} + static_cast<int64_t>(change.atom_len());
}

}  // namespace

std::optional<ImportFastPathHint> import_fast_path_hint(OpLog& oplog,
                                                        std::span<const Change> changes) {
    if (changes.empty() || oplog.dag().is_shallow()) return std::nullopt;
    const SharedArena& arena = *oplog.arena();
    ImportFastPathHint hint;
    for (const Change& change : changes) {
        const PeerID peer = change.id.peer;
        if (oplog.vv().get_or_zero(peer) != 0) return std::nullopt;
        const auto recorded = hint.peer_ends.find(peer);
        const Counter expected = recorded == hint.peer_ends.end() ? 0 : recorded->second;
        // A peer's changes must come in counter order. After one covering 0 to 2 the recorded end
        // is 3, so the next must start at 3; a start at 0 or 4 gives no hint.
        if (change.id.counter != expected) return std::nullopt;
        const int64_t end = end_counter(change);
        if (end > INT32_MAX) return std::nullopt;
        hint.peer_ends.insert_or_assign(peer, static_cast<Counter>(end));

        for (const Op& op : change.ops) {
            const std::optional<ContainerID> id = arena.idx_to_id(op.container);
            if (!id || !id->is_root() || id->container_type() != ContainerType::Map ||
                is_mergeable_child_name(*id) || !is_valid_root_name(id->name().as_str()))
                return std::nullopt;
            const MapSet* set = op.content.get<MapSet>();
            if (!set) return std::nullopt;
            // A set without a value is a deletion and passes.
            if (set->value) {
                if (set->value->kind() == VornValue::Kind::Container) return std::nullopt;
                if (read_mergeable_marker(*id, set->key.as_str(), *set->value)) return std::nullopt;
            }
            hint.root_maps.insert(*id);
        }
    }
    // A second pass, because a change may depend on one that comes later in the batch, so the ends
    // must be complete first. With an end of 3, a dependency on counter 2 is inside and one on 3
    // is not.
    bool deps_inside = true;
    for (const Change& change : changes) {
        change.deps.for_each([&](ID dep) {
            const auto end = hint.peer_ends.find(dep.peer);
            if (end == hint.peer_ends.end() || dep.counter >= end->second) deps_inside = false;
        });
        if (!deps_inside) return std::nullopt;
    }
    HashSet<InternalString> names;
    for (const ContainerID& id : hint.root_maps)
        names.insert(id.name());
    if (oplog.change_store().contains_any_root_name(names)) return std::nullopt;
    return hint;
}

std::vector<ContainerID> pending_root_containers(OpLog& oplog, std::span<const Change> changes) {
    VornDag& dag = oplog.dag();
    const SharedArena& arena = *oplog.arena();
    HashSet<ContainerID> roots;
    std::vector<ContainerID> out;
    for (const Change& change : changes) {
        // Each change is judged against the log as it stands, without counting earlier changes of
        // the batch. This first test drops those already known in full.
        if (oplog.vv().get_or_zero(change.id.peer) >= end_counter(change)) continue;
        if (dag.is_before_shallow_root(change.deps)) continue;
        // Ready changes are skipped. With 5 counters known, a change over 3 to 7 is ready once its
        // dependencies resolve, while one starting at 6 leaves a gap and waits whatever they are.
        if (oplog.vv().get_or_zero(change.id.peer) >= change.id.counter &&
            dag.next_lamport_after(change.deps))
            continue;
        for (const Op& op : change.ops) {
            const std::optional<ContainerID> id = arena.idx_to_id(op.container);
            if (!id || !id->is_root() || is_mergeable_child_name(*id)) continue;
            // The set filters repeats; the vector keeps the roots in the order they were first
            // met.
            if (roots.insert(*id).second) out.push_back(*id);
        }
    }
    return out;
}

}  // namespace vorn
