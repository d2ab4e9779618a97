// Tree reads, and the position keys that place a node among its siblings.
#include <algorithm>
#include <iterator>

#include "vorn/common/fatal.h"
#include "vorn/common/op.h"
#include "vorn/common/tree_op.h"
#include "vorn/doc/document_record.h"
#include "vorn/fractional_index/chacha12_rng.h"
#include "vorn/handler/handler.h"
#include "vorn/handler/tree_detached.h"
#include "vorn/handler/tree_handler.h"
#include "vorn/oplog/oplog.h"
#include "vorn/state/tree/tree_state.h"

namespace vorn {

namespace {

// Turns a wrong container kind into a fatal stop instead of a null dereference further on. The
// reference points into the document's state, so it may be used only while the caller holds the
// state lock.
TreeState& tree_state_of(ContainerState& state) {
    TreeState* tree = state.get<TreeState>();
    if (!tree) fatal("a tree handler's container should hold a tree state");
    return *tree;
}

// Runs `read` on the attached tree's state under the state lock; a tree stored nowhere reads
// as an empty one.
template <class F>
auto read_tree(const AttachedHandler& handler, F&& read) {
    // Held until the function returns, so `read` runs entirely under the lock. Its result outlives
    // the lock, so callers must return values and never pointers or references into the tree.
    auto state = handler.doc->state->lock();
    Result<ContainerState*, VornError> found = state->store().decoded_state_if_exists(handler.idx);
    if (!found) fatal("a stored tree state should decode");
    // A missing state is not an error, and a read does not create one. `empty` is a local of this
    // call, one more reason why nothing returned may point into the tree.
    if (!*found) {
        const TreeState empty(handler.idx, 0);
        return read(empty);
    }
    // The const view keeps readers from changing the state. It also makes both returns pass the
    // same argument type, so `auto` can deduce a single result type.
    return read(std::as_const(tree_state_of(**found)));
}

// The writing counterpart of read_tree: it asks the store for mutable access instead of a plain
// decoded look. The key generators below go through it, since they draw jitter bytes from the
// tree's state. The same rule holds for results: they leave the lock, so they must own their data.
template <class F>
auto edit_tree(const AttachedHandler& handler, F&& edit) {
    auto state = handler.doc->state->lock();
    Result<ContainerState*, VornError> found = state->store().with_state_mut(handler.idx);
    if (!found) fatal("a stored tree state should decode");
    return edit(tree_state_of(**found));
}

}  // namespace

// A detached tree stores one map handler for each node and hands back a copy. An attached tree
// stores none: the handler is built from the node's id, so only the node's existence has to be
// checked first.
Result<MapHandler, VornError> TreeHandler::meta_map(TreeID target) const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        std::lock_guard lock((*detached)->mutex);
        const auto found = (*detached)->value.meta.find(target);
        if (found == (*detached)->value.meta.end())
            return tree_error(VornTreeError::TreeNodeNotExist{target});
        return found->second;
    }
    // Takes and releases the state lock by itself, so this method must not hold that lock here. A
    // deleted node of an attached tree is still held and passes the check.
    if (is_node_missing(target)) return tree_error(VornTreeError::TreeNodeNotExist{target});
    const AttachedHandler& tree = attached();
    // The map shares the node's peer and counter and differs in the container type: node {peer 7,
    // counter 3} has the normal Map container with peer 7 and counter 3. Changing this rule would
    // cut nodes off from their stored entries.
    const ContainerID id = ContainerID::normal(target.peer, target.counter, ContainerType::Map);
    return MapHandler(AttachedHandler{id, tree.doc, tree.doc->arena->register_container(id)});
}

std::optional<TreeParent> TreeHandler::parent_of(TreeID target) const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        std::lock_guard lock((*detached)->mutex);
        return (*detached)->value.parent_of(target);
    }
    // Gives the recorded parent as it stands. A node directly under Deleted answers Deleted, while
    // a node further down a deleted subtree still answers its own parent; is_node_deleted looks at
    // the ancestors.
    return read_tree(attached(), [&](const TreeState& tree) -> std::optional<TreeParent> {
        const std::optional<TreeNodeEntry> entry = tree.get_node(target);
        if (!entry) return std::nullopt;
        return entry->parent;
    });
}

