/*
 * Picks the transform by the kind of diff, once both sides are known to be of the same kind. Lists
 * and texts hand the work and the priority flag to their delta ropes. Maps and trees settle
 * conflicts by dropping entries instead, so with priority they return untouched.
 */
#include "vorn/undo/diff_transform.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "vorn/common/key_hasher.h"

namespace vorn {

namespace {

void transform_map(ResolvedMapDelta& diff, const ResolvedMapDelta& other, bool priority) {
    if (priority) return;
    // Updates of {a, b} against {b, c} leave {a}; erasing a key we never wrote does nothing.
    for (const auto& [key, value] : other.updated)
        diff.updated.erase(key);
}

void transform_tree(TreeDiff& diff, const TreeDiff& other, bool priority) {
    if (priority || diff.diff.empty() || other.diff.empty()) return;
    // Only the last change of each node counts; keep the survivors in their order.
    HashSet<TreeID> seen;
    // Example: changes of n1, n2, n1 against a diff touching n2. The backward pass keeps the last
    // n1 and n2, reversing gives n2, n1, and dropping n2 leaves the last change of n1.
    std::vector<TreeDiffItem> kept;
    for (auto item = diff.diff.rbegin(); item != diff.diff.rend(); ++item) {
        if (seen.insert(item->target).second) kept.push_back(*item);
    }
    std::reverse(kept.begin(), kept.end());

    HashMap<TreeID, size_t> index_of;
    for (size_t i = 0; i < kept.size(); ++i)
        index_of.emplace(kept[i].target, i);
    // Marked instead of erased at once, so that the positions in `index_of` stay right.
    std::vector<bool> dropped(kept.size(), false);
    for (const TreeDiffItem& item : other.diff) {
        auto found = index_of.find(item.target);
        if (found == index_of.end()) continue;
        dropped[found->second] = true;
        index_of.erase(found);
    }
    diff.diff.clear();
    for (size_t i = 0; i < kept.size(); ++i) {
        if (!dropped[i]) diff.diff.push_back(std::move(kept[i]));
    }
}

}  // namespace

void transform_container_diff(ResolvedDiff& diff, const ResolvedDiff& other,
                              bool self_has_priority) {
    // Also keeps the std::get calls below from throwing, as `other` then holds the same
    // alternative.
    if (diff.index() != other.index()) return;
    if (auto* list = std::get_if<ListDeltaRope<VornValue>>(&diff)) {
        list->transform(std::get<ListDeltaRope<VornValue>>(other), self_has_priority);
    } else if (auto* text = std::get_if<TextDeltaRope>(&diff)) {
        text->transform(std::get<TextDeltaRope>(other), self_has_priority);
    } else if (auto* map = std::get_if<ResolvedMapDelta>(&diff)) {
        transform_map(*map, std::get<ResolvedMapDelta>(other), self_has_priority);
    } else if (auto* tree = std::get_if<TreeDiff>(&diff)) {
        transform_tree(*tree, std::get<TreeDiff>(other), self_has_priority);
    }
}

}  // namespace vorn
