// The whole-state views of TreeState: its diff, value, listings and the keys of new children.
// Every walk keeps its own queue or stack, so a deep tree costs memory, not call depth.
#include <deque>
#include <iterator>
#include <string>

#include <fmt/format.h>

#include "vorn/common/fatal.h"
#include "vorn/state/tree/tree_state.h"

namespace vorn {

namespace {

// Only the top level gives null; a node under the deleted root still gets that root's id as text,
// so the two stay distinguishable in the value.
VornValue parent_text(const TreeParent& parent) {
    switch (parent.kind()) {
        case TreeParent::Kind::Root:
            return VornValue::null();
        case TreeParent::Kind::Node:
            return VornValue::from_str(to_string(*parent.as_node()));
        case TreeParent::Kind::Deleted:
            return VornValue::from_str(to_string(kDeletedTreeRoot));
        case TreeParent::Kind::Unexist:
            break;
    }
    fatal("a tree state holds a node under Unexist");
}

// Returns a reference into the map rather than a copy, so resolve_meta_values can overwrite the
// entry or keep a pointer to it.
VornValue& required_entry(ValueMap& map, std::string_view key) {
    const auto found = map.find(key);
    if (found == map.end()) fatal("a tree node value lacks its meta or children");
    return found->second;
}

// The children of one parent with the one at `skipped` (if any) left out, as if it were not
// there.
class SiblingsWithout {
public:
    // `skipped` must be an index inside `list`: size() subtracts one for it without checking.
    SiblingsWithout(const SiblingList* list, std::optional<size_t> skipped)
        : list_(list), skip_(skipped) {}
    size_t size() const { return list_ ? list_->size() - (skip_ ? 1 : 0) : 0; }
    // Indexes from the skipped one on shift up by one: with [a, b, c] and 1 skipped, at(0) is a
    // and at(1) is c. Needs a list and i < size(), since the result of get is dereferenced
    // unchecked.
    TreeChildElem at(size_t i) const { return *list_->get(skip_ && i >= *skip_ ? i + 1 : i); }

private:
    const SiblingList* list_;
    std::optional<size_t> skip_;
};

// Picks the keys that put `target` at `index` among the siblings. The result is either one key,
// for the target alone, or a list that starts with the target and goes on with the siblings whose
// keys must change too.
ChildPositions generate_in(TreeState& tree, const SiblingsWithout& siblings, TreeID target,
                           size_t index) {
    const uint8_t jitter = tree.jitter();
    const auto key_between = [&](const std::optional<FractionalIndex>& lower,
                                 const std::optional<FractionalIndex>& upper) {
        std::optional<FractionalIndex> key =
            jitter == 0 ? FractionalIndex::make(lower, upper)
                        : FractionalIndex::new_jitter(lower, upper, tree.rng(), jitter);
        // Callers pass bounds that differ or leave one open, so a missing key means the siblings
        // were not in ascending order.
        if (!key) fatal("no position key fits between two ordered siblings");
        return std::move(*key);
    };
    const size_t n = siblings.size();
    if (n == 0) return key_between(std::nullopt, std::nullopt);
    std::optional<FractionalIndex> lower;
    std::optional<FractionalIndex> upper;
    // At index 0 there is no lower bound and at index n no upper one, so a node put first or last
    // is limited on one side only.
    if (index >= 1 && index - 1 < n) lower = siblings.at(index - 1).pos.position;
    if (index < n) upper = siblings.at(index).pos.position;
    if (!lower || !upper || *lower != *upper) return key_between(lower, upper);

    // Equal neighbours leave no room: the node and the rest of the run of equal keys get fresh
    // keys between the run's key and the next different one.
    std::vector<TreeID> run;
    // Stays empty when the run of equal keys reaches the last sibling; the new keys then have no
    // upper limit.
    std::optional<FractionalIndex> bound;
    // Example: siblings A, B, C with keys 5, 5, 9 and index 1. The bounds are both 5, the run is B
    // alone and the bound is 9, so two keys are made between 5 and 9: the first for the target,
    // the second for B. A and C keep theirs.
    for (size_t i = index; i < n; ++i) {
        const TreeChildElem& child = siblings.at(i);
        if (child.pos.position != *lower) {
            bound = child.pos.position;
            break;
        }
        run.push_back(child.id);
    }
    // One key more than the run has members, because the target needs one as well.
    const auto keys = jitter == 0 ? FractionalIndex::generate_n_evenly(lower, bound, run.size() + 1)
                                  : FractionalIndex::generate_n_evenly_jitter(
                                        lower, bound, run.size() + 1, tree.rng(), jitter);
    if (!keys) fatal("no position keys fit between two ordered siblings");
    std::vector<std::pair<TreeID, FractionalIndex>> out;
    out.reserve(keys->size());
    // The target takes the first key and the run the following ones in its old order, so the
    // target lands just before the sibling that stood at `index`.
    out.emplace_back(target, (*keys)[0]);
    for (size_t i = 0; i < run.size(); ++i)
        out.emplace_back(run[i], (*keys)[i + 1]);
    return out;
}

}  // namespace

// `index` counts the siblings without the target when it already lives under this parent. Moving a
// to index 1 in [a, b, c] skips slot 0, sees [b, c] and makes a key between b and c.
ChildPositions TreeState::generate_child_positions(const TreeParent& parent, size_t index,
                                                   TreeID target) {
    const SiblingList* list = children(parent);
    const std::optional<TreeNodeEntry> own = get_node(target);
    // A target that is new, or sits under another parent, is not in this list, so nothing is
    // skipped.
    const std::optional<size_t> skipped = list && own && own->parent == parent
                                              ? list->index_of(target, own->sibling_position())
                                              : std::nullopt;
    return generate_in(*this, SiblingsWithout(list, skipped), target, index);
}

// Makes `count` keys for neighbours-to-be at `index`, without giving any sibling a new key. None
// when the two siblings around the gap share a key, or when the generator finds no keys; unlike
// generate_child_positions, neither case is fatal here.
std::optional<std::vector<FractionalIndex>> TreeState::generate_run_positions(
    const TreeParent& parent, size_t index, size_t count) {
    const SiblingList* list = children(parent);
    const size_t n = list ? list->size() : 0;
    std::optional<FractionalIndex> lower;
    std::optional<FractionalIndex> upper;
    if (index >= 1 && index - 1 < n) lower = list->get(index - 1)->pos.position;
    if (index < n) upper = list->get(index)->pos.position;
    if (lower && upper && *lower == *upper) return std::nullopt;
    return jitter_ == 0
               ? FractionalIndex::generate_n_evenly(lower, upper, count)
               : FractionalIndex::generate_n_evenly_jitter(lower, upper, count, rng_, jitter_);
}

// The walk starts at the root alone, so nodes below the deleted root are not reached. Each family
// comes out in one stretch, with indexes counted from 0.
std::vector<TreeNodeInfo> TreeState::alive_nodes_breadth_first() const {
    std::vector<TreeNodeInfo> out;
    std::deque<TreeParent> parents{TreeParent::root()};
    while (!parents.empty()) {
        // Copied, since pop_front destroys the queue's own element.
        const TreeParent parent = parents.front();
        parents.pop_front();
        const SiblingList* list = children(parent);
        if (!list) continue;
        size_t index = 0;
        for (const TreeChildElem& child : *list) {
            out.push_back(TreeNodeInfo{child.id, parent, child.pos.position, index++,
                                       last_move_of_known(child.id)});
            // Leaves are queued too; they have no sibling list or an empty one and add nothing
            // when their turn comes.
            parents.push_back(TreeParent::node(child.id));
        }
    }
    return out;
}

// Lists a family whole before going below its first child. With a and b at the top, c and d under
// a, e under c and f under b, the order is a, b, c, d, e, f, where breadth first would put f
// before e. `parent` itself is not listed.
std::vector<TreeNodeInfo> TreeState::collect_nodes_for_encoding(const TreeParent& parent) const {
    std::vector<TreeNodeInfo> out;
    const auto append_children = [&](const TreeParent& of) {
        const SiblingList* list = children(of);
        if (!list) return;
        size_t index = 0;
        for (const TreeChildElem& child : *list) {
            out.push_back(TreeNodeInfo{child.id, of, child.pos.position, index++,
                                       last_move_of_known(child.id)});
        }
    };
    // Each frame is one family already listed, [next, end) of `out`, whose members' own
    // families are still to list.
    struct Frame {
        // Positions instead of iterators, because `out` may reallocate while the frame waits on
        // the stack.
        size_t next;
        size_t end;
    };
    append_children(parent);
    std::vector<Frame> stack{{0, out.size()}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.end) {
            stack.pop_back();
            continue;
        }
        // `next` advances before the push below, which may move the frames and leave `top`
        // dangling. The id is copied because append_children may reallocate `out`.
        const TreeID member = out[top.next++].id;
        const size_t start = out.size();
        append_children(TreeParent::node(member));
        if (out.size() > start) stack.push_back({start, out.size()});
    }
    return out;
}

