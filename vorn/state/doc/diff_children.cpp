/*
 * Finds the child containers a diff brings into a container, links them to that parent in the
 * arena, and works out which containers an event reports only because something moved. Two
 * extractors flatten a diff into a list of ids, where an id can repeat; the functions after them
 * compare the resolved list with and without moved items. Tree nodes count through their attribute
 * map, whose id is built from the node's. Kinds without their own case fall to a catch-all that
 * yields nothing, so a new kind that holds containers needs a case added.
 */
#include "vorn/state/doc/diff_children.h"

#include <algorithm>

#include "vorn/common/overloaded.h"

namespace vorn {

namespace {

ContainerID node_meta(TreeID node) {
    return ContainerID::normal(node.peer, node.counter, ContainerType::Map);
}

void push_if_container(std::vector<ContainerID>& out, const VornValue& value) {
    if (value.kind() == VornValue::Kind::Container) out.push_back(value.as_container());
}

}  // namespace

std::vector<ContainerID> inner_diff_children(const InnerDiff& diff, const SharedArena& arena) {
    std::vector<ContainerID> out;
    std::visit(Overloaded{
                   [&](const Delta& delta) {
                       for (const SeqDeltaItem& item : delta.vec) {
                           const SeqInsert* insert = std::get_if<SeqInsert>(&item);
                           if (!insert) continue;
                           const auto& values = insert->insert.values;
                           if (const VornValue* one = std::get_if<VornValue>(&values)) {
                               push_if_container(out, *one);
                               continue;
                           }
                           // Several values are held as a range into the arena; one with an
                           // unknown start or no length is skipped before the arena is asked for
                           // it.
                           const SliceRange range = std::get<SliceRange>(values);
                           if (range.start == SliceRange::kUnknownStart || range.atom_len() == 0)
                               continue;
                           for (const VornValue& value : arena.get_values(range.start, range.end))
                               push_if_container(out, value);
                       }
                   },
                   [&](const MapDelta& delta) {
                       for (const auto& [key, entry] : delta.updated) {
                           if (entry && entry->value) push_if_container(out, *entry->value);
                       }
                   },
                   [&](const TreeDelta& delta) {
                       for (const TreeDeltaItem& item : delta.diff) {
                           if (item.action.get<TreeDeltaAction::Create>())
                               out.push_back(node_meta(item.target));
                       }
                   },
                   [&](const MovableListInnerDelta& delta) {
                       for (const auto& [elem, change] : delta.elements) {
                           if (change.value_id) push_if_container(out, change.value);
                       }
                   },
                   [](const auto&) {},
               },
               diff);
    return out;
}

ContainerIdx link_child(SharedArena& arena, const ContainerID& child, ContainerIdx parent) {
    const ContainerIdx idx = arena.register_container(child);
    // A parent already recorded is kept, so linking the same child again, even under another
    // parent, changes nothing.
    if (!arena.recorded_parent(idx)) arena.set_parent(idx, parent);
    return idx;
}

std::vector<ContainerID> resolved_diff_children(const ResolvedDiff& diff, bool moved_too) {
    std::vector<ContainerID> out;
    std::visit(Overloaded{
                   [&](const ListDeltaRope<VornValue>& delta) {
                       for (const auto& item : delta) {
                           const auto* replace = item.as_replace();
                           // Only list items carry the moved mark; map entries and created tree
                           // nodes are returned whatever moved_too is.
                           if (!replace || (replace->attr.from_move && !moved_too)) continue;
                           for (const VornValue& value : replace->value)
                               push_if_container(out, value);
                       }
                   },
                   [&](const ResolvedMapDelta& delta) {
                       for (const auto& [key, entry] : delta.updated) {
                           if (entry.value) push_if_container(out, *entry.value);
                       }
                   },
                   [&](const TreeDiff& delta) {
                       for (const TreeDiffItem& item : delta.diff) {
                           if (item.action.get<TreeDiffAction::Create>())
                               out.push_back(node_meta(item.target));
                       }
                   },
                   [](const auto&) {},
               },
               diff);
    return out;
}

void add_resolved_diff_children(const ResolvedDiff& diff, ContainerIdx parent, SharedArena& arena,
                                HashSet<ContainerIdx>& into, bool moved_too) {
    HashSet<ContainerID> placed;
    if (!moved_too) {
        for (const ContainerID& child : resolved_diff_children(diff, false))
            placed.insert(child);
    }
    // Every child is linked, moved ones too, but one that only moved is collected just when
    // moved_too is set. For a list diff that inserts A and moves B, with moved_too false, `placed`
    // is {A}: both end up with a parent, and only A's index goes into `into`.
    for (const ContainerID& child : resolved_diff_children(diff, true)) {
        const ContainerIdx idx = link_child(arena, child, parent);
        if (moved_too || placed.contains(child)) into.insert(idx);
    }
}

namespace {

// A node a tree's diff deletes and creates again is one that was there all along: the diff
// reports it whole, its attribute map included, but neither changed.
void add_recreated_nodes(const ResolvedDiff& diff, HashSet<ContainerID>& out) {
    const auto* tree = std::get_if<TreeDiff>(&diff);
    if (tree == nullptr) return;
    // Deletes are gathered in a pass of their own, so a node counts whichever of its delete and
    // create comes first.
    HashSet<TreeID> deleted;
    for (const TreeDiffItem& item : tree->diff)
        if (item.action.get<TreeDiffAction::Delete>()) deleted.insert(item.target);
    for (const TreeDiffItem& item : tree->diff) {
        if (item.action.get<TreeDiffAction::Create>() && deleted.contains(item.target))
            out.insert(ContainerID::normal(item.target.id(), ContainerType::Map));
    }
}

}  // namespace

HashSet<ContainerID> moved_children_reports(std::span<const ContainerChange> changes) {
    HashSet<ContainerID> out;
    // An event lists parents before their children.
    for (const ContainerChange& change : changes) {
        add_recreated_nodes(change.diff, out);
        std::vector<ContainerID> children = resolved_diff_children(change.diff, true);
        // A container already in `out` passes on all its children; any other passes on only those
        // that came by a move. If list L moves map M and inserts N, M is added and N is not; a
        // later change that puts K into M then adds K. With M's change ahead of L's, K would be
        // missed, hence the need for parents first.
        if (!out.contains(change.container)) {
            const std::vector<ContainerID> placed = resolved_diff_children(change.diff, false);
            // Created tree nodes are in both lists and drop out here; recreated ones stay
            // reported, as they were put in `out` above.
            std::erase_if(children, [&](const ContainerID& id) {
                return std::ranges::count(placed, id) > 0;
            });
        }
        out.insert(children.begin(), children.end());
    }
    return out;
}

}  // namespace vorn
