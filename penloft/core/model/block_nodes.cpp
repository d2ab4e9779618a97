/*
 * Answers questions about single nodes straight from the stored tree, reading meta maps and parent
 * links on each call and keeping no state. A node that cannot be read counts as a plain no, so
 * callers get no error to handle. The kind tests at the top serve the structural ones below them,
 * and `cut_from` relies on the notes a text keeps in its own map.
 */
#include "penloft/core/model/block_nodes.h"

#include <algorithm>

#include "penloft/core/model/attributes.h"
#include "penloft/core/model/errors.h"
#include "penloft/core/model/marker_kind.h"
#include "penloft/core/model/moves.h"
#include "vorn/handler/tree_handler.h"

namespace penloft::core {

bool is_marker(const vorn::TreeHandler& nodes, vorn::TreeID node) {
    const auto meta = nodes.meta_map(node);
    return meta && kind_or_kindless(*meta) == "marker";
}

bool is_text(const vorn::TreeHandler& nodes, vorn::TreeID node) {
    const auto meta = nodes.meta_map(node);
    return meta && kind_or_kindless(*meta) == "text";
}

bool is_paragraph_break(const vorn::TreeHandler& nodes, vorn::TreeID node) {
    const auto meta = nodes.meta_map(node);
    return meta && kind_or_kindless(*meta) == "marker" &&
           read_string_attribute(*meta, "marker") == MarkerKind::para().name();
}

bool forks_a_word(const vorn::TreeHandler& nodes, vorn::TreeID node) {
    if (is_text(nodes, node) || is_marker(nodes, node)) return false;
    const auto takes = nodes.children(vorn::TreeParent::node(node));
    // The check for no takes is needed because `all_of` holds for an empty range.
    return takes && !takes->empty() &&
           std::ranges::all_of(*takes, [&](vorn::TreeID take) { return is_text(nodes, take); });
}

// Climbs from the node to its parent and on to that one's parent, which must be of kind "alt".
bool hangs_in_take(const vorn::TreeHandler& nodes, vorn::TreeID node) {
    const auto parent = nodes.parent_of(node);
    const auto seq = parent ? parent->as_node() : std::nullopt;
    const auto above = seq ? nodes.parent_of(*seq) : std::nullopt;
    const auto alt = above ? above->as_node() : std::nullopt;
    if (!alt) return false;
    const auto meta = nodes.meta_map(*alt);
    return meta && kind_or_kindless(*meta) == "alt";
}

std::vector<vorn::TreeID> seqs_holding(const vorn::TreeHandler& nodes,
                                       std::span<const vorn::TreeID> moved) {
    std::vector<vorn::TreeID> seqs;
    for (const vorn::TreeID node : moved) {
        const auto parent = nodes.parent_of(node);
        if (parent && parent->as_node()) seqs.push_back(*parent->as_node());
    }
    // `unique` drops only neighbours that are equal, so the ids are sorted first.
    std::ranges::sort(seqs);
    seqs.erase(std::unique(seqs.begin(), seqs.end()), seqs.end());
    return seqs;
}

bool cut_from(const vorn::TreeHandler& nodes, vorn::TreeID text, vorn::TreeID node, CutEnd end) {
    const auto meta = nodes.meta_map(text);
    if (!meta) return false;
    const vorn::VornValue value = meta->get_value();
    if (value.kind() != vorn::VornValue::Kind::Map) return false;
    for (const auto& [key, entry] : value.as_map()) {
        const auto move = move_of_key(key);
        if (!move || entry.kind() != vorn::VornValue::Kind::String) continue;
        const auto note = read_move_value(entry.as_string());
        // `either` takes both sorts of note; otherwise the note's `cut_tail` must match the end
        // asked for.
        if (!note || (end != CutEnd::either && note->cut_tail != (end == CutEnd::tail))) continue;
        // A note covers a half-open range of one peer's counters: with counter 10 in the key and
        // end 13 in the value, nodes 10, 11 and 12 match.
        if (node.peer == move->peer && node.counter >= move->counter && node.counter < note->end)
            return true;
    }
    return false;
}

bool lies_under(const vorn::TreeHandler& nodes, vorn::TreeID node, vorn::TreeID ancestor) {
    // The walk starts at the parent, so a node does not lie under itself. The bound ends it after
    // a fixed number of steps, and a deeper ancestor reads as no.
    for (size_t depth = 0; depth <= Error::max_depth; ++depth) {
        const auto parent = nodes.parent_of(node);
        const auto up = parent ? parent->as_node() : std::nullopt;
        if (!up) return false;
        if (*up == ancestor) return true;
        node = *up;
    }
    return false;
}

}  // namespace penloft::core
