// A fork across moves the nodes it takes into its take and copies them into its other take. A
// writer unaware of the fork may carry one of those nodes, or a line it cut off one, out of the
// choice point, as a block move or a fork across of its own does, and the tree keeps that move:
// the other take's copies of what went out would show the words twice when it is in use. So
// would those of a line the fork took whole whose words a rival cut, unaware of it, carried out
// and kept. Those copies go, so each word shows once whichever take is shown. Read from the
// document alone, so that every peer deletes the same copies.
#include <algorithm>
#include <span>
#include <vector>

#include "penloft/core/model/attributes.h"
#include "penloft/core/model/block_nodes.h"
#include "penloft/core/model/moves.h"
#include "penloft/core/model/peer.h"

namespace penloft::core {

namespace {

// The nearest choice point above `node`.
std::optional<vorn::TreeID> choice_point_above(const vorn::TreeHandler& nodes, vorn::TreeID node) {
    for (size_t depth = 0; depth <= Error::max_depth; ++depth) {
        const auto parent = nodes.parent_of(node);
        const auto up = parent ? parent->as_node() : std::nullopt;
        if (!up) return std::nullopt;
        const auto meta = nodes.meta_map(*up);
        if (meta && read_string_attribute(*meta, "kind") == "alt") return up;
        node = *up;
    }
    return std::nullopt;
}

// The nodes the fork across `fork` put into its take under `alt`, as its ops made or moved them
// there; none for a fork of one text, whose takes are texts.
std::vector<vorn::TreeID> taken_into_take(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                                          vorn::TreeID alt, vorn::ID fork) {
    std::vector<vorn::TreeID> taken;
    std::optional<vorn::TreeID> take;
    for (const auto& [id, op] : doc.tree_ops_of_change(fork)) {
        if (id.counter < fork.counter) continue;
        if (!take) {
            if (op.kind != vorn::TreeOp::Kind::Create || op.parent != alt) continue;
            const auto meta = nodes.meta_map(op.target);
            if (!meta || read_string_attribute(*meta, "kind") != "seq") return taken;
            take = op.target;
        } else if (op.parent == *take && op.kind != vorn::TreeOp::Kind::Delete) {
            taken.push_back(op.target);
        } else if (op.parent == alt) {
            break;
        }
    }
    return taken;
}

// The ops of one cut noted on a text: what the cut made, and where it put it then.
struct CutOps {
    vorn::PeerID peer;
    vorn::Counter from;
    vorn::Counter end;
    bool made(vorn::ID id) const {
        return id.peer == peer && id.counter >= from && id.counter < end;
    }
};

// What the moves noted on the nodes the fork took did: the cuts of tails, and which character of
// a node's text each copy a move made stands for.
struct NotedOnTaken {
    std::vector<CutOps> cuts;
    vorn::HashMap<vorn::ID, std::pair<vorn::ContainerID, vorn::ID>> sources;
};
NotedOnTaken noted_on(const vorn::TreeHandler& nodes, std::span<const vorn::TreeID> taken) {
    NotedOnTaken noted;
    for (const vorn::TreeID node : taken) {
        const auto meta = nodes.meta_map(node);
        const auto text = meta ? text_container_of(*meta) : std::nullopt;
        const vorn::VornValue value = meta ? meta->get_value() : vorn::VornValue();
        if (!text || value.kind() != vorn::VornValue::Kind::Map) continue;
        for (const auto& [key, entry] : value.as_map()) {
            const auto move = move_of_key(key);
            if (!move || entry.kind() != vorn::VornValue::Kind::String) continue;
            const auto note = read_move_value(entry.as_string());
            if (!note) continue;
            if (note->cut_tail == true)
                noted.cuts.push_back({move->peer, move->counter, note->end});
            size_t n = 0;
            for (const auto& [to, made] : note->copies) {
                for (const vorn::ID copy : made) {
                    if (n < note->taken.size())
                        noted.sources.try_emplace(copy, text->id(), note->taken[n]);
                    ++n;
                }
            }
        }
    }
    return noted;
}

}  // namespace

std::vector<std::pair<vorn::ContainerID, vorn::ID>> Peer::forked_copies_carried_out() {
    std::vector<std::pair<vorn::ContainerID, vorn::ID>> out;
    const vorn::TreeHandler nodes = tree();
    // Whether a node carried out of `alt` stands where a change unaware of `fork` put it, beside
    // the choice point: in another's take that `alt` stands outside, it is that fork's copy to
    // show, and crossing forks each keep theirs.
    const auto put_out_unaware = [&](vorn::TreeID node, vorn::TreeID alt, vorn::ID fork,
                                     std::span<const CutOps> cuts) {
        const auto deleted = nodes.is_node_deleted(node);
        if (!deleted || *deleted || lies_under(nodes, node, alt)) return false;
        const auto other = choice_point_above(nodes, node);
        if (other && !lies_under(nodes, alt, *other)) return false;
        // A line a cut made and nothing moved on since lies where the repairs of that cut put it.
        const auto last = nodes.last_move_of(node);
        if (!last || std::ranges::any_of(cuts, [&](const CutOps& cut) {
                return cut.made(node.id()) && cut.made(*last);
            }))
            return false;
        return !change_saw(doc_, *last, fork);
    };
    const Result<void> visited = visit_forks_with_unseen_changes(
        carried_out_checked_,
        [&](vorn::TreeID alt, vorn::ID fork, const vorn::VersionVector&,
            const vorn::VersionVector&) -> Result<void> {
            const auto meta = nodes.meta_map(alt);
            const vorn::VornValue value = meta ? meta->get_value() : vorn::VornValue();
            if (value.kind() != vorn::VornValue::Kind::Map) return {};
            const auto entry = value.as_map().find(fork_copy_key(fork));
            if (entry == value.as_map().end() ||
                entry->second.kind() != vorn::VornValue::Kind::String)
                return {};
            const auto note = read_move_value(entry->second.as_string());
            if (!note) return {};
            std::vector<vorn::ContainerID> texts;
            const std::vector<vorn::TreeID> taken_nodes = taken_into_take(doc_, nodes, alt, fork);
            const NotedOnTaken noted = noted_on(nodes, taken_nodes);
            for (const vorn::TreeID node : taken_nodes) {
                const auto node_meta = nodes.meta_map(node);
                if (const auto text = node_meta ? text_container_of(*node_meta) : std::nullopt)
                    texts.push_back(text->id());
            }
            if (texts.empty()) return {};
            // Whether the character the fork copied, or a later move's copy of it, stands in a
            // node put out of the choice point unaware of the fork.
            const auto carried_out = [&](vorn::ID taken) {
                const vorn::ID ids[] = {taken};
                const auto text = std::ranges::find_if(texts, [&](const vorn::ContainerID& each) {
                    return holds_any(doc_, each, ids);
                });
                if (text == texts.end()) return false;
                // A move's copy that the fork took, lost since to a rival move of the same
                // character, stands where the rival's copy does.
                std::pair<vorn::ContainerID, vorn::ID> from{*text, taken};
                const auto source = noted.sources.find(taken);
                const auto now = place_now(doc_, *text, taken);
                if (now && !now->present && source != noted.sources.end()) from = source->second;
                for (const auto& [held_in, copy] : with_later_copies({from})) {
                    const auto at = place_now(doc_, held_in, copy);
                    const auto holder = node_of_text_container(held_in);
                    const auto live = holder ? node_by_ulid(*holder) : std::nullopt;
                    if (at && at->present && live && put_out_unaware(*live, alt, fork, noted.cuts))
                        return true;
                }
                return false;
            };
            size_t n = 0;
            for (const auto& [node, made] : note->copies) {
                const auto target = text_lookup(node);
                for (const vorn::ID copy : made) {
                    const vorn::ID taken = n < note->taken.size() ? note->taken[n] : no_copy;
                    ++n;
                    if (!target || taken == no_copy || copy == no_copy) continue;
                    const auto at = place_now(doc_, target->id(), copy);
                    if (at && at->present && carried_out(taken))
                        out.emplace_back(target->id(), copy);
                }
            }
            return {};
        });
    if (!visited) return {};
    return out;
}

}  // namespace penloft::core
