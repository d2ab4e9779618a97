/*
 * Replays a batch of container diffs on a document as edits through its handlers. The containers
 * are taken in the batch's order, each id is resolved to a living or re-created container, and the
 * diff goes to the routine for the handler's kind. The routines share one remap from old to new
 * ids: a container or tree node made in place of an old one is recorded there, and later diffs and
 * tree items look it up. A container's diff must therefore come after the one that re-creates it.
 */
#include "vorn/doc/apply_diff.h"

#include <string>
#include <utility>

#include "vorn/common/fatal.h"
#include "vorn/common/mergeable.h"
#include "vorn/doc/container_access.h"
#include "vorn/doc/document_record.h"

namespace vorn {

namespace {

Result<void, VornError> wrong_kind(std::string_view text) {
    return std::unexpected(VornError(VornError::DecodeError{std::string(text)}));
}

std::optional<StyleMap> attributes_of(const TextMeta& meta) {
    if (meta.map.empty()) return std::nullopt;
    return meta.map;
}

Result<void, VornError> apply_text(const TextHandler& text, const ResolvedDiff& diff) {
    const auto* delta = std::get_if<TextDeltaRope>(&diff);
    if (delta == nullptr) return wrong_kind("Invalid diff type for text container");
    std::vector<TextDelta> items;
    for (const TextDeltaItem& item : *delta) {
        if (const auto* retain = item.as_retain()) {
            items.emplace_back(TextDeltaRetain{retain->len, attributes_of(retain->attr)});
            continue;
        }
        const auto& replace = *item.as_replace();
        // A replacement is split into an insert followed by a delete: the value "ab" with 3 to
        // delete gives insert "ab", then delete 3. An empty half emits no item.
        if (!replace.value.as_str().empty())
            items.emplace_back(
                TextDeltaInsert{std::string(replace.value.as_str()), attributes_of(replace.attr)});
        if (replace.delete_ != 0) items.emplace_back(TextDeltaDelete{replace.delete_});
    }
    return text.apply_delta(items);
}

Result<void, VornError> apply_map(const MapHandler& map, const ResolvedDiff& diff,
                                  ContainerRemap& remap) {
    const auto* delta = std::get_if<ResolvedMapDelta>(&diff);
    if (delta == nullptr) return wrong_kind("Invalid diff type for map container");
    for (const auto& [key, entry] : delta->updated) {
        const std::string_view name = key.as_str();
        // An entry without a value stands for a removed key. A container value cannot be written
        // back under its old id, so it goes through recreate_map_child instead.
        if (!entry.value) {
            TRY(map.delete_(name));
        } else if (entry.value->kind() == VornValue::Kind::Container) {
            TRY(recreate_map_child(map, name, entry.value->as_container(), remap));
        } else {
            // Forced: the op must be recorded even when the map holds an equal value already.
            TRY(map.insert_forced(name, *entry.value));
        }
    }
    return {};
}

Result<void, VornError> apply_list(const ListHandler& list, const ResolvedDiff& diff,
                                   ContainerRemap& remap) {
    const auto* delta = std::get_if<ListDeltaRope<VornValue>>(&diff);
    if (delta == nullptr) return wrong_kind("Invalid diff type for list container");
    if (!list.is_attached()) fatal("not implemented");
    // Counts positions in the list as edited so far. For retain 2, then delete 1 with two new
    // values, the delete is at 2, the inserts are at 2 and 3, and `pos` ends at 4. A delete leaves
    // it unmoved, as the next items slide into place.
    uint64_t pos = 0;
    for (const ListDeltaItem<VornValue>& item : *delta) {
        if (const auto* retain = item.as_retain()) {
            pos += retain->len;
            continue;
        }
        const auto& replace = *item.as_replace();
        if (replace.delete_ != 0) TRY(list.delete_(pos, replace.delete_));
        for (const VornValue& value : replace.value) {
            if (value.kind() == VornValue::Kind::Container) {
                const ContainerID& old_id = value.as_container();
                const Handler fresh = TRY(Handler::new_detached_of_kind(old_id.container_type()));
                const Handler child = TRY(list.insert_container(pos, fresh));
                // The old child's own diff, if the batch lists it later, finds the new child
                // through this entry.
                record_container_remap(remap, old_id, child.id());
            } else {
                TRY(list.insert(pos, value));
            }
            ++pos;
        }
    }
    return {};
}

Result<void, VornError> apply_movable_list(const MovableListHandler& list, const ResolvedDiff& diff,
                                           ContainerRemap& remap) {
    const auto* delta = std::get_if<ListDeltaRope<VornValue>>(&diff);
    if (delta == nullptr) return wrong_kind("Invalid diff type for movable list container");
    return list.apply_delta(*delta, remap);
}

TreeParent remapped_parent(const TreeParent& parent, const ContainerRemap& remap) {
    std::optional<TreeID> node = parent.as_node();
    if (!node) return parent;
    remap_tree_id(*node, remap);
    return TreeParent::node(*node);
}

Result<void, VornError> place_node(const TreeHandler& tree, TreeID target, const TreeParent& parent,
                                   const FractionalIndex& position, ContainerRemap& remap) {
    // Remapped first, so that a node re-created earlier is moved and not created again. If A came
    // back as B and B has since been deleted, the next placement makes C and records B to C; A
    // still reaches C through B.
    remap_tree_id(target, remap);
    const TreeParent to = remapped_parent(parent, remap);
    // A node gone from this tree comes back as a new node, found later through the remap.
    if (tree.is_node_missing(target) || TRY(tree.is_node_deleted(target))) {
        const TreeID fresh = TRY(tree.next_tree_id());
        // The entry is recorded only when the creation reports true. Later items that name the old
        // node as target or parent then land on the fresh one.
        if (TRY(tree.create_at_position(fresh, to, position)))
            remap.insert_or_assign(ContainerID::normal(target.id(), ContainerType::Map),
                                   ContainerID::normal(fresh.id(), ContainerType::Map));
        return {};
    }
    TRY(tree.move_at_position(target, to, position));
    return {};
}

Result<void, VornError> apply_tree(const TreeHandler& tree, const ResolvedDiff& diff,
                                   ContainerRemap& remap) {
    const auto* tree_diff = std::get_if<TreeDiff>(&diff);
    if (tree_diff == nullptr) return wrong_kind("Invalid diff type for tree container");
    // Create and Move take the same path, because the node's present state in this tree, not the
    // action, decides whether it is created or moved.
    for (const TreeDiffItem& item : tree_diff->diff) {
        const auto& action = item.action.variant();
        if (const auto* create = std::get_if<TreeDiffAction::Create>(&action)) {
            TRY(place_node(tree, item.target, create->parent, create->position, remap));
        } else if (const auto* move = std::get_if<TreeDiffAction::Move>(&action)) {
            TRY(place_node(tree, item.target, move->parent, move->position, remap));
        } else {
            TreeID target = item.target;
            remap_tree_id(target, remap);
            // Asked of the remapped node; one that is deleted already gets no second delete.
            if (!TRY(tree.is_node_deleted(target))) TRY(tree.delete_node(target));
        }
    }
    return {};
}

Result<void, VornError> apply_counter(const CounterHandler& counter, const ResolvedDiff& diff) {
    const auto* amount = std::get_if<CounterDiff>(&diff);
    if (amount == nullptr) return wrong_kind("Invalid diff type for counter container");
    return counter.increment(amount->amount.value());
}

Result<void, VornError> apply_one(const Handler& handler, const ResolvedDiff& diff,
                                  ContainerRemap& remap) {
    if (const auto* text = handler.as_text()) return apply_text(*text, diff);
    if (const auto* map = handler.as_map()) return apply_map(*map, diff, remap);
    if (const auto* list = handler.as_list()) return apply_list(*list, diff, remap);
    if (const auto* list = handler.as_movable_list()) return apply_movable_list(*list, diff, remap);
    if (const auto* tree = handler.as_tree()) return apply_tree(*tree, diff, remap);
    if (const auto* counter = handler.as_counter()) return apply_counter(*counter, diff);
    return {};
}

// Follows chains to their end: with A to B and B to C recorded, A gives C. It ends only while the
// entries form no cycle. `remapped` is set once a step is taken and otherwise left as the caller
// had it.
ContainerID follow_remap(ContainerID id, const ContainerRemap& remap, bool& remapped) {
    while (true) {
        auto found = remap.find(id);
        if (found == remap.end()) return id;
        id = found->second;
        remapped = true;
    }
}

}  // namespace

std::optional<Handler> get_handler(const VornDoc& doc, const ContainerID& id) {
    if (!has_container(doc, id)) return std::nullopt;
    // The guard lasts for this statement only, so the state is unlocked again when the handler is
    // built.
    if (!id.is_mergeable()) doc->state->lock()->store().ensure_container(id);
    return Handler::new_attached(id, doc);
}

void remap_tree_id(TreeID& node, const ContainerRemap& remap) {
    if (remap.empty()) return;
    // A tree node is looked up as the Map container with the same peer and counter, so one remap
    // serves both containers and nodes.
    ContainerID id = ContainerID::normal(node.id(), ContainerType::Map);
    while (true) {
        auto found = remap.find(id);
        if (found == remap.end()) break;
        id = found->second;
    }
    if (!id.is_normal()) fatal("a tree node is remapped to a root container");
    node = TreeID{id.peer(), id.counter()};
}

void record_container_remap(ContainerRemap& remap, ContainerID old_id, ContainerID new_id) {
    // An id mapped to itself would keep the loops that follow the remap from ever ending.
    if (old_id == new_id) return;
    remap.insert_or_assign(std::move(old_id), std::move(new_id));
}

Result<void, VornError> recreate_map_child(const MapHandler& map, std::string_view key,
                                           const ContainerID& old_id, ContainerRemap& remap) {
    const ContainerType type = old_id.container_type();
    if (old_id.is_mergeable()) {
        // Every peer derives the same child from map and key, so only the marker is written.
        const ContainerID map_id = map.id();
        // Derived from the map's present id: under a re-created map the child gets a new id and an
        // entry, while under the same map and key the ids match and nothing is recorded.
        ContainerID new_id = ContainerID::new_mergeable_child(map_id, key, type);
        TRY(map.insert_forced(key, new_mergeable_marker(map_id, key, type)));
        record_container_remap(remap, old_id, std::move(new_id));
        return {};
    }
    const Handler fresh = TRY(Handler::new_detached_of_kind(type));
    const Handler child = TRY(map.insert_container(key, fresh));
    record_container_remap(remap, old_id, child.id());
    return {};
}

Result<void, VornError> apply_diff_batch(const VornDoc& doc, ApplyDiffBatch batch,
                                         ContainerRemap& remap, bool check) {
    if (doc.is_detached() && !doc->config.detached_editing->load())
        return std::unexpected(VornError(VornError::EditWhenDetached{}));
    // Holds the latest failure. An edit that fails ends its own container's diff but not the
    // batch, and edits already made are not undone here. Missing containers take precedence over
    // it in the result.
    Result<void, VornError> stored;
    std::vector<ContainerID> missing;
    for (const ContainerID& listed : batch.order) {
        auto entry = batch.diffs.find(listed);
        if (entry == batch.diffs.end()) fatal("a diff batch lists a container without a diff");
        // Taken out of the batch, so an id listed twice meets the fatal error above.
        const ResolvedDiff diff = std::move(entry->second);
        batch.diffs.erase(entry);

        // Only a container that is gone is replaced: one still alive (a checkout brought it
        // back, or a move kept it while its content was re-created beside it) is edited itself.
        bool remapped = false;
        const ContainerID id = doc->state->lock()->is_container_alive(listed)
                                   ? listed
                                   : follow_remap(listed, remap, remapped);
        // An id the arena does not know is checked against the state and loaded under one lock. If
        // the state lacks it too, its diff is skipped and the batch goes on, so that the final
        // error names every such container.
        if (id.is_normal() && !doc->arena->id_to_idx(id)) {
            auto state = doc->state->lock();
            if (!state->container_exists(id)) {
                missing.push_back(id);
                continue;
            }
            state->store().ensure_container(id);
        }
        // With `check`, a dead container reached under its own id is passed over without an error;
        // one reached through the remap is edited without this test.
        if (check && !remapped && !doc->state->lock()->is_container_alive(id)) continue;

        std::optional<Handler> handler = get_handler(doc, id);
        if (!handler) return std::unexpected(VornError(VornError::ContainersNotFound{{id}}));
        if (auto applied = apply_one(*handler, diff, remap); !applied) stored = std::move(applied);
    }
    if (!missing.empty())
        return std::unexpected(VornError(VornError::ContainersNotFound{std::move(missing)}));
    return stored;
}

}  // namespace vorn