// Returns a copy taken under the lock, so the list may be out of date once the caller uses it. An
// empty list and none differ: the first means that a children list exists but holds nothing.
std::optional<std::vector<TreeID>> TreeHandler::children(const TreeParent& parent) const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        std::lock_guard lock((*detached)->mutex);
        const std::vector<TreeID>* list = (*detached)->value.children_of(parent);
        if (!list) return std::nullopt;
        return *list;
    }
    return read_tree(attached(), [&](const TreeState& tree) -> std::optional<std::vector<TreeID>> {
        const SiblingList* list = tree.children(parent);
        if (!list) return std::nullopt;
        std::vector<TreeID> out;
        out.reserve(list->size());
        for (const TreeChildElem& child : *list)
            out.push_back(child.id);
        return out;
    });
}

std::optional<TreeID> TreeHandler::child_at(const TreeParent& parent, size_t index) const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        std::lock_guard lock((*detached)->mutex);
        const std::vector<TreeID>* list = (*detached)->value.children_of(parent);
        // Tests for a missing list before the bound, so an index equal to the size gives none and
        // not a read past the end.
        if (!list || index >= list->size()) return std::nullopt;
        return (*list)[index];
    }
    return read_tree(attached(), [&](const TreeState& tree) -> std::optional<TreeID> {
        const SiblingList* list = tree.children(parent);
        const std::optional<TreeChildElem> child = list ? list->get(index) : std::nullopt;
        if (!child) return std::nullopt;
        return child->id;
    });
}

namespace {

// The nodes of the tree `tree` that ops `counters` of `peer` created, read off the committed
// changes holding them, whose ops are few where their counters are many (a text's insert takes
// one op); none when the op log lacks one of them.
std::optional<std::vector<TreeID>> nodes_created_by(DocumentRecord& doc, ContainerIdx tree,
                                                    PeerID peer, CounterSpan counters) {
    // Held for the whole walk, because the changes looked at belong to the log, and released on
    // return, before the caller takes the state lock.
    auto oplog = doc.op_log->lock();
    std::vector<TreeID> made;
    // Each round handles one whole change and jumps to its end. For counters 10 to 30 with changes
    // covering 5 to 15 and 15 to 40, `at` goes 10, 15, 40 and the loop ends after two look-ups.
    for (Counter at = counters.start; at < counters.end;) {
        const std::optional<BlockChangeRef> found = oplog->change_store().get_change(ID{peer, at});
        // None differs from an empty list: it tells the caller that the log cannot answer, and the
        // caller then tries each counter of the span.
        if (!found) return std::nullopt;
        const Change& change = found->change();
        // Without this test a change ending at or before `at` would leave `at` where it is, and
        // the loop would never end.
        if (change.ctr_end() <= at) return std::nullopt;
        for (const Op& op : change.ops) {
            const auto* tree_op = op.content.get<TreeOpRef>();
            // The first change may begin before the span and the last may run past it, so each
            // op's counter is tested as well. The order of the tests matters: `tree_op` and then
            // the reference it points to must be known to be set before the op's kind is read.
            if (op.container != tree || op.counter < at || op.counter >= counters.end || !tree_op ||
                !*tree_op || (**tree_op).kind != TreeOp::Kind::Create)
                continue;
            // A node takes the id of the op that first made it; one that does not is sought by
            // every counter.
            if ((**tree_op).target != TreeID{peer, op.counter}) return std::nullopt;
            made.push_back((**tree_op).target);
        }
        at = change.ctr_end();
    }
    return made;
}

}  // namespace

