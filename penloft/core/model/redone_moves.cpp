// A redo that moves text again. Undoing Enter, a fork or a paste deleted the texts the step made
// and gave their characters back to where they came from; redoing it remakes those texts and
// takes the given-back characters out of there again. Another writer who saw the undo but not
// yet the redo types among them: like any move's, the redo's repair carries that into the
// remade texts. The characters taken need not lie at an end of their text, since others may have
// typed around them since the undo.
#include <algorithm>

#include "penloft/core/model/attributes.h"
#include "penloft/core/model/peer.h"
#include "penloft/core/model/rope.h"
#include "vorn/doc/container_access.h"
#include "vorn/doc/cursor_resolution.h"

namespace penloft::core {

namespace {

using Unit = vorn::TextHandler::PosUnit;

// Where a character stands in its text, or stood if it is gone, and whether it is there.
std::optional<std::pair<uint64_t, bool>> place_of(const vorn::VornDoc& doc,
                                                  const vorn::ContainerID& text, vorn::ID id) {
    const auto resolved = vorn::cursor_position(doc, vorn::Cursor{id, text, vorn::Side::Middle, 0});
    if (!resolved) return std::nullopt;
    return std::pair(resolved->position.index, resolved->position.side == vorn::Side::Middle);
}

// A character the redo took: where it stood in its text, and the letter of the remade text
// that stands for it.
struct Took {
    uint64_t place = 0;
    size_t letter = 0;
};

// What others wrote in `source` among the characters the redo took (`took`, by place) since the
// undo goes with them, into the remade text before the letter of the one it stood before; from
// the last back, so that the places further on still hold. Per taken character: the characters
// that went before it and their copies.
Result<std::vector<std::vector<std::pair<vorn::ID, vorn::ID>>>> carry_among(
    const vorn::VornDoc& doc, const vorn::TextHandler& source, const vorn::TextHandler& remade,
    std::span<const Took> took, std::span<const vorn::ID> letters) {
    std::vector<std::vector<std::pair<vorn::ID, vorn::ID>>> among(took.size());
    for (size_t k = took.size(); k-- > 1;) {
        const uint64_t start = took[k - 1].place;
        const uint64_t count = took[k].place - start;
        if (count == 0) continue;
        const auto letter = place_of(doc, remade.id(), letters[took[k].letter]);
        if (!letter || !letter->second) continue;
        uint64_t at = letter->first;
        for (const vorn::TextDelta& run : TRY(source.slice(start, start + count, Unit::Unicode))) {
            const auto* insert = std::get_if<vorn::TextDeltaInsert>(&run);
            if (!insert) continue;
            const uint64_t n = utf8_char_count(insert->insert);
            TRY(remade.insert(at, insert->insert, Unit::Unicode));
            TRY(set_styles(remade, at, at + n, insert->attributes.value_or(vorn::StyleMap{})));
            at += n;
        }
        const std::vector<vorn::ID> ids = source.ids_in(start, count);
        const std::vector<vorn::ID> copies = remade.ids_in(letter->first, count);
        for (size_t i = 0; i < ids.size() && i < copies.size(); ++i)
            among[k].emplace_back(ids[i], copies[i]);
    }
    if (took.back().place > took.front().place)
        TRY(source.delete_(took.front().place, took.back().place - took.front().place,
                           Unit::Unicode));
    return among;
}

}  // namespace

Result<void> Peer::record_redone_moves(vorn::CounterSpan reverted, vorn::Counter revert_start,
                                       std::span<const vorn::TreeDiffItem> items,
                                       const vorn::HashMap<vorn::ContainerID, int64_t>& shrunk) {
    const vorn::PeerID me = doc_.peer_id();
    const vorn::TreeHandler nodes = tree();
    const auto made_by_undo = [&](const MoveRecord& record) {
        return record.out_of_deleted_text && record.pieces.size() == 1 && record.move.peer == me &&
               record.move.counter >= reverted.start && record.move.counter < reverted.end;
    };
    const auto ulid_of_meta = [&](const vorn::ContainerID& meta) -> std::optional<Ulid> {
        const auto map = nodes.meta_map(vorn::TreeID{meta.peer(), meta.counter()});
        return map ? read_ulid_attribute(*map) : std::nullopt;
    };
    vorn::VersionVector repaired = doc_.oplog_vv();
    if (revert_start > 0) {
        repaired.set(me, revert_start);
    } else {
        repaired.remove(me);
    }

    // One move per text the redo took from, with a piece per text it remade.
    struct Building {
        MoveRecord record;
        uint64_t redo_took = 0;
    };
    std::vector<Building> made;
    for (const vorn::TreeDiffItem& item : items) {
        if (!item.action.get<vorn::TreeDiffAction::Create>()) continue;
        const auto meta = nodes.meta_map(item.target);
        if (!meta) continue;
        const auto remade = text_container_of(*meta);
        const auto ulid = read_ulid_attribute(*meta);
        if (!remade || !ulid) continue;
        const auto undone = std::ranges::find_if(moves_, [&](const MoveRecord& record) {
            return made_by_undo(record) && ulid_of_meta(record.source_meta) == ulid;
        });
        if (undone == moves_.end()) continue;
        const std::vector<vorn::ID> letters = remade->ids_in(0, remade->len());
        if (letters.size() != undone->letter_copies.size()) continue;
        const vorn::ContainerID from = undone->pieces.front().target;
        const Ulid from_node = undone->pieces.front().node;
        std::vector<Took> took;
        for (size_t i = 0; i < letters.size(); ++i) {
            const vorn::ID copy = undone->letter_copies[i];
            if (copy == no_copy) continue;
            if (const auto at = place_of(doc_, from, copy); at && !at->second)
                took.push_back({at->first, i});
        }
        if (took.empty()) continue;
        std::ranges::stable_sort(took, {}, &Took::place);
        const vorn::TextHandler source = vorn::get_text(doc_, from);
        auto building = std::ranges::find_if(
            made, [&](const Building& each) { return each.record.source == from; });
        if (building == made.end()) {
            const auto source_node = find_node(from_node);
            if (!source_node) continue;
            made.push_back({{from,
                             TRY(nodes.meta_map(*source_node)).id(),
                             vorn::ID{me, revert_start},
                             true,
                             {},
                             repaired,
                             source.len(),
                             {},
                             {},
                             {},
                             {},
                             false,
                             {}},
                            0});
            building = made.end() - 1;
        }
        MoveRecord& record = building->record;
        building->redo_took += took.size();

        const auto among = TRY(carry_among(doc_, source, *remade, took, letters));
        MovedPiece piece{remade->id(), {}, {}, letters[took.front().letter], {}, *ulid};
        for (size_t k = 0; k < took.size(); ++k) {
            for (const auto& [origin, copy] : among[k]) {
                piece.origins.push_back(origin);
                piece.twins.push_back(copy);
            }
            piece.origins.push_back(undone->letter_copies[took[k].letter]);
            piece.twins.push_back(letters[took[k].letter]);
        }
        for (size_t i = 0; i < piece.twins.size(); ++i)
            record.claims.push_back({piece.origins[i], remade->id(), *ulid, piece.twins[i]});
        record.pieces.push_back(std::move(piece));
    }

    for (auto& [record, redo_took] : made) {
        // Had another writer deleted one of those characters first, the redo could not have
        // taken them all, and the stretch would not read as it found it.
        const auto by = shrunk.find(record.source);
        if (by == shrunk.end() || by->second < static_cast<int64_t>(redo_took)) continue;
        record.source_len += static_cast<uint64_t>(by->second);
        for (const MovedPiece& piece : record.pieces)
            record.taken.insert(record.taken.end(), piece.origins.begin(), piece.origins.end());
        record.note.end = doc_.oplog_vv().get_or_zero(me);
        record.note.taken = record.taken;
        for (const MovedPiece& piece : record.pieces)
            record.note.copies.emplace_back(piece.node, piece.twins);
        TRY(vorn::get_map(doc_, record.source_meta)
                .insert(move_key(record.move), vorn::VornValue::from_str(move_value(record.note))));
        std::ranges::sort(record.taken);
        keep_move(std::move(record));
    }
    return {};
}

}  // namespace penloft::core
