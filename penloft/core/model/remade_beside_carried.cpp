// A redo of a fork brings its choice point back as a new node carrying the old one's ULID, where
// its writer last saw it. A writer who saw the fork and not its undo may have carried the old
// choice point whole into a take of its own, a fork across: that move and the undo's delete did
// not see each other, and when the move wins, the old choice point stands there, its takes
// dropped, while the new one stands outside the take, after it. The new one goes right after the
// old, where that writer saw the fork, at keys of the redo's peer, so every peer writes the same
// places.
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "penloft/core/model/attributes.h"
#include "penloft/core/model/moves.h"
#include "penloft/core/model/peer.h"
#include "penloft/core/model/respace.h"

namespace penloft::core {

namespace {

bool live_alt(const vorn::TreeHandler& nodes, vorn::TreeID node) {
    const auto gone = nodes.is_node_deleted(node);
    if (!gone || *gone) return false;
    const auto meta = nodes.meta_map(node);
    return meta && read_string_attribute(*meta, "kind") == "alt";
}

bool holds_nothing(const vorn::TreeHandler& nodes, vorn::TreeID node) {
    return nodes.children_num(vorn::TreeParent::node(node)).value_or(0) == 0;
}

}  // namespace

Result<bool> Peer::put_remade_forks_beside_carried_ones(std::span<const vorn::TreeID> touched) {
    const vorn::TreeHandler nodes = tree();
    if (std::ranges::none_of(touched, [&](vorn::TreeID node) { return live_alt(nodes, node); })) return false;
    std::unordered_map<Ulid, std::vector<vorn::TreeID>, UlidHash> carriers;
    for (const vorn::TreeID node : nodes.nodes()) {
        if (!live_alt(nodes, node)) continue;
        if (const auto id = read_ulid_attribute(TRY(nodes.meta_map(node)))) carriers[*id].push_back(node);
    }
    // In the order of the nodes, so that every peer moves them alike.
    std::vector<std::vector<vorn::TreeID>> pairs;
    for (auto& [shared, group] : carriers) {
        if (group.size() != 2) continue;
        std::ranges::sort(group);
        pairs.push_back(std::move(group));
    }
    std::ranges::sort(pairs);
    bool moved = false;
    for (const std::vector<vorn::TreeID>& group : pairs) {
        if (std::ranges::none_of(group, [&](vorn::TreeID node) { return std::ranges::find(touched, node) != touched.end(); }))
            continue;
        // The old choice point is the one the new one's change saw made.
        const auto [old_alt, remade] = change_saw(doc_, vorn::ID{group[1].peer, group[1].counter},
                                                  vorn::ID{group[0].peer, group[0].counter})
                                           ? std::pair(group[0], group[1])
                                           : std::pair(group[1], group[0]);
        const vorn::ID remade_at{remade.peer, remade.counter};
        const auto carried = nodes.last_move_of(old_alt);
        if (!carried || !holds_nothing(nodes, old_alt) ||
            holds_nothing(nodes, remade) || change_saw(doc_, remade_at, *carried) ||
            change_saw(doc_, *carried, remade_at) || nodes.parent_of(old_alt) == nodes.parent_of(remade))
            continue;
        TRY(nodes.move_after(remade, old_alt));
        const auto parent = nodes.parent_of(remade);
        const auto at = nodes.index_among_siblings(remade);
        if (parent && at) TRY(respace_siblings(nodes, remade.peer, *parent, *at, 1));
        moved = true;
    }
    return moved;
}

}  // namespace penloft::core