// Picks the cheaper of two ways to the same answer: filter all siblings by id, or look up each
// candidate node and sort those found by index. Both must yield sibling order, not creation order.
std::vector<TreeID> TreeHandler::children_created_by(const TreeParent& parent, PeerID peer,
                                                     CounterSpan counters) const {
    // The span is half open: with start 4 and end 6, counters 4 and 5 match and 6 does not.
    const auto created = [&](TreeID node) {
        return node.peer == peer && node.counter >= counters.start && node.counter < counters.end;
    };
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        std::lock_guard lock((*detached)->mutex);
        std::vector<TreeID> out;
        if (const std::vector<TreeID>* list = (*detached)->value.children_of(parent))
            std::ranges::copy_if(*list, std::back_inserter(out), created);
        return out;
    }
    const AttachedHandler& handler = attached();
    // Read before the state's lock is taken, as every reader takes the op log's first.
    const std::optional<std::vector<TreeID>> logged =
        counters.start < counters.end
            ? nodes_created_by(*handler.doc, handler.idx, peer, counters)
            : std::optional(std::vector<TreeID>{});
    // The op log's lock is already free here, so the state may have moved on since the log was
    // read. Candidates are therefore checked against the tree again below.
    return read_tree(handler, [&](const TreeState& tree) {
        std::vector<TreeID> out;
        const SiblingList* list = tree.children(parent);
        if (!list) return out;
        // A look-up by id costs several steps of the walk through the siblings.
        constexpr int64_t lookup_cost = 8;
        // An empty or reversed span comes with an empty `logged`, so this is 0 and never negative.
        // The 64-bit arithmetic keeps the subtraction and the product below from overflowing.
        const int64_t span = logged ? static_cast<int64_t>(logged->size())
                                    : int64_t{counters.end} - int64_t{counters.start};
        // With 100 siblings, 3 candidates weigh 24 and are looked up one by one, while 20
        // candidates weigh 160 and the siblings are walked instead.
        if (span * lookup_cost > static_cast<int64_t>(list->size())) {
            for (const TreeChildElem& child : *list)
                if (created(child.id)) out.push_back(child.id);
            return out;
        }
        std::vector<TreeID> candidates;
        if (logged) {
            candidates = *logged;
        } else {
            // Used when the log had no full answer. Counters that made no node of this tree fall
            // out at the look-up.
            for (Counter counter = counters.start; counter < counters.end; ++counter)
                candidates.push_back(TreeID{peer, counter});
        }
        // Candidates come in counter order, so each is paired with its index and the pairs are
        // sorted. Nodes with counters 4 and 5 at indexes 7 and 2 come out as 5, then 4.
        std::vector<std::pair<size_t, TreeID>> found;
        for (const TreeID node : candidates) {
            const std::optional<TreeNodeEntry> entry = tree.get_node(node);
            // Drops nodes the tree does not hold and nodes that have since been moved elsewhere or
            // deleted.
            if (!entry || entry->parent != parent) continue;
            // The search uses the node's position among its siblings, which spares a walk through
            // the list.
            if (const std::optional<size_t> at = list->index_of(node, entry->sibling_position()))
                found.emplace_back(*at, node);
        }
        std::ranges::sort(found);
        for (const auto& [at, node] : found)
            out.push_back(node);
        return out;
    });
}

// A parent whose list exists but is empty gives 0, not none.
std::optional<size_t> TreeHandler::children_num(const TreeParent& parent) const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        std::lock_guard lock((*detached)->mutex);
        const std::vector<TreeID>* list = (*detached)->value.children_of(parent);
        if (!list) return std::nullopt;
        return list->size();
    }
    return read_tree(attached(), [&](const TreeState& tree) -> std::optional<size_t> {
        const SiblingList* list = tree.children(parent);
        if (!list) return std::nullopt;
        return list->size();
    });
}

std::optional<size_t> TreeHandler::index_among_siblings(TreeID target) const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        std::lock_guard lock((*detached)->mutex);
        return (*detached)->value.index_among_siblings(target);
    }
    return read_tree(attached(),
                     [&](const TreeState& tree) { return tree.index_of_child(target); });
}

bool TreeHandler::is_child_of(TreeID target, const TreeParent& parent) const {
    // An unknown node has no parent, and an empty optional equals no parent, so the answer is
    // false. In an attached tree, asking with Deleted as the parent tells whether the node hangs
    // directly under it.
    return parent_of(target) == parent;
}

Result<bool, VornError> TreeHandler::is_node_deleted(TreeID target) const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        std::lock_guard lock((*detached)->mutex);
        // Deleting from a detached tree removes the node outright, so a node still held is a live
        // one and a deleted one reads as unknown.
        if (!(*detached)->value.meta.contains(target))
            return tree_error(VornTreeError::TreeNodeNotExist{target});
        return false;
    }
    const std::optional<bool> deleted =
        read_tree(attached(), [&](const TreeState& tree) { return tree.is_node_deleted(target); });
    // Two questions are packed in the optional: whether the node is known, and whether it is
    // deleted. Testing it here asks only the first; the value inside is the answer.
    if (!deleted) return tree_error(VornTreeError::TreeNodeNotExist{target});
    return *deleted;
}

