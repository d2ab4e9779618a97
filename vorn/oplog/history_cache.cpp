/*
 * Keeps ordered indexes of past map, movable-list and tree ops, so that the value or position at a
 * version is found by stepping back from the newest op to one the version includes. An index is
 * filled by a pass over the change store, with map entries and tree nodes from the shallow root
 * added, and later changes are recorded into the indexes that exist. Map and set entries from the
 * store hold only ids, and lookups read the value back from there. Movable-list elements older
 * than the root are looked up in the root's states instead.
 */
#include "vorn/oplog/history_cache.h"

#include <limits>
#include <mutex>
#include <vector>

#include "vorn/common/fatal.h"
#include "vorn/state/map/map_state.h"
#include "vorn/state/movable_list/movable_list_state.h"
#include "vorn/state/store/shallow_root_store.h"
#include "vorn/state/tree/tree_state.h"

namespace vorn {

namespace {

// A movable-list element as the states at a shallow root hold it: made before the root, so no
// op of the change store stands behind its creation.
struct RootElement {
    ContainerIdx list;
    MovableListElement element;
    // Of the op that placed it, read off the list item it sits on.
    Counter pos_counter = 0;
};

// Searches the movable lists at the root under the store's lock and copies the element out, so the
// result stays usable after the lock is released. None without a root or when no list holds the
// element.
std::optional<RootElement> root_element(const std::shared_ptr<ShallowRootStore>& root, IdLp elem) {
    if (!root) return std::nullopt;
    std::lock_guard lock(root->mutex);
    std::optional<RootElement> out;
    root->for_each_state<MovableListState>(
        ContainerType::MovableList, [&](ContainerIdx idx, const MovableListState& list) {
            // Once the element is found, the remaining lists are passed over.
            const MovableListElement* found = out ? nullptr : list.get_element(elem);
            if (!found) return;
            out = RootElement{idx, *found, 0};
            for (const MovableListItem& item : list.list()) {
                // The element knows its placing op by peer and Lamport time only; the list item
                // with the same pair supplies the counter, which stays 0 when no item matches.
                if (item.id.peer == found->pos.peer && item.id.lamport == found->pos.lamport) {
                    out->pos_counter = item.id.counter;
                    break;
                }
            }
        });
    return out;
}

// Every node of every tree at the root, live or deleted, as the op that placed it there: a
// deletion for one directly under the deleted root, else a creation under its parent at its key;
// stamped with the id of its last move. A later op may bring a deleted node back with its
// subtree, so the deleted ones count as much as the live ones.
void record_root_trees(ShallowRootStore& root, HashMap<ContainerIdx, TreeTableEntry>& table) {
    std::lock_guard lock(root.mutex);
    root.for_each_state<TreeState>(ContainerType::Tree, [&](ContainerIdx idx,
                                                            const TreeState& tree) {
        std::vector<TreeNodeInfo> nodes = tree.collect_nodes_for_encoding(TreeParent::root());
        std::vector<TreeNodeInfo> deleted = tree.collect_nodes_for_encoding(TreeParent::deleted());
        nodes.insert(nodes.end(), deleted.begin(), deleted.end());
        for (const TreeNodeInfo& node : nodes) {
            const bool deletion = node.parent == TreeParent::deleted();
            auto op = std::make_shared<const TreeOp>(
                deletion
                    ? TreeOp(TreeOp::Kind::Delete, node.id)
                    : TreeOp(TreeOp::Kind::Create, node.id, node.parent.as_node(), node.position));
            // The table entry is made on the first node, so a tree with no nodes at the root gets
            // none from here.
            table[idx].ops.insert(TreeOpEntry{.op = std::move(op),
                                              .peer = node.last_move_id.peer,
                                              .lamport = node.last_move_id.lamport,
                                              .counter = node.last_move_id.counter});
        }
    });
}

// The container of the op with this id; none when the store lacks it.
std::optional<ContainerIdx> op_container(ChangeStore& store, ID id) {
    const std::optional<BlockOpRef> op_ref = store.find_change_index(id);
    if (!op_ref) return std::nullopt;
    return op_ref->op().container;
}

}  // namespace

// Gives each distinct key its position in `keys`, so index entries hold and sort by a number
// instead of text. The first key gets 0, the next new one 1, and a repeated key gets its old
// number back. Stored entries rely on these positions, so `keys` must not be reordered while they
// exist.
uint32_t CheckoutIndex::register_key(const InternalString& key) {
    const auto [it, inserted] = key_positions.try_emplace(key, static_cast<uint32_t>(keys.size()));
    if (inserted) keys.push_back(key);
    return it->second;
}

HistoryCache::HistoryCache(ChangeStore change_store) : change_store_(std::move(change_store)) {}

// Adds the change's ops to the indexes asked for, which must exist already. The two flags let a
// build fill one index without recording the whole history into the other again.
void HistoryCache::record_change(const Change& change, bool checkout_index, bool tree_table) {
    for (const Op& op : change.ops) {
        const PeerID peer = change.id.peer;
        // Lamport times run along with counters inside a change: if it starts at counter 10 with
        // Lamport time 50, its op at counter 13 has 53.
        const Lamport lamport =
            change.lamport + static_cast<Lamport>(op.counter - change.id.counter);
        const ContainerType type = op.container.get_type();
        if (type == ContainerType::Map && checkout_index) {
            const MapSet* set = op.content.get<MapSet>();
            if (!set) fatal("a map op should be a map set");
            checkout_index_->map_ops.insert(
                MapOpEntry{.counter = op.counter,
                           .peer = peer,
                           .container = op.container,
                           .key = checkout_index_->register_key(set->key),
                           .lamport = lamport,
                           .root = std::nullopt});
        } else if (type == ContainerType::MovableList && checkout_index) {
            const ListOpContent* list = op.content.get<ListOpContent>();
            if (!list) fatal("a movable list op should be a list op");
            // Inserts and deletes are not indexed. An element's id is the Lamport time and peer of
            // its insert, so the creation can be found in the change store directly.
            if (const auto* move = list->get<ListOpContent::Move>()) {
                checkout_index_->moves.insert(
                    MoveEntry{.elem = move->elem_id, .op = {lamport, peer}, .counter = op.counter});
            } else if (const auto* set = list->get<ListOpContent::Set>()) {
                checkout_index_->sets.insert(
                    SetEntry{.counter = op.counter, .elem = set->elem_id, .op = {lamport, peer}});
            }
        } else if (type == ContainerType::Tree && tree_table) {
            const TreeOpRef* tree = op.content.get<TreeOpRef>();
            if (!tree) fatal("a tree op should hold tree content");
            (*tree_table_)[op.container].ops.insert(
                TreeOpEntry{.op = *tree, .peer = peer, .lamport = lamport, .counter = op.counter});
        }
    }
}

// Null both when the table is not built and when it has no entry for the container. The pointer
// leads into the table, so it must not be kept across clear.
TreeTableEntry* HistoryCache::tree_entry(ContainerIdx container) {
    if (!tree_table_) return nullptr;
    const auto found = tree_table_->find(container);
    return found == tree_table_->end() ? nullptr : &found->second;
}

// Judged by container type alone. An insert into a movable list makes this true although
// record_change keeps no entry for it, so true means the change may matter, not that an entry
// exists.
bool HistoryCache::keeps_any_op_of(const Change& change) {
    for (const Op& op : change.ops) {
        const ContainerType type = op.container.get_type();
        if (type == ContainerType::Map || type == ContainerType::MovableList ||
            type == ContainerType::Tree)
            return true;
    }
    return false;
}

// An index that is not built is left alone; it reads its ops from the change store when it is
// built.
void HistoryCache::record_new_change(const Change& change) {
    record_change(change, checkout_index_.has_value(), tree_table_.has_value());
}

// What is missing is noted before anything is created, because afterwards both indexes would look
// present and nothing would be filled.
void HistoryCache::ensure_built() {
    const bool checkout = !checkout_index_;
    const bool tree = !tree_table_;
    if (checkout) checkout_index_.emplace();
    if (tree) tree_table_.emplace();
    build_from_history(checkout, tree);
}

// Creates the requested indexes where needed and fills them in one shared pass over the changes.
void HistoryCache::build_from_history(bool checkout_index, bool tree_table) {
    if (!checkout_index && !tree_table) return;
    if (checkout_index && !checkout_index_) checkout_index_.emplace();
    if (tree_table && !tree_table_) tree_table_.emplace();
    change_store_.visit_all_changes(
        [&](const Change& change) { record_change(change, checkout_index, tree_table); });
    // Root entries are read from the root's states, as writes made before the root have no op in
    // the change store.
    if (checkout_index && shallow_root_) record_root_maps();
    if (tree_table && shallow_root_) record_root_trees(*shallow_root_, *tree_table_);
}

void HistoryCache::record_root_maps() {
    std::lock_guard lock(shallow_root_->mutex);
    shallow_root_->for_each_state<MapState>(
        ContainerType::Map, [&](ContainerIdx idx, const MapState& map) {
            for (const MapEntry& entry : map.entries()) {
                // The counter of 0 is only a filler. Lookups test `root` before they would use the
                // counter, both for visibility and for the value.
                checkout_index_->map_ops.insert(
                    MapOpEntry{.counter = 0,
                               .peer = entry.value.peer,
                               .container = idx,
                               .key = checkout_index_->register_key(entry.key),
                               .lamport = entry.value.lamp,
                               .root = RootValue{entry.value.value}});
            }
        });
}

void HistoryCache::clear() {
    checkout_index_.reset();
    tree_table_.reset();
}

// Finds the last visible write of each key by walking the container's part of the set backwards.
// After a hit the search restarts just before that key's first entry: with keys 0, 1 and 2, a hit
// on 2 sets the bound to 2, and the next step back lands on the latest write of key 1. A write
// that holds no value still gets an entry. Empty when the index is not built.
HashMap<InternalString, MapValueAt> HistoryCache::map_state_at(ContainerIdx container,
                                                               const VersionVector& vv) {
    HashMap<InternalString, MapValueAt> out;
    if (!checkout_index_) return out;
    const auto& ops = checkout_index_->map_ops;
    const auto bound_entry = [&](uint32_t key) {
        return MapOpEntry{.counter = 0,
                          .peer = 0,
                          .container = container,
                          .key = key,
                          .lamport = 0,
                          .root = std::nullopt};
    };
    // The container's first entry ends the walk, which would otherwise run on into the container
    // sorted before it.
    const auto first = ops.lower_bound(bound_entry(0));
    uint32_t bound = UINT32_MAX;
    bool found = true;
    while (found) {
        found = false;
        for (auto it = ops.lower_bound(bound_entry(bound)); it != first;) {
            --it;
            const MapOpEntry& e = *it;
            // Root entries count as visible in whatever version is asked for. When no write of a
            // key is visible, the walk simply runs on into the key before it.
            if (!e.root && !vv.includes_id({e.peer, e.counter})) continue;
            if (e.key >= checkout_index_->keys.size()) fatal("a map key position should be known");
            out.insert_or_assign(checkout_index_->keys[e.key],
                                 MapValueAt{value_of(e), IdLp{e.lamport, e.peer}});
            // Older ops of this key are hidden by this one.
            bound = e.key;
            found = true;
            break;
        }
    }
    return out;
}

// The last write to one key as seen by two versions, found in one backward walk. With writes at
// Lamport times 5, 9 and 12, where `a` holds the first two and `b` all three, 12 settles `b`, 9
// settles `a`, and 5 is not visited. Both results are empty when the index is not built or has not
// met the key.
HistoryCache::MapValuesAt HistoryCache::map_values_at(ContainerIdx container,
                                                     const InternalString& key,
                                                     const VersionVector& a,
                                                     const VersionVector& b) {
    if (!checkout_index_) return {};
    const auto position = checkout_index_->key_positions.find(key);
    if (position == checkout_index_->key_positions.end()) return {};
    const auto& ops = checkout_index_->map_ops;
    // The greatest Lamport time and peer place this bound behind the key's writes, so the first
    // step back lands on the latest.
    const MapOpEntry last_of_key{.counter = 0,
                                 .peer = std::numeric_limits<PeerID>::max(),
                                 .container = container,
                                 .key = position->second,
                                 .lamport = std::numeric_limits<Lamport>::max(),
                                 .root = std::nullopt};
    const auto visible_in = [](const MapOpEntry& op, const VersionVector& vv) {
        return op.root || vv.includes_id({op.peer, op.counter});
    };
    // The key's writes end where the set's next key begins: one descent of the set finds them,
    // latest first.
    const MapOpEntry* last_in_a = nullptr;
    const MapOpEntry* last_in_b = nullptr;
    for (auto it = ops.upper_bound(last_of_key); it != ops.begin() && !(last_in_a && last_in_b);) {
        --it;
        // The walk has left the key's writes, so a version still without a match sees no write at
        // all.
        if (it->container != container || it->key != position->second) break;
        if (!last_in_a && visible_in(*it, a)) last_in_a = &*it;
        if (!last_in_b && visible_in(*it, b)) last_in_b = &*it;
    }
    const auto value_at = [&](const MapOpEntry* op) -> std::optional<MapValueAt> {
        // No visible write gives no result, whereas a write that holds no value gives a result
        // carrying that write's id.
        if (!op) return std::nullopt;
        return MapValueAt{value_of(*op), IdLp{op->lamport, op->peer}};
    };
    MapValuesAt found{value_at(last_in_a), std::nullopt};
    // Most often both versions see one write last: its value is read once.
    found.at_b = last_in_b == last_in_a ? found.at_a : value_at(last_in_b);
    return found;
}

// Root entries carry their value; for others the op is read from the change store. An indexed op
// must therefore stay in the store as long as its entry does, as a missing one is fatal.
std::optional<VornValue> HistoryCache::value_of(const MapOpEntry& entry) {
    if (entry.root) return entry.root->value;
    const auto op_ref = change_store_.find_change_index({entry.peer, entry.counter});
    if (!op_ref) fatal("a cached map op should be in the change store");
    const MapSet* set = op_ref->op().content.get<MapSet>();
    if (!set) fatal("a cached map op should be a map set");
    return set->value;
}

// Turns the element's id, a Lamport time and a peer, into the ID of the op that made it. None when
// the store has no such op, when `vv` does not include it, or when it is not an insert into a
// movable list.
std::optional<ID> HistoryCache::movable_list_creation_at(IdLp elem, const VersionVector& vv) {
    const std::optional<ID> created = change_store_.get_change_for_lamport(elem.peer, elem.lamport);
    if (!created || !vv.includes_id(*created)) return std::nullopt;
    const auto op_ref = change_store_.find_change_index(*created);
    if (!op_ref) return std::nullopt;
    const Op& op = op_ref->op();
    const ListOpContent* list = op.content.get<ListOpContent>();
    if (op.container.get_type() != ContainerType::MovableList || !list ||
        !list->get<ListOpContent::Insert>()) {
        return std::nullopt;
    }
    return created;
}

// An element held at the shallow root counts as made whatever `vv` says.
bool HistoryCache::movable_list_element_made(IdLp elem, const VersionVector& vv) {
    return movable_list_creation_at(elem, vv) || root_element(shallow_root_, elem);
}

// The op that last placed the element within `vv`: its newest visible move up to the bound, else
// its place at the root or its insert. The bound applies to moves only, and moves are seen only
// while the index is built. None when the element is made neither within `vv` nor at the root.
std::optional<ElementPositionOp> HistoryCache::movable_list_position_op_at(IdLp elem,
                                                                           const VersionVector& vv,
                                                                           Lamport lamport_bound) {
    const std::optional<ID> created = movable_list_creation_at(elem, vv);
    // The root is searched, under its lock, only when the store gives no creation.
    const std::optional<RootElement> root =
        created ? std::nullopt : root_element(shallow_root_, elem);
    if (!root && !created) return std::nullopt;
    // Element ids do not name their list: moves in other lists that name it are not its own.
    const std::optional<ContainerIdx> own =
        created ? op_container(change_store_, *created) : root->list;
    if (checkout_index_) {
        const auto& moves = checkout_index_->moves;
        const auto first = moves.lower_bound(MoveEntry{.elem = elem, .op = {0, 0}, .counter = 0});
        // The greatest peer makes the bound inclusive. With moves at Lamport times 4, 8 and 11 and
        // a bound of 8, the walk tries 8 first and then 4.
        for (auto it = moves.lower_bound(
                 MoveEntry{.elem = elem, .op = {lamport_bound, UINT64_MAX}, .counter = 0});
             it != first;) {
            --it;
            const ID move{it->op.peer, it->counter};
            if (vv.includes_id(move) && op_container(change_store_, move) == own)
                return ElementPositionOp{it->op.peer, it->op.lamport, it->counter};
        }
    }
    if (root) {
        const IdLp pos = root->element.pos;
        return ElementPositionOp{pos.peer, pos.lamport, root->pos_counter};
    }
    // With no move to apply, the element is where its insert put it; its id already gives that
    // op's peer and Lamport time.
    return ElementPositionOp{elem.peer, elem.lamport, created->counter};
}

// Works like the position lookup, over sets: the newest visible set up to the bound, else the
// value at the root, else the value the element was inserted with. As there, the bound does not
// apply to the two fallbacks.
std::optional<ElementValueAt> HistoryCache::movable_list_value_at(IdLp elem,
                                                                  const VersionVector& vv,
                                                                  Lamport lamport_bound) {
    const std::optional<ID> created = movable_list_creation_at(elem, vv);
    std::optional<RootElement> root = created ? std::nullopt : root_element(shallow_root_, elem);
    if (!root && !created) return std::nullopt;
    // Sets in other lists that name the element are not its own, as with moves.
    const std::optional<ContainerIdx> own =
        created ? op_container(change_store_, *created) : root->list;
    if (checkout_index_) {
        const auto& sets = checkout_index_->sets;
        const auto first = sets.lower_bound(SetEntry{.counter = 0, .elem = elem, .op = {0, 0}});
        for (auto it = sets.lower_bound(
                 SetEntry{.counter = 0, .elem = elem, .op = {lamport_bound, UINT64_MAX}});
             it != first;) {
            --it;
            if (!vv.includes_id({it->op.peer, it->counter})) continue;
            const auto op_ref = change_store_.find_change_index({it->op.peer, it->counter});
            if (!op_ref) fatal("a cached set op should be in the change store");
            // The walk goes on to an older set, since one in another list says nothing about this
            // element.
            if (op_ref->op().container != own) continue;
            const ListOpContent* list = op_ref->op().content.get<ListOpContent>();
            const auto* set = list ? list->get<ListOpContent::Set>() : nullptr;
            if (!set) fatal("a cached set op should be a list set");
            return ElementValueAt{*set->value, it->op};
        }
    }
    // `root` is this call's own copy, so its value can be moved out without touching the root's
    // state.
    if (root) return ElementValueAt{std::move(root->element.value), root->element.value_id};
    const auto op_ref = change_store_.find_change_index(*created);
    if (!op_ref) fatal("the op that created a movable list element should be in the change store");
    const Op& op = op_ref->op();
    const ListOpContent* list = op.content.get<ListOpContent>();
    const auto* insert = list ? list->get<ListOpContent::Insert>() : nullptr;
    if (!insert) fatal("a movable list element should be created by an insert of values");
    // One insert can bring several values, in consecutive arena slots, one per counter. For an
    // insert at counter 20 whose slice starts at slot 100, the element created at counter 22 has
    // its value in slot 102.
    const uint64_t slot =
        uint64_t{insert->slice.start} + static_cast<uint64_t>(created->counter - op.counter);
    auto value = change_store_.arena()->get_value(slot);
    if (!value) fatal("an inserted value should be in the arena");
    // A value that no set replaced is stamped with the id of the insert, which is the element's
    // own id.
    return ElementValueAt{std::move(*value), elem};
}

}  // namespace vorn
