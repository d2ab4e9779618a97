// An undo of Enter or a paste deletes the text the step made and gives its characters back to
// the text they were cut from. Another writer who had forked that whole text left a choice point
// around it: with the text gone, its other takes would show those words a second time beside
// the characters given back, so a choice point that holds nothing else goes too. A take where
// anyone wrote something of their own keeps the choice point. A fork across that took the text
// whole into its take copied it whole into the others: those copies go with it, but one where
// anyone wrote something of their own.
#include <algorithm>
#include <map>
#include <optional>

#include "penloft/core/model/attributes.h"
#include "penloft/core/model/moves.h"
#include "penloft/core/model/peer.h"

namespace penloft::core {

namespace {

// What the forks noted in the choice point's meta map copied, per text they made.
std::map<Ulid, vorn::HashSet<vorn::ID>> fork_copies(const vorn::MapHandler& meta) {
    std::map<Ulid, vorn::HashSet<vorn::ID>> copies;
    const vorn::VornValue value = meta.get_value();
    if (value.kind() != vorn::VornValue::Kind::Map) return copies;
    for (const auto& [key, entry] : value.as_map()) {
        if (!fork_of_key(key) || entry.kind() != vorn::VornValue::Kind::String) continue;
        const auto note = read_move_value(entry.as_string());
        if (!note) continue;
        for (const auto& [node, made] : note->copies) copies[node].insert(made.begin(), made.end());
    }
    return copies;
}

bool holds_only_copies(const vorn::TreeHandler& nodes, vorn::TreeID take,
                       const std::map<Ulid, vorn::HashSet<vorn::ID>>& copies) {
    const auto meta = nodes.meta_map(take);
    if (!meta) return false;
    const auto text = text_container_of(*meta);
    const auto ulid = read_ulid_attribute(*meta);
    if (!text || !ulid) return false;
    const auto copied = copies.find(*ulid);
    if (copied == copies.end()) return false;
    const std::vector<vorn::ID> held = text->ids_in(0, text->len());
    return std::ranges::all_of(held, [&](vorn::ID id) { return copied->second.contains(id); });
}

// The texts into which the forks noted in a choice point's meta map `alt_meta` copied nothing but
// characters of `text`, as the first stretch each took: a fork that took `text` whole from its
// start. One that took text before it into its take holds what the undo gives back there too.
std::vector<Ulid> first_copies_of_text(const vorn::VornDoc& doc, const vorn::MapHandler& alt_meta,
                                       const vorn::ContainerID& text) {
    std::vector<Ulid> found;
    const vorn::VornValue value = alt_meta.get_value();
    if (value.kind() != vorn::VornValue::Kind::Map) return found;
    for (const auto& [key, entry] : value.as_map()) {
        if (!fork_of_key(key) || entry.kind() != vorn::VornValue::Kind::String) continue;
        const auto note = read_move_value(entry.as_string());
        if (!note || note->copies.empty()) continue;
        const auto& [node, made] = note->copies.front();
        const size_t count = std::min(made.size(), note->taken.size());
        const std::span<const vorn::ID> sources(note->taken.data(), count);
        if (count > 0 && std::ranges::all_of(sources, [&](vorn::ID id) {
                const vorn::ID one[] = {id};
                return holds_any(doc, text, one);
            }))
            found.push_back(node);
    }
    return found;
}

}  // namespace

Result<bool> Peer::drop_forks_of_undone_texts(std::span<const vorn::TreeDiffItem> items) {
    const vorn::TreeHandler nodes = tree();
    bool dropped = false;
    for (const vorn::TreeDiffItem& item : items) {
        // The revert may move the text out before it deletes it.
        std::optional<vorn::TreeID> alt;
        if (const auto* deleted = item.action.get<vorn::TreeDiffAction::Delete>())
            alt = deleted->old_parent.as_node();
        if (const auto* moved = item.action.get<vorn::TreeDiffAction::Move>())
            alt = moved->old_parent.as_node();
        if (!alt || !TRY(nodes.is_node_deleted(item.target)) || TRY(nodes.is_node_deleted(*alt)))
            continue;
        const vorn::MapHandler meta = TRY(nodes.meta_map(*alt));
        if (read_string_attribute(meta, "kind") == "seq") {
            if (TRY(drop_copies_of_undone_text_in_other_takes(item.target, *alt))) dropped = true;
            continue;
        }
        if (read_string_attribute(meta, "kind") != "alt") continue;
        const auto copies = fork_copies(meta);
        const std::vector<vorn::TreeID> takes =
            nodes.children(vorn::TreeParent::node(*alt)).value_or(std::vector<vorn::TreeID>{});
        if (takes.empty() || !std::ranges::all_of(takes, [&](vorn::TreeID take) {
                return holds_only_copies(nodes, take, copies);
            }))
            continue;
        TRY(nodes.delete_node(*alt));
        dropped = true;
    }
    return dropped;
}

Result<bool> Peer::drop_copies_of_undone_text_in_other_takes(vorn::TreeID text, vorn::TreeID take) {
    const vorn::TreeHandler nodes = tree();
    const auto above = nodes.parent_of(take);
    const auto alt = above ? above->as_node() : std::nullopt;
    if (!alt || TRY(nodes.is_node_deleted(*alt))) return false;
    const vorn::MapHandler alt_meta = TRY(nodes.meta_map(*alt));
    const auto text_meta = nodes.meta_map(text);
    const auto container = text_meta ? text_container_of(*text_meta) : std::nullopt;
    if (read_string_attribute(alt_meta, "kind") != "alt" || !container) return false;
    const auto copies = fork_copies(alt_meta);
    bool dropped = false;
    for (const Ulid& ulid : first_copies_of_text(doc_, alt_meta, container->id())) {
        const auto copy = node_by_ulid(ulid);
        const auto copy_take = copy ? nodes.parent_of(*copy) : std::nullopt;
        const auto copy_seq = copy_take ? copy_take->as_node() : std::nullopt;
        if (!copy_seq || *copy_seq == take || nodes.parent_of(*copy_seq) != above ||
            TRY(nodes.is_node_deleted(*copy)) || !holds_only_copies(nodes, *copy, copies))
            continue;
        TRY(nodes.delete_node(*copy));
        dropped = true;
    }
    return dropped;
}

}  // namespace penloft::core