std::vector<TreeID> TreeState::node_ids() const {
    std::vector<TreeID> out;
    out.reserve(nodes_.size());
    for (const auto& [id, entry] : nodes_)
        out.push_back(id);
    return out;
}

// A node's id and its attribute map's container id share peer and counter, so the node is read
// straight off the container id. A node that is unknown or deleted gives none.
std::optional<TreeID> TreeState::child_index_of_container(const ContainerID& id) const {
    if (id.is_root()) fatal("a tree's child container is a root container");
    const TreeID node{id.peer(), id.counter()};
    if (!has_node(node) || parent_is_deleted(TreeParent::node(node))) return std::nullopt;
    return node;
}

// Breadth-first order puts each Create after that of its parent, and siblings in ascending index,
// so replaying the items in order finds the parent present and the earlier siblings in place.
TreeDiff TreeState::to_diff() const {
    TreeDiff out;
    for (TreeNodeInfo& node : alive_nodes_breadth_first()) {
        out.diff.push_back(TreeDiffItem{
            node.id, TreeDiffAction::Create{node.parent, node.index, std::move(node.position)}});
    }
    return out;
}

VornValue TreeState::get_value() const {
    // Breadth first every child comes after its parent, so walking the list backwards builds
    // each node's children before the node itself.
    const std::vector<TreeNodeInfo> nodes = alive_nodes_breadth_first();
    // Leads from a node to its place in `nodes`, which is also its place in `kids`.
    HashMap<TreeID, size_t> slot_of;
    slot_of.reserve(nodes.size());
    // Each list gets its full size up front, because the backward walk fills the last sibling
    // first and writes by index.
    std::vector<std::vector<VornValue>> kids(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        slot_of.emplace(nodes[i].id, i);
        if (const SiblingList* list = children(TreeParent::node(nodes[i].id))) {
            kids[i].resize(list->size());
        }
    }
    const SiblingList* top = children(TreeParent::root());
    std::vector<VornValue> roots(top ? top->size() : 0);
    for (size_t i = nodes.size(); i-- > 0;) {
        const TreeNodeInfo& node = nodes[i];
        ValueMap map;
        map.emplace("id", VornValue::from_str(to_string(node.id)));
        map.emplace("parent", parent_text(node.parent));
        // Only a reference to the attribute map's container; resolve_meta_values puts the content
        // in its place.
        map.emplace("meta", VornValue::from_container(
                                ContainerID::normal(node.id.id(), ContainerType::Map)));
        map.emplace("index", VornValue::from_i64(static_cast<int64_t>(node.index)));
        map.emplace("fractional_index", VornValue::from_str(to_string(node.position)));
        map.emplace("children", VornValue::from_list(std::move(kids[i])));
        VornValue value = VornValue::from_map(std::move(map));
        // The nodes come from a walk below the root, so a parent that is no node can only be the
        // root itself.
        if (const auto parent = node.parent.as_node()) {
            kids[slot_of.at(*parent)][node.index] = std::move(value);
        } else {
            roots[node.index] = std::move(value);
        }
    }
    return VornValue::from_list(std::move(roots));
}

// Expects a value shaped as get_value builds it: a list of maps, each with "meta" and "children".
// Since the container ids are overwritten by their values, it is meant for one pass over a fresh
// value.
void TreeState::resolve_meta_values(
    VornValue& value, const std::function<VornValue(const ContainerID&)>& deep_value_of) {
    // Pointers into the value stay good during the walk: entries are overwritten in place, and no
    // list or map gains or loses one.
    std::vector<VornValue*> lists{&value};
    while (!lists.empty()) {
        VornValue* list = lists.back();
        lists.pop_back();
        for (VornValue& node : list->list_mut()) {
            ValueMap& map = node.map_mut();
            VornValue& meta = required_entry(map, "meta");
            meta = deep_value_of(meta.as_container());
            lists.push_back(&required_entry(map, "children"));
        }
    }
}

}  // namespace vorn