// Missing is not the same as deleted: an attached tree keeps its deleted nodes, so they are not
// missing, while a detached tree has dropped them.
bool TreeHandler::is_node_missing(TreeID target) const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        std::lock_guard lock((*detached)->mutex);
        return !(*detached)->value.meta.contains(target);
    }
    return read_tree(attached(),
                     [&](const TreeState& tree) { return !tree.has_node(target); });
}

std::vector<TreeID> TreeHandler::nodes() const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        std::lock_guard lock((*detached)->mutex);
        std::vector<TreeID> out;
        out.reserve((*detached)->value.meta.size());
        // The meta map has an entry for each node held, so its keys serve as the node list.
        // node_count takes its size from the same map and so agrees with this list.
        for (const auto& [id, meta] : (*detached)->value.meta)
            out.push_back(id);
        return out;
    }
    return read_tree(attached(), [](const TreeState& tree) { return tree.node_ids(); });
}

size_t TreeHandler::node_count() const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        std::lock_guard lock((*detached)->mutex);
        return (*detached)->value.meta.size();
    }
    return read_tree(attached(), [](const TreeState& tree) { return tree.node_count(); });
}

std::vector<TreeNodeWithChildren> TreeHandler::hierarchy_under(const TreeParent& parent) const {
    return read_tree(attached(), [&](const TreeState& tree) {
        // Built with a stack of open records, so a deep tree costs memory, not call depth:
        // each frame fills `out` with the children of one parent.
        struct Frame {
            std::vector<TreeNodeWithChildren>* out;
            const SiblingList* list;
            TreeParent parent;
            size_t next = 0;
        };
        std::vector<TreeNodeWithChildren> roots;
        std::vector<Frame> stack;
        if (const SiblingList* list = tree.children(parent))
            stack.push_back(Frame{&roots, list, parent});
        while (!stack.empty()) {
            Frame& top = stack.back();
            // All children of this parent are done. Popping resumes the frame below, whose `next`
            // already points at the following sibling.
            if (top.next == top.list->size()) {
                stack.pop_back();
                continue;
            }
            // Advanced before descending, so the walk does not enter the same child again when
            // this frame is resumed.
            const size_t index = top.next++;
            const TreeChildElem child = *top.list->get(index);
            // The record is added before its children are known, and they are filled in through
            // `below`. For A with child B, followed by sibling C, the order is A, B, C, with B
            // landing in A's `children` and C beside A.
            top.out->push_back(
                TreeNodeWithChildren{child.id, top.parent, child.pos.position, index, {}});
            // This pointer leads into an element of `out`, which a further push to `out` could
            // move. It stays valid because the parent's frame adds nothing until the child's
            // frame, which uses the pointer, has been popped. Handling frames in another order
            // would break this.
            std::vector<TreeNodeWithChildren>* below = &top.out->back().children;
            const TreeParent node = TreeParent::node(child.id);
            // `top` may dangle after the push.
            if (const SiblingList* list = tree.children(node))
                stack.push_back(Frame{below, list, node});
        }
        return roots;
    });
}

std::optional<FractionalIndex> TreeHandler::get_position(TreeID target) const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        std::lock_guard lock((*detached)->mutex);
        if (!(*detached)->value.parents.contains(target)) return std::nullopt;
        return FractionalIndex();
    }
    return read_tree(attached(), [&](const TreeState& tree) -> std::optional<FractionalIndex> {
        const std::optional<TreeNodeEntry> entry = tree.get_node(target);
        // A node directly under Deleted has no place among siblings, so it reports no key. One
        // deeper in a deleted subtree still reports its own.
        if (!entry || entry->parent == TreeParent::deleted()) return std::nullopt;
        // A node stored without a key reports the default one instead of none, so none is left to
        // mean unknown or deleted.
        return entry->position.value_or(FractionalIndex());
    });
}

