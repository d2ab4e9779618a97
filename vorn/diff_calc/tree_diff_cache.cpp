/*
 * Keeps one tree's ops as a record list per node, one global order and a parent-to-children index.
 * Adding a record, or taking the greatest one off, changes the lists first and then has the child
 * index follow the node's last effective place, so the index agrees with the records afterwards.
 * Reads derive a node's place from its records, and the ancestor and deleted walks chain such
 * lookups upwards. Neither kind of change touches the stored version; the caller sets it.
 */
#include "vorn/diff_calc/tree_diff_cache.h"

#include <algorithm>
#include <numeric>

#include <fmt/format.h>

#include "vorn/common/debug.h"
#include "vorn/common/fatal.h"

namespace vorn {

TreeParent op_parent(const TreeOp& op) {
    if (op.kind == TreeOp::Kind::Delete) return TreeParent::deleted();
    return TreeParent::from_op_parent(op.parent);
}

std::optional<FractionalIndex> op_position(const TreeOp& op) {
    if (op.kind == TreeOp::Kind::Delete) return std::nullopt;
    return op.position;
}

namespace {

// Whether the walk up from `parent`, each node's place given by `place_of`, ends in the deleted
// root. Without loops it ends within as many steps as there are nodes.
template <class PlaceOf>
bool walks_to_deleted(TreeParent current, size_t nodes, PlaceOf place_of) {
    // The bound leaves room for the known nodes, one parent without any record and the final root:
    // with two known nodes below an unknown one, the walk takes rounds 0 to 3, the last meeting
    // Unexist.
    for (size_t steps = 0; steps <= nodes + 1; ++steps) {
        switch (current.kind()) {
            case TreeParent::Kind::Root:
            case TreeParent::Kind::Unexist:
                return false;
            case TreeParent::Kind::Deleted:
                return true;
            case TreeParent::Kind::Node:
                current = place_of(*current.as_node()).parent;
                break;
        }
    }
    fatal("is_deleted loop");
}

}  // namespace

bool TreeDiffCache::apply(TreeOpRef op, IdFull id) {
    const IdLp key = id.idlp();
    // The key must be strictly greater, so a duplicate op is fatal too. Appending then keeps
    // order_ and each node's list ascending, which the binary searches rely on.
    if (!order_.empty() && !(order_.back().first < key)) {
        fatal("a tree op is replayed below the ops the tree diff cache holds");
    }
    const TreeID target = op->target;
    // This and `left` are read before the record is pushed, since parent_of could answer with the
    // new op afterwards. With B under A, an op placing A under B walks B, then A, finds its target
    // and is stored as not effective, leaving the child index alone.
    const bool effective = !is_ancestor_of(target, op_parent(*op));
    const TreeParent left = parent_of(target).parent;
    nodes_[target].push_back(TreeMoveRecord{std::move(op), id, effective});
    order_.emplace_back(key, target);
    if (effective) replace_parent(target, left);
    return effective;
}

const TreeMoveRecord* TreeDiffCache::greatest() const {
    if (order_.empty()) return nullptr;
    // The greatest record overall is also the last one of its own node, because the node lists
    // ascend in the same order.
    return &nodes_.at(order_.back().second).back();
}

TreeMoveRecord TreeDiffCache::retreat_greatest() {
    if (order_.empty()) fatal("the tree diff cache has no op to rewind");
    const auto node = nodes_.find(order_.back().second);
    order_.pop_back();
    TreeMoveRecord record = std::move(node->second.back());
    node->second.pop_back();
    const TreeID target = record.op->target;
    // A node left without records is one that no op names, like one never applied.
    if (node->second.empty()) nodes_.erase(node);
    // With the record gone, its parent is the place to leave and the node's previous effective
    // place the one to join: undoing a move from A to B leaves B and joins A.
    if (record.effective) replace_parent(target, op_parent(*record.op));
    return record;
}

const TreeMoveRecord* TreeDiffCache::last_effective(TreeID node) const {
    const auto found = nodes_.find(node);
    if (found == nodes_.end()) return nullptr;
    for (auto it = found->second.rbegin(); it != found->second.rend(); ++it)
        if (it->effective) return &*it;
    return nullptr;
}

TreeNodePlace TreeDiffCache::parent_of(TreeID node) const {
    const TreeMoveRecord* record = last_effective(node);
    if (!record) return {TreeParent::unexist(), std::nullopt, kNoTreeOpId};
    return {op_parent(*record->op), op_position(*record->op), record->id};
}

bool TreeDiffCache::is_deleted(const TreeParent& parent) const {
    return walks_to_deleted(parent, nodes_.size(), [&](TreeID node) { return parent_of(node); });
}

TreeNodePlace TreeDiffCache::place_below(TreeID node, IdLp bound) const {
    const auto found = nodes_.find(node);
    if (found != nodes_.end()) {
        const std::vector<TreeMoveRecord>& records = found->second;
        // Steps back from the first record at or above the bound. With records at lamports 3, 5
        // (no effect) and 8, and the bound equal to the last, it passes over 5 and answers with 3.
        // A flag depends only on lower records, so it holds for the earlier version as well.
        auto it = std::ranges::lower_bound(records, bound, {},
                                           [](const TreeMoveRecord& r) { return r.id.idlp(); });
        while (it != records.begin()) {
            --it;
            if (it->effective) return {op_parent(*it->op), op_position(*it->op), it->id};
        }
    }
    return {TreeParent::unexist(), std::nullopt, kNoTreeOpId};
}

bool TreeDiffCache::is_deleted_below(const TreeParent& parent, IdLp bound) const {
    return walks_to_deleted(parent, nodes_.size(),
                            [&](TreeID node) { return place_below(node, bound); });
}

// The pointers lead into the node lists, so they are good only until the next apply or retreat.
std::vector<const TreeMoveRecord*> TreeDiffCache::records_between(IdLp from, IdLp to) const {
    std::vector<const TreeMoveRecord*> found;
    const auto key = [](const std::pair<IdLp, TreeID>& entry) { return entry.first; };
    for (auto it = std::ranges::lower_bound(order_, from, {}, key);
         it != order_.end() && it->first < to; ++it) {
        const std::vector<TreeMoveRecord>& records = nodes_.at(it->second);
        found.push_back(&*std::ranges::lower_bound(
            records, it->first, {}, [](const TreeMoveRecord& r) { return r.id.idlp(); }));
    }
    return found;
}

bool TreeDiffCache::is_ancestor_of(TreeID node, const TreeParent& parent) const {
    TreeParent current = parent;
    for (size_t steps = 0; steps <= nodes_.size() + 1; ++steps) {
        const std::optional<TreeID> id = current.as_node();
        if (!id) return false;
        // Checked before anything else: a node placed under itself, known or not, would
        // close a loop.
        if (*id == node) return true;
        current = parent_of(*id).parent;
    }
    fatal("is_ancestor_of loop");
}

// Expects the node's list to be changed already and `left` to be read before that change. Unexist
// is not indexed, so a node's first placement only joins a parent, and undoing it only leaves one.
void TreeDiffCache::replace_parent(TreeID node, const TreeParent& left) {
    const TreeParent joined = parent_of(node).parent;
    if (left != TreeParent::unexist()) {
        const auto found = children_.find(left);
        if (found == children_.end() || found->second.erase(node) == 0) {
            fatal(
                fmt::format("target {} should be present in TreeParentToChildrenCache before "
                            "moving from {} to {}",
                            debug(node), debug(left), debug(joined)));
        }
        if (found->second.empty()) children_.erase(found);
    }
    if (joined != TreeParent::unexist()) children_[joined].insert(node);
}

std::vector<TreeChildPlace> TreeDiffCache::children_of(const TreeParent& parent) const {
    const auto found = children_.find(parent);
    if (found == children_.end()) return {};
    std::vector<TreeChildPlace> listed;
    listed.reserve(found->second.size());
    for (const TreeID child : found->second) {
        const TreeMoveRecord* record = last_effective(child);
        if (!record) fatal(fmt::format("child {} has no last effective move", debug(child)));
        if (op_parent(*record->op) != parent) {
            fatal("assertion failed: a listed child hangs under the parent it is listed under");
        }
        listed.push_back({child, op_position(*record->op), record->id});
    }
    // Sorted through indexes: sorting the optional keys in place draws a false warning from
    // g++ 12.
    std::vector<size_t> order(listed.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t i, size_t j) {
        const TreeChildPlace& a = listed[i];
        const TreeChildPlace& b = listed[j];
        if (a.position.has_value() != b.position.has_value()) return !a.position.has_value();
        // Both siblings or neither have a key here, so b's can be read unchecked. Equal keys fall
        // through to the op ids.
        if (a.position && *a.position != *b.position) return *a.position < *b.position;
        return a.op_id.idlp() < b.op_id.idlp();
    });
    std::vector<TreeChildPlace> out;
    out.reserve(order.size());
    for (const size_t i : order)
        out.push_back(std::move(listed[i]));
    return out;
}

}  // namespace vorn
