// Tree edits: creating, moving and deleting nodes, and copying a tree into a new container.
#include "vorn/handler/tree_handler.h"

#include <deque>

#include "vorn/common/fatal.h"
#include "vorn/common/overloaded.h"
#include "vorn/common/tree_op.h"
#include "vorn/handler/handler.h"
#include "vorn/handler/tree_detached.h"
#include "vorn/handler/with_txn.h"

namespace vorn {

namespace {

using RekeyList = std::vector<std::pair<TreeID, FractionalIndex>>;

// An index equal to the length is allowed and means the end: with three children, 3 appends and 4
// is refused.
Result<void, VornError> check_index(size_t len, size_t index) {
    if (index > len) return tree_error(VornTreeError::IndexOutOfBound{len, index});
    return {};
}

// The op stores no parent for the top level and the deleted root's id for Deleted. Unexist is
// fatal in tree_parent_id, so the create and move paths refuse it before they get here.
TreeOpRef tree_op(TreeOp::Kind kind, TreeID target, const TreeParent& parent,
                  FractionalIndex position) {
    return std::make_shared<const TreeOp>(
        TreeOp{kind, target, tree_parent_id(parent), std::move(position)});
}

}  // namespace

TreeHandler::TreeHandler(AttachedHandler attached) : inner_(std::move(attached)) {}
TreeHandler::TreeHandler(std::shared_ptr<State> state) : inner_(std::move(state)) {}

TreeHandler TreeHandler::new_detached() {
    return TreeHandler(std::make_shared<State>());
}

ContainerID TreeHandler::id() const {
    if (const auto* attached = std::get_if<AttachedHandler>(&inner_)) return attached->id;
    return detached_placeholder_id(ContainerType::Tree);
}

Result<const AttachedHandler*, VornError> TreeHandler::inner_state() const {
    if (const auto* attached = std::get_if<AttachedHandler>(&inner_)) return attached;
    return std::unexpected(VornError::MisuseDetachedContainer{"inner_state"});
}

// For paths that have already dealt with a detached tree. create_with_txn and move_with_txn call
// inner_state first, so that a detached tree gets an error there and not this fatal stop.
const AttachedHandler& TreeHandler::attached() const {
    const auto* attached = std::get_if<AttachedHandler>(&inner_);
    if (!attached) fatal("this tree operation needs an attached tree");
    return *attached;
}

// Callers build target from the transaction's peer and next counter, and must record no other op
// in between. The position is copied into the hint before it is moved into the op.
Result<TreeID, VornError> TreeHandler::record_create(Transaction& txn, TreeID target,
                                                     const TreeParent& parent, size_t index,
                                                     FractionalIndex position) const {
    const AttachedHandler& tree = attached();
    EventHint hint =
        EventHint::Tree{TreeDiffItem{target, TreeDiffAction::Create{parent, index, position}}};
    TRY(txn.apply_local_op(*tree.doc, tree.idx,
                           tree_op(TreeOp::Kind::Create, target, parent, std::move(position)),
                           std::move(hint)));
    return target;
}

Result<void, VornError> TreeHandler::record_move(Transaction& txn, TreeID target,
                                                 const TreeParent& parent, size_t index,
                                                 FractionalIndex position, size_t old_index) const {
    const AttachedHandler& tree = attached();
    // The hint tells where the node came from, so the old parent is read before the op is applied.
    // The caller must have read old_index before the op too.
    const std::optional<TreeParent> old_parent = parent_of(target);
    if (!old_parent) return tree_error(VornTreeError::TreeNodeDeletedOrNotExist{target});
    EventHint hint = EventHint::Tree{TreeDiffItem{
        target, TreeDiffAction::Move{parent, index, position, *old_parent, old_index}}};
    return txn.apply_local_op(*tree.doc, tree.idx,
                              tree_op(TreeOp::Kind::Move, target, parent, std::move(position)),
                              std::move(hint));
}

// keys[0] belongs to the node the caller has just placed, so the loop starts at 1. With index 2
// and three keys, the siblings at 3 and 4 get keys[1] and keys[2]; their order stays and only
// their keys change.
Result<void, VornError> TreeHandler::record_rekeyed(Transaction& txn, const TreeParent& parent,
                                                    size_t index, const RekeyList& keys) const {
    // Each sibling's Move is read after the ops before it: the node just placed sits at
    // `index`, so the i-th sibling of the run is at index + i both before and after.
    for (size_t i = 1; i < keys.size(); ++i)
        TRY(record_move(txn, keys[i].first, parent, index + i, keys[i].second, index + i));
    return {};
}

Result<TreeID, VornError> TreeHandler::create_at(const TreeParent& parent, size_t index) const {
    // This check has to come first: children_of turns the parent into its stored form, which is
    // fatal for Unexist. Deleted is refused as well, though a node may be moved there.
    if (!is_placeable(parent)) return tree_error(VornTreeError::InvalidParent{});
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        std::lock_guard lock((*detached)->mutex);
        DetachedTree& tree = (*detached)->value;
        const std::vector<TreeID>* list = tree.children_of(parent);
        TRY(check_index(list ? list->size() : 0, index));
        return tree.create(parent, index);
    }
    TRY(check_index(children_num(parent).value_or(0), index));
    return with_txn(attached().doc,
                    [&](Transaction& txn) { return create_with_txn(txn, parent, index); });
}

