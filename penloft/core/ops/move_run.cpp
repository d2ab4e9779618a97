/*
 * Takes a stretch of siblings out of a copy of their sequence's child list and splices it back in
 * elsewhere. Both ends are first resolved to a parent and an index through slot_of, and they are
 * checked before a child is copied. The destination is then looked up in the list without the run,
 * so the insertion index needs no correction for the nodes taken out. The new list goes into a
 * replacement sequence under the same id.
 */
#include "penloft/core/ops/move_run.h"

#include <algorithm>
#include <vector>

#include "penloft/core/model/tree_queries.h"

namespace penloft::core::ops {
namespace {

// The slot of a node that must have a parent, or the error naming why it has none.
std::expected<ParentSlot, RunError> slot_of(const DocNode& root, const Ulid& node,
                                            const Ulid& first, const Ulid& second) {
    if (auto slot = parent_of(root, node)) return *slot;
    // Only the root exists without a parent.
    if (find_node(root, node)) return std::unexpected(RunError::NotOneSequence{first, second});
    return std::unexpected(RunError::NodeNotFound{node});
}

}  // namespace

std::expected<Document, RunError> move_run(const Document& document, const Ulid& first,
                                           const Ulid& last,
                                           const std::optional<Ulid>& destination) {
    const DocNode& root = document.root;
    const auto first_slot = slot_of(root, first, first, last);
    if (!first_slot) return std::unexpected(first_slot.error());
    const auto last_slot = slot_of(root, last, first, last);
    if (!last_slot) return std::unexpected(last_slot.error());
    // Two nodes can share a parent that is no sequence, such as an alt, whose children are not
    // moved here.
    const DocNode* parent = find_node(root, first_slot->parent);
    if (first_slot->parent != last_slot->parent || !parent || !parent->get<SeqNode>()) {
        return std::unexpected(RunError::NotOneSequence{first, last});
    }
    if (first_slot->index > last_slot->index)
        return std::unexpected(RunError::Reversed{first, last});

    const std::vector<DocNode>& children = parent->get<SeqNode>()->children;
    const auto run_begin = children.begin() + static_cast<ptrdiff_t>(first_slot->index);
    // One past the last node, which belongs to the run: indexes 1 to 2 of five children give [1,
    // 3), and the rest keeps 0, 3 and 4.
    const auto run_end = children.begin() + static_cast<ptrdiff_t>(last_slot->index) + 1;
    std::vector<DocNode> rest(children.begin(), run_begin);
    rest.insert(rest.end(), run_end, children.end());

    size_t insert_at = rest.size();
    // The first node is not in the rest, so the search below would report it as InsideRun; its old
    // index puts the run back where it stood.
    if (destination && *destination == first) {
        insert_at = first_slot->index;
    } else if (destination) {
        const auto slot = slot_of(root, *destination, first, *destination);
        if (!slot) return std::unexpected(slot.error());
        if (slot->parent != first_slot->parent) {
            return std::unexpected(RunError::NotOneSequence{first, *destination});
        }
        // The slot's index still counts the run, so it is not used. Moving B to C before E in A B
        // C D E leaves A D E, where E has index 2, and gives A D B C E.
        const auto it = std::ranges::find_if(
            rest, [&](const DocNode& child) { return child.id() == *destination; });
        if (it == rest.end()) return std::unexpected(RunError::InsideRun{*destination});
        insert_at = static_cast<size_t>(it - rest.begin());
    }
    rest.insert(rest.begin() + static_cast<ptrdiff_t>(insert_at), run_begin, run_end);

    std::optional<DocNode> new_root =
        with_node_replaced(root, parent->id(), SeqNode{parent->id(), std::move(rest)});
    if (!new_root) return std::unexpected(RunError::NodeNotFound{parent->id()});
    return Document{std::move(*new_root), document.configuration, document.comments,
                    document.anchors, document.marks};
}

}  // namespace penloft::core::ops