std::optional<ID> TreeHandler::last_move_of(TreeID target) const {
    if (!is_attached()) return std::nullopt;
    return read_tree(attached(), [&](const TreeState& tree) -> std::optional<ID> {
        const std::optional<TreeNodeEntry> entry = tree.get_node(target);
        // Deletion is itself recorded as a move under Deleted, so for such a node the field names
        // the deleting op, which deletion_of reports instead.
        if (!entry || entry->parent == TreeParent::deleted()) return std::nullopt;
        return entry->last_move_id.id();
    });
}

std::optional<ID> TreeHandler::deletion_of(TreeID target) const {
    if (!is_attached()) return std::nullopt;
    return read_tree(attached(), [&](const TreeState& tree) -> std::optional<ID> {
        const std::optional<TreeNodeEntry> entry = tree.get_node(target);
        // The exact opposite of the test in last_move_of: for a node held by the tree, just one of
        // the two methods gives an op. A node deleted only through an ancestor gets its op from
        // last_move_of.
        if (!entry || entry->parent != TreeParent::deleted()) return std::nullopt;
        return entry->last_move_id.id();
    });
}

std::optional<size_t> TreeHandler::get_index_by_position(const TreeParent& parent,
                                                         const NodePosition& position) const {
    return read_tree(attached(), [&](const TreeState& tree) -> std::optional<size_t> {
        const SiblingList* list = tree.children(parent);
        if (!list) return std::nullopt;
        // Halving over the sorted children.
        size_t low = 0;
        size_t high = list->size();
        // Children before `low` sort before `position`, and those from `high` on do not. With five
        // children, three of them before it, `mid` goes 2, 4, 3 and the range shrinks to 3 to 5, 3
        // to 4, then 3 to 3, giving 3. An equal key is not counted. `mid` stays below the size, so
        // the child read is there.
        while (low < high) {
            const size_t mid = low + (high - low) / 2;
            if (list->get(mid)->pos < position) {
                low = mid + 1;
            } else {
                high = mid;
            }
        }
        return low;
    });
}

void TreeHandler::enable_fractional_index(uint8_t jitter) const {
    if (!is_attached()) return;
    // No stored entry holds the jitter: setting it leaves the tree's entry as it is.
    const AttachedHandler& handler = attached();
    // One lock covers both the look-up and the making of a state, so no other thread can add one
    // in between.
    auto state = handler.doc->state->lock();
    Result<ContainerState*, VornError> found = state->store().decoded_state_if_exists(handler.idx);
    if (!found) fatal("a stored tree state should decode");
    // An existing state is reached through the reading call, not with_state_mut, since only its
    // jitter setting changes.
    if (*found) {
        tree_state_of(**found).set_jitter(jitter);
        return;
    }
    // Reached only when the tree has no state yet; one is needed to keep the setting for later
    // keys.
    Result<ContainerState*, VornError> made = state->store().with_state_mut(handler.idx);
    if (!made) fatal("a stored tree state should decode");
    tree_state_of(**made).set_jitter(jitter);
}

ChildPositions TreeHandler::generate_position(TreeID target, const TreeParent& parent,
                                              size_t index) const {
    // `target` is passed on so that its own entry is skipped when the index is counted. The keys
    // are worked out under the lock but used after it is released, so they fit the siblings as
    // they were at this moment.
    return edit_tree(attached(), [&](TreeState& tree) {
        return tree.generate_child_positions(parent, index, target);
    });
}

std::optional<std::vector<FractionalIndex>> TreeHandler::generate_run_positions(
    const TreeParent& parent, size_t index, size_t count) const {
    // The whole run is made in a single call under one lock, so no other edit can change the
    // siblings between two of its keys.
    return edit_tree(attached(), [&](TreeState& tree) {
        return tree.generate_run_positions(parent, index, count);
    });
}

VornValue TreeHandler::get_deep_value() const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        std::lock_guard lock((*detached)->mutex);
        return (*detached)->value.deep_value();
    }
    const AttachedHandler& tree = attached();
    // The temporary lock lives until the end of this statement, so the value is fully built before
    // it is released. The document's state is asked, not the tree's alone, because the result
    // includes the meta maps, which are containers of their own.
    return tree.doc->state->lock()->get_deep_value_of(tree.idx);
}

}  // namespace vorn