Result<TreeID, VornError> TreeHandler::create_under(const TreeParent& parent) const {
    if (!is_placeable(parent)) return tree_error(VornTreeError::InvalidParent{});
    return create_at(parent, children_num(parent).value_or(0));
}

Result<std::vector<TreeID>, VornError> TreeHandler::create_children(const TreeParent& parent,
                                                                    size_t index,
                                                                    size_t count) const {
    return create_run(parent, index, count, nullptr);
}

Result<std::vector<std::pair<TreeID, MapHandler>>, VornError>
TreeHandler::create_children_with_meta(const TreeParent& parent, size_t index, size_t count) const {
    std::vector<ContainerIdx> metas;
    const std::vector<TreeID> ids = TRY(create_run(parent, index, count, &metas));
    std::vector<std::pair<TreeID, MapHandler>> created;
    created.reserve(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        // Only a run recorded at once can fill metas. A detached tree, or a run recorded node by
        // node, leaves its size different from that of ids, and each map is then looked up by its
        // node.
        if (metas.size() != ids.size()) {
            created.emplace_back(ids[i], TRY(meta_map(ids[i])));
            continue;
        }
        // The run's maps were registered as it went in: no lookup of node or id again.
        const ContainerID meta = ContainerID::normal(ids[i].peer, ids[i].counter, ContainerType::Map);
        created.emplace_back(ids[i], MapHandler(AttachedHandler{meta, attached().doc, metas[i]}));
    }
    return created;
}

