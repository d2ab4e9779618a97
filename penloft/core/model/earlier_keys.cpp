/*
 * Looks up, in one pass over the op log, the last tree op each node had in the version the edit's
 * writer started from.
 */
#include "penloft/core/model/earlier_keys.h"

#include "penloft/core/model/change_tree_ops.h"

namespace penloft::core {

std::vector<std::optional<vorn::FractionalIndex>> keys_before(
    const vorn::VornDoc& doc, vorn::ID edit, const vorn::TreeParent& parent,
    std::span<const vorn::TreeID> nodes) {
    vorn::VersionVector before = seen_by(doc, edit);
    // Lowers the edit's own peer to the edit's counter, so the edit itself stays out of the
    // version.
    before.set(edit.peer, edit.counter);
    const auto last = last_tree_ops_within(doc, before);
    std::vector<std::optional<vorn::FractionalIndex>> keys;
    keys.reserve(nodes.size());
    for (const vorn::TreeID node : nodes) {
        const auto found = last.find(node);
        // Tests for a deletion before reading the op's parent.
        const bool under = found != last.end() && found->second.kind != vorn::TreeOp::Kind::Delete &&
                           vorn::TreeParent::from_op_parent(found->second.parent) == parent;
        keys.push_back(under ? found->second.position : std::nullopt);
    }
    return keys;
}

}  // namespace penloft::core
