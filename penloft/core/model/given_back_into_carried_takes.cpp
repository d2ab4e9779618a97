// An undo of a fork across drops its choice point and puts the nodes its step took back among
// the siblings the step found them in. A writer who saw the fork and not its undo may have
// forked across the choice point, carrying it whole into a take of its own: the nodes the undo
// gives back stood there, inside that take, and would come back outside it, before the other
// fork's choice point, ahead of the words it kept in its take. They go into that take where the
// dropped choice point lay, in the order the undo put them, at keys of the undo's peer, so every
// peer writes the same places.
#include <algorithm>
#include <optional>
#include <vector>

#include "penloft/core/model/attributes.h"
#include "penloft/core/model/crossing_moves.h"
#include "penloft/core/model/moves.h"
#include "penloft/core/model/peer.h"
#include "penloft/core/model/respace.h"

namespace penloft::core {

namespace {

struct CarryingMove {
    vorn::ID id;
    vorn::TreeOp op;
};

// Of the moves of the dropped choice point into a live seq, the one that sorts last among those
// whose change and the drop's did not see each other.
std::optional<CarryingMove> carried_unaware_of_drop(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                                                    vorn::TreeID alt, vorn::ID drop) {
    const vorn::VersionVector seen = doc.frontiers_to_vv(vorn::Frontiers(drop)).value_or(vorn::VersionVector{});
    std::optional<CarryingMove> last;
    std::pair<vorn::Lamport, vorn::PeerID> last_clock{0, 0};
    for_each_change(doc, seen, doc.oplog_vv(), [&](const vorn::ChangeMeta& change) {
        for (const auto& [id, op] : doc.tree_ops_of_change(change.id)) {
            if (op.kind != vorn::TreeOp::Kind::Move || op.target != alt || !op.parent || !op.position ||
                seen.includes_id(id) || change_saw(doc, id, drop))
                continue;
            const std::pair clock{change.lamport + vorn::Lamport(id.counter - change.id.counter), id.peer};
            if (last && clock < last_clock) continue;
            last = CarryingMove{id, op};
            last_clock = clock;
        }
    });
    if (!last) return std::nullopt;
    const auto gone = nodes.is_node_deleted(*last->op.parent);
    if (!gone || *gone) return std::nullopt;
    const auto meta = nodes.meta_map(*last->op.parent);
    if (!meta || read_string_attribute(*meta, "kind") != "seq") return std::nullopt;
    return last;
}

// Whether the change that made the choice point moved `node` into a take it made there.
bool taken_by_maker(const vorn::VornDoc& doc, vorn::TreeID alt, vorn::TreeID node) {
    const auto ops = doc.tree_ops_of_change(vorn::ID{alt.peer, alt.counter});
    const auto made_under_alt = [&](vorn::TreeID take) {
        return std::ranges::any_of(ops, [&](const auto& entry) {
            const vorn::TreeOp& op = entry.second;
            return op.kind == vorn::TreeOp::Kind::Create && op.target == take && op.parent == alt;
        });
    };
    return std::ranges::any_of(ops, [&](const auto& entry) {
        const vorn::TreeOp& op = entry.second;
        return op.kind == vorn::TreeOp::Kind::Move && op.target == node && op.parent && made_under_alt(*op.parent);
    });
}

}  // namespace

Result<bool> Peer::give_back_into_carried_takes(
    const std::vector<std::pair<vorn::ID, vorn::TreeOp>>& ops_on_deleted) {
    const vorn::TreeHandler nodes = tree();
    std::vector<vorn::TreeID> alts;
    for (const auto& [id, op] : ops_on_deleted) {
        const auto meta = nodes.meta_map(op.target);
        if (meta && nodes.deletion_of(op.target) && read_string_attribute(*meta, "kind") == "alt")
            alts.push_back(op.target);
    }
    std::ranges::sort(alts);
    alts.erase(std::unique(alts.begin(), alts.end()), alts.end());
    bool moved = false;
    for (const vorn::TreeID alt : alts) {
        const auto drop = nodes.deletion_of(alt);
        if (!drop) continue;
        const auto carried = carried_unaware_of_drop(doc_, nodes, alt, *drop);
        if (!carried) continue;
        const vorn::TreeParent take = vorn::TreeParent::node(*carried->op.parent);
        // What the drop's change put back and nothing moved since, in the order it lies.
        std::vector<std::pair<size_t, vorn::TreeID>> given_back;
        std::optional<vorn::TreeParent> put_in;
        for (const auto& [id, op] : doc_.tree_ops_of_change(*drop)) {
            if (op.kind != vorn::TreeOp::Kind::Move || !op.position || nodes.last_move_of(op.target) != id ||
                !taken_by_maker(doc_, alt, op.target))
                continue;
            const auto parent = nodes.parent_of(op.target);
            const auto at = nodes.index_among_siblings(op.target);
            if (!parent || !at || *parent == take || (put_in && *put_in != *parent)) continue;
            put_in = parent;
            given_back.emplace_back(*at, op.target);
        }
        if (given_back.empty()) continue;
        std::ranges::sort(given_back);
        const std::vector<vorn::TreeID> in_take = nodes.children(take).value_or(std::vector<vorn::TreeID>{});
        const size_t start = static_cast<size_t>(std::ranges::count_if(in_take, [&](vorn::TreeID child) {
            const auto key = nodes.get_position(child);
            return key && *key < *carried->op.position;
        }));
        size_t at = start;
        for (const auto& [was_at, node] : given_back) {
            TRY(nodes.move_to(node, take, at));
            ++at;
        }
        TRY(respace_siblings(nodes, drop->peer, take, start, given_back.size()));
        moved = true;
    }
    return moved;
}

}  // namespace penloft::core