Result<std::vector<TreeID>, VornError> TreeHandler::create_run(const TreeParent& parent,
                                                               size_t index, size_t count,
                                                               std::vector<ContainerIdx>* metas) const {
    if (!is_placeable(parent)) return tree_error(VornTreeError::InvalidParent{});
    std::vector<TreeID> created;
    created.reserve(count);
    if (!is_attached()) {
        // create_at takes the detached state's mutex for each node, so it must not be held here.
        // Each node goes right after the last: index 2 and count 3 give 2, 3, 4.
        for (size_t i = 0; i < count; ++i)
            created.push_back(TRY(create_at(parent, index + i)));
        return created;
    }
    TRY(check_index(children_num(parent).value_or(0), index));
    return with_txn(attached().doc, [&](Transaction& txn) -> Result<std::vector<TreeID>, VornError> {
        std::optional<std::vector<FractionalIndex>> keys =
            generate_run_positions(parent, index, count);
        // A new family, as a document written into a new tree makes, goes in at once.
        if (keys && count > 1) {
            // Read before the creates are recorded, as they use up the counters. Each node takes
            // one: with first 7 and count 3 the ids carry 7, 8 and 9, in sibling order.
            const Counter first = txn.next_counter();
            const bool placed = TRY(txn.apply_local_tree_creates(
                *attached().doc, attached().idx, parent, tree_parent_id(parent), index, *keys,
                metas));
            if (placed) {
                for (size_t i = 0; i < count; ++i)
                    created.push_back(TreeID{txn.peer(), first + static_cast<Counter>(i)});
                return created;
            }
        }
        for (size_t i = 0; i < count; ++i) {
            if (keys) {
                // The counter is read anew for each node because the create before it used one.
                // The first index was checked above and each create makes the list one longer, so
                // index + i stays in range.
                const TreeID id{txn.peer(), txn.next_counter()};
                created.push_back(
                    TRY(record_create(txn, id, parent, index + i, std::move((*keys)[i]))));
            } else {
                // Between two equal keys each new node re-keys the run it lands in.
                created.push_back(TRY(create_with_txn(txn, parent, index + i)));
            }
        }
        return created;
    });
}

Result<TreeID, VornError> TreeHandler::create_with_txn(Transaction& txn, const TreeParent& parent,
                                                       size_t index) const {
    TRY(inner_state());
    // Checked here too: an op under Unexist, or keyed past the end, must never be recorded.
    if (!is_placeable(parent)) return tree_error(VornTreeError::InvalidParent{});
    TRY(check_index(children_num(parent).value_or(0), index));
    const TreeID id{txn.peer(), txn.next_counter()};
    // The result is either one key for this node or a list of keys, the first for this node and
    // the rest for the siblings after it. The node is recorded first because record_rekeyed counts
    // on it being at index already.
    ChildPositions position = generate_position(id, parent, index);
    if (auto* key = std::get_if<FractionalIndex>(&position))
        return record_create(txn, id, parent, index, std::move(*key));
    const RekeyList& keys = std::get<RekeyList>(position);
    TRY(record_create(txn, id, parent, index, keys[0].second));
    TRY(record_rekeyed(txn, parent, index, keys));
    return id;
}

Result<void, VornError> TreeHandler::move_to(TreeID target, const TreeParent& parent,
                                             size_t index) const {
    // Deleted is accepted as a destination here, unlike in the create methods. Unexist is refused
    // before the detached branch, where DetachedTree::move would run into the fatal case of
    // tree_parent_id.
    if (parent.kind() == TreeParent::Kind::Unexist)
        return tree_error(VornTreeError::InvalidParent{});
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        std::lock_guard lock((*detached)->mutex);
        return (*detached)->value.move(target, parent, index);
    }
    return with_txn(attached().doc,
                    [&](Transaction& txn) { return move_with_txn(txn, target, parent, index); });
}

Result<void, VornError> TreeHandler::move_with_txn(Transaction& txn, TreeID target,
                                                   const TreeParent& parent, size_t index) const {
    TRY(inner_state());
    if (parent.kind() == TreeParent::Kind::Unexist)
        return tree_error(VornTreeError::InvalidParent{});
    size_t len = children_num(parent).value_or(0);
    std::optional<size_t> current;
    // The limit depends on where the node is now. With three children, one of them can go to 2 at
    // most, while a node from another parent can go to 3. A move to the place it already has
    // records no op.
    if (is_child_of(target, parent) && (current = index_among_siblings(target))) {
        if (index == *current) return {};
        // The node's own place does not count.
        TRY(check_index(len - 1, index));
    } else {
        TRY(check_index(len, index));
        current = index_among_siblings(target);
        if (!current) return tree_error(VornTreeError::TreeNodeDeletedOrNotExist{target});
    }
    ChildPositions position = generate_position(target, parent, index);
    if (auto* key = std::get_if<FractionalIndex>(&position))
        return record_move(txn, target, parent, index, std::move(*key), *current);
    const RekeyList& keys = std::get<RekeyList>(position);
    TRY(record_move(txn, target, parent, index, keys[0].second, *current));
    return record_rekeyed(txn, parent, index, keys);
}

