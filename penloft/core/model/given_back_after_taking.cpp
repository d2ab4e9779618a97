// A revert that deletes the text it made gives the characters there back into the text they
// came from. An undo that did not see it may have deleted that text, and carries out what
// others typed there; what the revert gave back counts as typed. But where the undo had already
// taken the characters they stand for out of the revert's text, deleting its writer's words or
// giving the rest back itself, a carry of them would bring deleted words back or show words
// twice. Those the undo never met there are carried as any typing is. Read from the document
// alone: the notes in the deleted nodes' meta maps and what each change had seen.
#include <algorithm>

#include "penloft/core/model/attributes.h"
#include "penloft/core/model/moves.h"
#include "vorn/common/key_hasher.h"
#include "vorn/doc/commit.h"
#include "vorn/doc/container_access.h"

namespace penloft::core {

namespace {

// Where a move's note in `meta` says `copy` came from: the move and the character it stands for.
std::optional<std::pair<vorn::ID, vorn::ID>> noted_origin(const vorn::VornValue& meta, vorn::ID copy) {
    if (meta.kind() != vorn::VornValue::Kind::Map) return std::nullopt;
    for (const auto& [key, entry] : meta.as_map()) {
        const auto move = move_of_key(key);
        if (!move || entry.kind() != vorn::VornValue::Kind::String) continue;
        const auto note = read_move_value(entry.as_string());
        if (!note) continue;
        size_t n = 0;
        for (const auto& [node, made] : note->copies) {
            for (const vorn::ID each : made) {
                if (each == copy && n < note->taken.size()) return std::pair{*move, note->taken[n]};
                ++n;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<vorn::ID> given_back_after_their_taking(const vorn::VornDoc& doc, vorn::ID undo,
                                                    std::span<const vorn::ID> typed) {
    std::vector<vorn::ID> out;
    const vorn::TreeHandler nodes = vorn::get_tree(doc, tree_name);
    const vorn::VersionVector now = doc.oplog_vv();
    const auto undo_saw = now.includes_id(undo) ? doc.frontiers_to_vv(vorn::Frontiers(undo)) : std::nullopt;
    if (!undo_saw) return out;
    // Per revert's move: its text's characters when it took them, and once the undo had acted.
    vorn::HashMap<vorn::ID, std::pair<std::vector<vorn::ID>, std::vector<vorn::ID>>> reads;
    for (const vorn::ID id : typed) {
        for (const auto& [op, tree_op] : doc.tree_ops_of_change(id)) {
            if (tree_op.kind != vorn::TreeOp::Kind::Delete) continue;
            const auto meta = nodes.meta_map(tree_op.target);
            if (!meta) continue;
            const auto origin = noted_origin(meta->get_value(), id);
            const auto text = origin ? text_container_of(*meta) : std::nullopt;
            if (!text) continue;
            // Edits still open are no change yet: their past cannot be read.
            if (!now.includes_id(origin->first)) break;
            auto read = reads.find(origin->first);
            if (read == reads.end()) {
                const auto revert_saw = doc.frontiers_to_vv(vorn::Frontiers(origin->first));
                // Read where the document's state stands, which the repair's open edits may have
                // moved.
                vorn::commit_with(doc, vorn::set_commit_origin({}, repair_origin));
                auto past = vorn::TextPast::of(doc, text->id());
                if (!revert_saw || !past || !past->move_to(doc, *revert_saw)) break;
                std::vector<vorn::ID> there = past->ids();
                // The undo's deletions may come after its move: its writer's changes up to the
                // first that saw the revert count with it.
                vorn::VersionVector after = *revert_saw;
                after.extend_max(*undo_saw);
                const vorn::Counter undo_writers = version_without(doc, now, origin->first).get_or_zero(undo.peer);
                if (undo_writers > after.get_or_zero(undo.peer)) after.set(undo.peer, undo_writers);
                // No version of the document when those changes saw others it lacks.
                if (doc.frontiers_to_vv(doc.vv_to_frontiers(after)) != after || !past->move_to(doc, after))
                    break;
                std::vector<vorn::ID> left = past->ids();
                std::ranges::sort(there);
                std::ranges::sort(left);
                read = reads.try_emplace(origin->first, std::move(there), std::move(left)).first;
            }
            // There when the revert took it, gone once the undo had acted too.
            const auto& [there, left] = read->second;
            if (std::ranges::binary_search(there, origin->second) &&
                !std::ranges::binary_search(left, origin->second))
                out.push_back(id);
            break;
        }
    }
    std::ranges::sort(out);
    return out;
}

}  // namespace penloft::core
