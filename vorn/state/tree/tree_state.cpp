/*
 * Holds a tree as two structures that must agree: nodes_ gives a node's parent, key and last move,
 * and children_ gives a parent's children in sorted order. Placements go through move_node or
 * place_new_run and removals through remove_node, and each of these changes both sides. A local op
 * runs with checks and hands a refusal back to its caller. A diff goes through apply_diff, or
 * through apply_diff_and_convert, which also reads liveness and sibling indexes around each change
 * to build events. Walks towards the top are bounded by the node count, and a loop met there is
 * fatal.
 */
#include "vorn/state/tree/tree_state.h"

#include <algorithm>

#include "vorn/common/fatal.h"
#include "vorn/common/overloaded.h"
#include "vorn/oplog/common_ancestors.h"

namespace vorn {

namespace {

// apply_diff passes this answer to move_node for Create and Move items. apply_diff_and_convert
// uses it for Move only and places a Create unchecked.
bool checks_moves(VersionMoveMode mode) {
    return mode == VersionMoveMode::Import || mode == VersionMoveMode::ImportGreaterUpdates;
}

// Linear and ImportGreaterUpdates diffs are the recorded ops themselves, in an order where
// each op was valid when made; a placement that closes a loop can only come from a forged
// change, and applying it would leave a tree whose walks never end.
bool refuses_loops(VersionMoveMode mode) {
    return mode == VersionMoveMode::Linear || mode == VersionMoveMode::ImportGreaterUpdates;
}

}  // namespace

// The fixed seed makes each new state draw the same sequence, whatever its peer.
TreeState::TreeState(ContainerIdx idx, PeerID peer)
    : idx_(idx), rng_(ChaCha12Rng::seed_from_u64(0)), peer_(peer) {}

std::optional<TreeNodeEntry> TreeState::get_node(TreeID id) const {
    return nodes_.entry_of(id);
}

// Moving the last child away leaves an empty list in the map, so callers must treat nullptr and an
// empty list alike.
const SiblingList* TreeState::children(const TreeParent& parent) const {
    const auto found = children_.find(parent);
    return found == children_.end() ? nullptr : &found->second;
}

TreeNodeEntry TreeState::node_entry(TreeID id) const {
    std::optional<TreeNodeEntry> entry = get_node(id);
    if (!entry) fatal("a tree node that must exist is missing from the tree state");
    return std::move(*entry);
}

// For nodes that the state's own links guarantee. An unknown id means those links are broken, so
// it is fatal instead of being reported.
TreeParent TreeState::parent_of_known(TreeID id) const {
    const std::optional<TreeParent> parent = nodes_.parent_of(id);
    if (!parent) fatal("a tree node that must exist is missing from the tree state");
    return *parent;
}

IdFull TreeState::last_move_of_known(TreeID id) const {
    const std::optional<IdFull> last_move = nodes_.last_move_of(id);
    if (!last_move) fatal("a tree node that must exist is missing from the tree state");
    return *last_move;
}

// Starts at a parent, not at a node, so a caller can judge a place before or after a node hangs
// there. For a parent B that hangs under the deleted root, the first step moves from B to Deleted
// and the second returns true.
bool TreeState::parent_is_deleted(const TreeParent& parent) const {
    TreeParent current = parent;
    // A consistent state reaches the top within as many steps as it has nodes.
    for (size_t steps = 0; steps <= nodes_.size(); ++steps) {
        switch (current.kind()) {
            case TreeParent::Kind::Root:
                return false;
            case TreeParent::Kind::Deleted:
                return true;
            case TreeParent::Kind::Unexist:
                fatal("a tree state holds a node under Unexist");
            case TreeParent::Kind::Node:
                current = parent_of_known(*current.as_node());
                break;
        }
    }
    // With n nodes the loop runs at most n + 1 times: n steps to climb off each node and one to
    // read the top. Two nodes need at most three, so running out means a node was visited twice.
    fatal("a tree node's parents form a loop");
}

// The unknown case is answered first because parent_of_known, which the walk uses, would make it
// fatal.
std::optional<bool> TreeState::is_node_deleted(TreeID id) const {
    if (!has_node(id)) return std::nullopt;
    return parent_is_deleted(TreeParent::node(id));
}

std::optional<size_t> TreeState::index_of_child(TreeID target) const {
    std::optional<TreeNodeEntry> entry = get_node(target);
    // Only a direct child of the deleted root is left out. A child of a deleted node still has an
    // index in that node's list.
    if (!entry || entry->parent == TreeParent::deleted()) return std::nullopt;
    const SiblingList* list = children(entry->parent);
    if (!list) return std::nullopt;
    return list->index_of(target, std::move(*entry).sibling_position());
}

// The target must be in its list at the moment of the call, so a move reads the old index before
// move_node and the new one after it.
size_t TreeState::visible_index(TreeID target) const {
    const std::optional<size_t> index = index_of_child(target);
    if (!index) fatal("a visible tree node has no index among its siblings");
    return *index;
}

// Climbs from `parent` and compares at each step. With A above B above C, asking whether A is an
// ancestor of C visits C, B, then A and returns true. The root and the deleted root are not nodes,
// so as a starting parent they give false at once.
bool TreeState::is_ancestor_of(TreeID maybe_ancestor, const TreeParent& parent) const {
    if (!has_node(maybe_ancestor)) return false;
    std::optional<TreeID> current = parent.as_node();
    for (size_t steps = 0; current; ++steps) {
        if (*current == maybe_ancestor) return true;
        // A parent the state does not know (an unchecked diff may name one) ends the chain.
        const std::optional<TreeParent> above = nodes_.parent_of(*current);
        if (!above) return false;
        const std::optional<TreeID> next = above->as_node();
        // A node that is its own parent is caught on the spot; a longer loop is caught once the
        // steps exceed the node count.
        if (next == current || steps > nodes_.size()) fatal("is_ancestor_of loop");
        current = next;
    }
    return false;
}

Result<void, VornTreeError> TreeState::move_node(TreeID target, const TreeParent& parent,
                                                 IdFull last_move_id,
                                                 std::optional<FractionalIndex> position,
                                                 bool check) {
    if (parent == TreeParent::unexist()) fatal("a tree node cannot be placed under Unexist");
    // Looked up once: a node being created, the usual case, is found nowhere.
    TreeNodeEntry* const old = nodes_.find(target);
    const bool known = old != nullptr;
    if (check) {
        // Both tests come before the first change, so a refusal leaves the two structures as they
        // were. A target that is still unknown skips the loop test; if it names itself as parent,
        // this first test refuses it as an unknown parent.
        if (const auto p = parent.as_node(); p && !has_node(*p)) {
            return std::unexpected(VornTreeError::TreeNodeParentNotFound{*p});
        }
        if (known && is_ancestor_of(target, parent)) {
            return std::unexpected(VornTreeError::CyclicMoveError{});
        }
    }
    if (known) {
        // The old pair is found through the old parent and old sibling key, so it must go before
        // the entry is overwritten. This also holds when the parent stays the same: otherwise the
        // node would be listed twice.
        if (const auto list = children_.find(old->parent); list != children_.end()) {
            list->second.remove(target, old->sibling_position());
        }
    }
    // Siblings with equal keys are ordered by the lamport and peer of their last move. This must
    // match what sibling_position() later gives for the entry, or the pair could not be found
    // again. `position` is copied here because the entry below takes it by move.
    children_[parent].insert(
        NodePosition{position.value_or(FractionalIndex()), last_move_id.idlp()}, target);
    TreeNodeEntry entry{parent, std::move(position), last_move_id};
    if (known) {
        *old = std::move(entry);
    } else {
        nodes_.try_emplace(target, std::move(entry));
    }
    return {};
}

bool TreeState::takes_new_run(const TreeParent& parent, std::span<const NewTreeChild> run) const {
    // A parent that is a node must be known; of the other kinds only the root passes, so the
    // deleted root and Unexist are refused.
    if (const auto p = parent.as_node(); p ? !has_node(*p) : parent != TreeParent::root()) {
        return false;
    }
    if (const SiblingList* list = children(parent); list && !list->empty()) return false;
    for (size_t i = 0; i < run.size(); ++i) {
        if (has_node(run[i].target)) return false;
        // The order is strict over key, then lamport and peer. Two children with the same key pass
        // when their lamports are 4 then 5, but not 5 then 4.
        if (i > 0 && !(NodePosition{run[i - 1].position, run[i - 1].id.idlp()} <
                       NodePosition{run[i].position, run[i].id.idlp()})) {
            return false;
        }
    }
    return true;
}

void TreeState::place_new_run(const TreeParent& parent, std::span<const NewTreeChild> run) {
    if (!takes_new_run(parent, run)) fatal("a run of new tree nodes does not fit its parent");
    // Returning here keeps an empty run from adding an empty list for the parent.
    if (run.empty()) return;
    std::vector<TreeChildElem> elems;
    elems.reserve(run.size());
    for (const NewTreeChild& child : run)
        elems.push_back(TreeChildElem{NodePosition{child.position, child.id.idlp()}, child.target});
    // Each node made by its own create: the node table can then keep the run as the family
    // does, with no record of its own for any of them.
    const bool made_by_own_creates = std::ranges::all_of(
        run, [](const NewTreeChild& child) { return child.id.id() == child.target.id(); });
    // Runs that are too short, that hold a node last moved by another op, or for which
    // CreateRun::of gives nothing take the node-by-node path below.
    std::optional<CreateRun> made = made_by_own_creates && run.size() >= NodeTable::kShortestRun
                                        ? CreateRun::of(elems)
                                        : std::nullopt;
    if (made) {
        // The node table must read the run first, since the next line moves it into the sibling
        // list.
        nodes_.add_run(parent, *made);
        children_.insert_or_assign(parent, SiblingList::from_run(std::move(*made)));
        return;
    }
    nodes_.reserve(nodes_.size() + run.size());
    for (const NewTreeChild& child : run)
        nodes_.try_emplace(child.target, TreeNodeEntry{parent, child.position, child.id});
    // from_sorted relies on the ascending order that takes_new_run confirmed. Assigning, not just
    // inserting, replaces an empty list that earlier moves may have left.
    children_.insert_or_assign(parent, SiblingList::from_sorted(std::move(elems)));
}

void TreeState::remove_node(TreeID target) {
    const TreeNodeEntry* found = nodes_.find(target);
    if (!found) return;
    // Also under the deleted root: a pair left there would name a node the state no longer
    // has, which the state bytes cannot express and a later placement would collide with.
    const auto list = children_.find(found->parent);
    if (list == children_.end()) fatal("a tree node's sibling list is missing");
    // The pair goes first: `found` points into nodes_ and supplies the key for this removal, and
    // the erase below ends its life.
    list->second.remove(target, found->sibling_position());
    nodes_.erase(target);
}

Result<std::vector<ContainerID>, VornError> TreeState::apply_local_op(const TreeOp& op, IdFull id) {
    if (op.kind == TreeOp::Kind::Delete) {
        // The deleted root is not a node, so neither check in move_node can refuse this. A target
        // the state does not know gets an entry under the deleted root.
        TRY(move_node(op.target, TreeParent::deleted(), id, std::nullopt, true));
        return std::vector{ContainerID::normal(op.target.id(), ContainerType::Map)};
    }
    TRY(move_node(op.target, TreeParent::from_op_parent(op.parent), id, op.position, true));
    return std::vector<ContainerID>{};
}

// Judged against the tree as it stands, so it must be asked just before its item is applied, after
// the items before it have taken effect.
bool TreeState::closes_loop(const TreeDeltaItem& item, VersionMoveMode mode) const {
    if (!refuses_loops(mode)) return false;
    const TreeParent* parent = std::visit(
        Overloaded{
            [](const TreeDeltaAction::UnCreate&) -> const TreeParent* { return nullptr; },
            [](const auto& placement) -> const TreeParent* { return &placement.parent; },
        },
        item.action.variant());
    return parent != nullptr && is_ancestor_of(item.target, *parent);
}

void TreeState::apply_diff(std::span<const TreeDeltaItem> items, VersionMoveMode mode) {
    using A = TreeDeltaAction;
    const bool check = checks_moves(mode);
    // Unchecked, an item places its node whatever came before, so only the node's last item
    // counts: a checkout across many versions moves each node once, not once per op between.
    HashMap<TreeID, size_t> last_item;
    // Skipping to the last item is right only when no item can be refused; otherwise an earlier
    // placement might be the one that has to stay.
    const bool only_last = !check && !refuses_loops(mode);
    if (only_last) {
        for (size_t i = 0; i < items.size(); ++i)
            last_item.insert_or_assign(items[i].target, i);
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const TreeDeltaItem& item = items[i];
        // For items A, B, A the map holds A at 2 and B at 1, so item 0 is passed over and A is
        // placed once, by item 2.
        if (only_last && last_item.at(item.target) != i) continue;
        if (closes_loop(item, mode)) continue;
        const IdFull id = item.last_effective_move_op_id;
        std::visit(Overloaded{
                       [&](const A::Create& a) {
                           (void)move_node(item.target, a.parent, id, a.position, check);
                       },
                       [&](const A::Move& a) {
                           (void)move_node(item.target, a.parent, id, a.position, check);
                       },
                       [&](const A::Delete& a) {
                           (void)move_node(item.target, a.parent, id, a.position, false);
                       },
                       [&](const A::MoveInDelete& a) {
                           (void)move_node(item.target, a.parent, id, a.position, false);
                       },
                       [&](const A::UnCreate&) { remove_node(item.target); },
                   },
                   item.action.variant());
    }
}

// Applies the items strictly in turn and folds none into a later one, because each reported index
// refers to the tree left by the items before it.
TreeDiff TreeState::apply_diff_and_convert(std::span<const TreeDeltaItem> items,
                                           VersionMoveMode mode) {
    using A = TreeDeltaAction;
    using D = TreeDiffAction;
    const bool check = checks_moves(mode);
    TreeDiff out;
    const auto report = [&](TreeID target, TreeDiffAction action) {
        out.diff.push_back(TreeDiffItem{target, std::move(action)});
    };
    // A move, reported by where the node was and where it is now. A node that stays in the
    // deleted area is not reported.
    const auto move = [&](TreeID target, const TreeParent& parent, IdFull id,
                          const FractionalIndex& position) {
        // Old parent, liveness and index are read now because move_node overwrites them. The
        // target must already be known, or this is fatal.
        const TreeParent old_parent = parent_of_known(target);
        const bool was_live = !parent_is_deleted(old_parent);
        const size_t old_index = was_live ? visible_index(target) : 0;
        if (!move_node(target, parent, id, position, check)) return;
        const bool now_live = !parent_is_deleted(parent);
        if (now_live && was_live) {
            // The new index is counted with the node gone from its old place. Moving A behind C in
            // A, B, C reports old index 0 and new index 2.
            report(target, D::Move{parent, visible_index(target), position, old_parent, old_index});
        } else if (now_live) {
            report(target, D::Create{parent, visible_index(target), position});
        } else if (was_live) {
            report(target, D::Delete{old_parent, old_index});
        }
    };
    // A node about to leave the live tree is reported with its place before it leaves.
    const auto report_leaving = [&](TreeID target) {
        // An unknown node is fatal here, although remove_node alone would pass over it.
        const TreeNodeEntry entry = node_entry(target);
        if (!parent_is_deleted(entry.parent)) {
            report(target, D::Delete{entry.parent, visible_index(target)});
        }
    };

    for (const TreeDeltaItem& item : items) {
        if (closes_loop(item, mode)) continue;
        const IdFull id = item.last_effective_move_op_id;
        std::visit(Overloaded{
                       [&](const A::Create& a) {
                           // A descendant of a node brought back is live already when its own
                           // Create comes; it is still new to whoever follows the events.
                           (void)move_node(item.target, a.parent, id, a.position, false);
                           // Asked about the new parent after the placement; a node created inside
                           // the deleted area gets no event.
                           if (!parent_is_deleted(a.parent)) {
                               report(item.target,
                                      D::Create{a.parent, visible_index(item.target), a.position});
                           }
                       },
                       [&](const A::Move& a) { move(item.target, a.parent, id, a.position); },
                       [&](const A::Delete& a) {
                           report_leaving(item.target);
                           (void)move_node(item.target, a.parent, id, a.position, false);
                       },
                       [&](const A::MoveInDelete& a) {
                           (void)move_node(item.target, a.parent, id, a.position, false);
                       },
                       [&](const A::UnCreate&) {
                           report_leaving(item.target);
                           remove_node(item.target);
                       },
                   },
                   item.action.variant());
    }
    return out;
}

bool operator==(const TreeState& a, const TreeState& b) {
    if (a.nodes_ != b.nodes_) return false;
    // An empty list and no list are the same family.
    const auto lists_in = [](const TreeState& x, const TreeState& y) {
        for (const auto& [parent, list] : x.children_) {
            if (list.empty()) continue;
            const SiblingList* other = y.children(parent);
            if (!other || !std::equal(list.begin(), list.end(), other->begin(), other->end())) {
                return false;
            }
        }
        return true;
    };
    // One direction sees only the lists of its first argument, so a non-empty list that only b has
    // is found by the second call.
    return lists_in(a, b) && lists_in(b, a);
}

}  // namespace vorn