Result<void, VornError> TreeHandler::move_to_end(TreeID target, const TreeParent& parent) const {
    size_t index = children_num(parent).value_or(0);
    // move_to counts the list without the target, so for a node that is already a child the last
    // index is one less: in [a, b, c], a goes to 2, not 3.
    if (index > 0 && is_child_of(target, parent)) --index;
    return move_to(target, parent, index);
}

Result<void, VornError> TreeHandler::move_before(TreeID target, TreeID sibling) const {
    const std::optional<TreeParent> parent = parent_of(sibling);
    if (!parent) return tree_error(VornTreeError::TreeNodeNotExist{sibling});
    const std::optional<size_t> at = index_among_siblings(sibling);
    if (!at) return tree_error(VornTreeError::TreeNodeDeletedOrNotExist{sibling});
    size_t index = *at;
    // Taking out a target that stands before the sibling shifts the sibling one to the left. In
    // [a, b, c, d], a before d gives 3 - 1 = 2 and so b, c, a, d; d before b keeps 1 and gives a,
    // d, b, c.
    if (*at > 0 && is_child_of(target, *parent)) {
        if (const std::optional<size_t> own = index_among_siblings(target); own && *own < *at)
            index = *at - 1;
    }
    return move_to(target, *parent, index);
}

Result<void, VornError> TreeHandler::move_after(TreeID target, TreeID sibling) const {
    const std::optional<TreeParent> parent = parent_of(sibling);
    if (!parent) return tree_error(VornTreeError::TreeNodeNotExist{sibling});
    const std::optional<size_t> at = index_among_siblings(sibling);
    if (!at) return tree_error(VornTreeError::TreeNodeDeletedOrNotExist{sibling});
    size_t index = *at + 1;
    // The same shift applies here. In [a, b, c, d], a after c gives 2 and so b, c, a, d, while d
    // after a gives 1 and so a, d, b, c. The test is <= so that a node moved after itself gets its
    // own index and stays.
    if (is_child_of(target, *parent)) {
        if (const std::optional<size_t> own = index_among_siblings(target); own && *own <= *at)
            index = *at;
    }
    return move_to(target, *parent, index);
}

Result<void, VornError> TreeHandler::delete_node(TreeID target) const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        std::lock_guard lock((*detached)->mutex);
        return (*detached)->value.remove(target);
    }
    const AttachedHandler& tree = attached();
    return with_txn(tree.doc, [&](Transaction& txn) -> Result<void, VornError> {
        // Both are read before the op, because the hint reports the place the node is about to
        // lose. One op is recorded, for the target alone, whereas the detached branch drops the
        // whole subtree from its maps.
        const std::optional<size_t> old_index = index_among_siblings(target);
        const std::optional<TreeParent> old_parent = parent_of(target);
        if (!old_index || !old_parent)
            return tree_error(VornTreeError::TreeNodeDeletedOrNotExist{target});
        auto op = std::make_shared<const TreeOp>(TreeOp{TreeOp::Kind::Delete, target, {}, {}});
        EventHint hint =
            EventHint::Tree{TreeDiffItem{target, TreeDiffAction::Delete{*old_parent, *old_index}}};
        return txn.apply_local_op(*tree.doc, tree.idx, std::move(op), std::move(hint));
    });
}

