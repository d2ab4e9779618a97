#include "penloft/core/model/earlier_keys.h"

#include <algorithm>

#include "penloft/core/model/change_tree_ops.h"

namespace penloft::core {

std::vector<std::optional<vorn::FractionalIndex>> keys_before(
    const vorn::VornDoc& doc, vorn::ID edit, const vorn::TreeParent& parent,
    std::span<const vorn::TreeID> nodes) {
    vorn::VersionVector before = seen_by(doc, edit);
    before.set(edit.peer, edit.counter);
    struct Last {
        OpClock clock;
        vorn::TreeOp op;
    };
    std::vector<std::optional<Last>> last(nodes.size());
    for (const auto& [peer, end] : before) {
        vorn::Counter at = 0;
        while (at < end) {
            const auto change = doc.change_at(vorn::ID{peer, at});
            if (!change || change->len == 0) break;
            for (const auto& [id, op] : doc.tree_ops_of_change(change->id)) {
                if (id.counter >= end) continue;
                const auto of = std::ranges::find(nodes, op.target);
                if (of == nodes.end()) continue;
                const OpClock clock = clock_of_op(*change, id);
                auto& found = last[static_cast<size_t>(of - nodes.begin())];
                if (!found || found->clock < clock) found = Last{clock, op};
            }
            at = change->id.counter + vorn::Counter(change->len);
        }
    }
    std::vector<std::optional<vorn::FractionalIndex>> keys;
    keys.reserve(nodes.size());
    for (const auto& found : last) {
        const bool under = found && found->op.kind != vorn::TreeOp::Kind::Delete &&
                           vorn::TreeParent::from_op_parent(found->op.parent) == parent;
        keys.push_back(under ? found->op.position : std::nullopt);
    }
    return keys;
}

}  // namespace penloft::core
