// Two writers who each put nodes beside the same take of a choice point at once each wrap the
// take in a seq of their own; the take can stay in only one of them, and whatever the other
// seq holds would hang in a take nobody shows. The writer whose seq lost the take moves its
// children into the seq that kept it, at the keys they had: the nodes sort there as they would
// have had both writers found one seq. Only the loser's own peer does this, so no node moves
// twice on purpose.
#include "penloft/core/model/attributes.h"
#include "penloft/core/model/node_writer.h"
#include "penloft/core/model/peer.h"
#include "vorn/doc/commit.h"
#include "vorn/doc/transaction.h"

namespace penloft::core {

namespace {

// Older wraps than these are taken to have reached every writer.
constexpr size_t wraps_kept = 32;

// Neither node's creation saw the other's.
bool made_at_once(const vorn::VornDoc& doc, vorn::TreeID a, vorn::TreeID b) {
    const auto a_saw = doc.frontiers_to_vv(vorn::Frontiers(a.id()));
    const auto b_saw = doc.frontiers_to_vv(vorn::Frontiers(b.id()));
    return a_saw && b_saw && !a_saw->includes_id(b.id()) && !b_saw->includes_id(a.id());
}

// The child of `alt` that holds `node` at some depth.
std::optional<vorn::TreeID> holder_under(const vorn::TreeHandler& nodes, vorn::TreeID node,
                                         vorn::TreeID alt) {
    const vorn::TreeParent wanted = vorn::TreeParent::node(alt);
    for (size_t depth = 0; depth <= Error::max_depth; ++depth) {
        const auto parent = nodes.parent_of(node);
        if (!parent) return std::nullopt;
        if (*parent == wanted) return node;
        const auto up = parent->as_node();
        if (!up) return std::nullopt;
        node = *up;
    }
    return std::nullopt;
}

}  // namespace

Result<vorn::TreeID> Peer::seq_parent(const vorn::TreeHandler& nodes, vorn::TreeID node) {
    const auto before = nodes.parent_of(node);
    const vorn::TreeID seq = TRY(seq_parent_of(nodes, node));
    const auto alt = before ? before->as_node() : std::nullopt;
    if (alt && *alt != seq) {
        wraps_.push_back({*alt, seq, node});
        if (wraps_.size() > wraps_kept) wraps_.erase(wraps_.begin());
    }
    return seq;
}

Result<bool> Peer::rejoin_wrap(const Wrap& wrap) {
    const vorn::TreeHandler nodes = tree();
    // The take may have gone deeper since, into a fork of its own.
    const auto kept = holder_under(nodes, wrap.take, wrap.alt);
    if (!kept || *kept == wrap.seq) return false;
    if (!made_at_once(doc_, *kept, wrap.seq)) return false;
    const vorn::MapHandler kept_meta = TRY(nodes.meta_map(*kept));
    if (read_string_attribute(kept_meta, "kind") != "seq") return false;

    bool moved = false;
    // Nodes that writers who saw only this seq put in it come after it went, too.
    for (const vorn::TreeID child :
         nodes.children(vorn::TreeParent::node(wrap.seq)).value_or(std::vector<vorn::TreeID>{})) {
        const auto position = nodes.get_position(child);
        if (!position) continue;
        moved =
            TRY(nodes.move_at_position(child, vorn::TreeParent::node(*kept), *position)) || moved;
    }
    if (TRY(nodes.is_node_deleted(wrap.seq))) return moved;
    const vorn::MapHandler alt_meta = TRY(nodes.meta_map(wrap.alt));
    const auto lost = read_string_attribute(TRY(nodes.meta_map(wrap.seq)), "ulid");
    const auto active = read_string_attribute(alt_meta, "active");
    if (active && active == lost) {
        if (const auto ulid = read_string_attribute(kept_meta, "ulid"))
            TRY(alt_meta.insert("active", vorn::VornValue::from_str(*ulid)));
    }
    TRY(nodes.delete_node(wrap.seq));
    return true;
}

void Peer::repair_wraps() {
    if (wraps_.empty()) return;
    commit();
    for (const Wrap& wrap : wraps_) {
        const auto rejoined = rejoin_wrap(wrap);
        if (!rejoined) {
            abandon_edit();
        } else if (*rejoined) {
            vorn::commit_with(doc_, vorn::set_commit_origin({}, repair_origin));
        }
    }
}

}  // namespace penloft::core