// The copied nodes get new ids from the transaction, so both branches carry the new parent id
// along with each source node. A failure returns at once, and the detached state is pointed at
// target only after the last node is copied.
Result<TreeHandler, VornError> TreeHandler::attach(Transaction& txn,
                                                   const AttachedHandler& target) const {
    const TreeHandler copy(target);
    // The meta map of a node is the map container named after it.
    const auto copy_meta = [&](const MapHandler& meta, TreeID node) -> Result<void, VornError> {
        const ContainerID id = ContainerID::normal(node.peer, node.counter, ContainerType::Map);
        // The map container is registered first because the handler that the meta map is attached
        // to carries its index in the arena.
        const AttachedHandler map{id, target.doc, target.doc->arena->register_container(id)};
        TRY(meta.attach(txn, map));
        return {};
    };
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        std::lock_guard lock((*detached)->mutex);
        const DetachedTree& tree = (*detached)->value;
        struct Item {
            TreeID source;
            TreeParent parent;
            size_t index;
        };
        // Breadth first, so a parent is created, and its new id known, before its children are
        // queued. Siblings are queued in order and land at 0, 1, 2, which keeps each index within
        // the list built so far.
        std::deque<Item> queue;
        const auto enqueue_children = [&](const TreeParent& of, const TreeParent& copied) {
            const std::vector<TreeID>* list = tree.children_of(of);
            if (!list) return;
            for (size_t i = 0; i < list->size(); ++i)
                queue.push_back(Item{(*list)[i], copied, i});
        };
        enqueue_children(TreeParent::root(), TreeParent::root());
        while (!queue.empty()) {
            const Item item = queue.front();
            queue.pop_front();
            const auto meta = tree.meta.find(item.source);
            if (meta == tree.meta.end()) fatal("a detached tree's child has no meta map");
            const TreeID node = TRY(copy.create_with_txn(txn, item.parent, item.index));
            TRY(copy_meta(meta->second, node));
            enqueue_children(TreeParent::node(item.source), TreeParent::node(node));
        }
        (*detached)->attached = target;
        return copy;
    }
    // Depth first: a node, its subtree, then its next sibling.
    const std::vector<TreeNodeWithChildren> roots = hierarchy_under(TreeParent::root());
    struct Frame {
        const TreeNodeWithChildren* node;
        TreeParent parent;
    };
    // Frames point into roots, which must stay unchanged until the stack is empty. Siblings are
    // pushed last to first so that they pop first to last; creating the one at 2 first would fail
    // the index check on an empty list.
    std::vector<Frame> stack;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        stack.push_back(Frame{&*it, TreeParent::root()});
    while (!stack.empty()) {
        const Frame frame = stack.back();
        stack.pop_back();
        const TreeID node = TRY(copy.create_with_txn(txn, frame.parent, frame.node->index));
        const MapHandler meta = TRY(meta_map(frame.node->id));
        TRY(copy_meta(meta, node));
        const std::vector<TreeNodeWithChildren>& children = frame.node->children;
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(Frame{&*it, TreeParent::node(node)});
    }
    return copy;
}

std::vector<Handler> TreeHandler::detached_children() const {
    const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_);
    if (!detached) return {};
    std::lock_guard lock((*detached)->mutex);
    // The loop goes by the meta map, so the handlers come in that map's order, not in tree order,
    // and include those of nodes moved under Deleted.
    std::vector<Handler> children;
    for (const auto& [node, meta] : (*detached)->value.meta)
        children.emplace_back(meta);
    return children;
}

// The address identifies the shared state: copies of one detached handler return the same pointer,
// and an attached handler returns null.
const void* TreeHandler::detached_state() const {
    const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_);
    return detached ? static_cast<const void*>(detached->get()) : nullptr;
}

void debug_fmt(DebugOut& out, const TreeHandler& handler) {
    if (const auto* attached = std::get_if<AttachedHandler>(&handler.inner_)) {
        out.write("TreeHandler ").write(to_string(attached->id));
    } else {
        out.write("TreeHandler Detached");
    }
}

}  // namespace vorn
