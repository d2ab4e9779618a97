// A redo that moves text again. Undoing Enter, a fork or a paste deleted the texts the step made
// and gave their characters back to where they came from; redoing it remakes those texts and
// takes the given-back characters out of there again. Another writer who saw the undo but not
// yet the redo types among them: like any move's, the redo's repair carries that into the
// remade texts. The characters taken need not lie at an end of their text, since others may have
// typed around them since the undo. What the mover saw typed among them before redoing stays
// where it was typed: the remade texts hold just the letters the undo took away, since a later
// redo of an older step lands on them by place. A letter whose given-back character another
// writer deleted before the redo goes again, as that deletion would have taken it from the
// remade text had it come later.
#include <algorithm>
#include <utility>

#include "penloft/core/model/attributes.h"
#include "penloft/core/model/peer.h"
#include "penloft/core/model/rope.h"
#include "vorn/common/key_hasher.h"
#include "vorn/doc/container_access.h"
#include "vorn/doc/cursor_resolution.h"

namespace penloft::core {

namespace {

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

// What the redo did to a text: the runs it deleted, each as its place afterwards and its
// length, and how many characters it inserted.
struct Deletions {
    std::vector<std::pair<uint64_t, uint64_t>> runs;
    uint64_t deleted = 0;
    uint64_t inserted = 0;
};

Deletions deletions_in(std::span<const vorn::TextDelta> delta) {
    Deletions out;
    uint64_t pos = 0;
    for (const vorn::TextDelta& item : delta) {
        if (const auto* retain = std::get_if<vorn::TextDeltaRetain>(&item)) {
            pos += retain->retain;
        } else if (const auto* removed = std::get_if<vorn::TextDeltaDelete>(&item)) {
            out.runs.emplace_back(pos, removed->delete_);
            out.deleted += removed->delete_;
        } else if (const auto* inserted = std::get_if<vorn::TextDeltaInsert>(&item)) {
            const uint64_t n = utf8_char_count(inserted->insert);
            pos += n;
            out.inserted += n;
        }
    }
    return out;
}

// Where the copies of `gone` (letters whose copy left `text`, in the letters' order) stood. A
// deleted character's place is dear to look up. The undo gave the copies back in the letters'
// order and others cannot reorder them, so when the redo deleted as many characters as are gone,
// they are those, and its runs give the places in order.
std::vector<Took> places_taken(const vorn::VornDoc& doc, const vorn::ContainerID& text,
                               const Deletions& deletions, std::span<const size_t> gone,
                               std::span<const vorn::ID> letter_copies) {
    std::vector<Took> took;
    if (deletions.deleted == gone.size()) {
        for (const auto& [place, count] : deletions.runs) {
            for (uint64_t i = 0; i < count; ++i)
                took.push_back({place, gone[took.size()]});
        }
        return took;
    }
    for (const size_t letter : gone) {
        if (const auto at = place_of(doc, text, letter_copies[letter]); at && !at->second)
            took.push_back({at->first, letter});
    }
    std::ranges::stable_sort(took, {}, &Took::place);
    return took;
}

// Deletes the letters at `places` (ascending) of `text`, a run at a time from the end.
Result<void> delete_letters(const vorn::TextHandler& text, std::span<const size_t> places) {
    for (size_t end = places.size(); end > 0;) {
        size_t first = end - 1;
        while (first > 0 && places[first - 1] + 1 == places[first])
            --first;
        TRY(text.delete_(places[first], end - first, vorn::TextHandler::PosUnit::Unicode));
        end = first;
    }
    return {};
}

}  // namespace

vorn::HashSet<vorn::ID> Peer::given_back_gone() const {
    vorn::HashSet<vorn::ID> gone;
    vorn::HashMap<vorn::ContainerID, vorn::HashSet<vorn::ID>> present;
    for (const MoveRecord& record : moves_) {
        if (record.letter_copies.empty() || record.pieces.empty()) continue;
        const vorn::ContainerID& text = record.pieces.front().target;
        auto found = present.find(text);
        if (found == present.end()) {
            const vorn::TextHandler given = vorn::get_text(doc_, text);
            const std::vector<vorn::ID> kept = given.ids_in(0, given.len());
            found = present.emplace(text, vorn::HashSet<vorn::ID>(kept.begin(), kept.end())).first;
        }
        for (const vorn::ID copy : record.letter_copies) {
            if (copy != no_copy && !found->second.contains(copy)) gone.insert(copy);
        }
    }
    return gone;
}

Result<void> Peer::record_redone_moves(
    vorn::CounterSpan reverted, vorn::Counter revert_start,
    std::span<const vorn::TreeDiffItem> items,
    const vorn::HashMap<vorn::ContainerID, std::vector<std::vector<vorn::TextDelta>>>&
        texts_changed,
    const vorn::HashSet<vorn::ID>& deleted_before) {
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
    std::vector<MoveRecord> made;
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
        // No later redo remakes this text from this undo's record: an undo of the redo makes
        // one of its own. So its copies need not be looked after any more.
        const std::vector<vorn::ID> copies = std::exchange(undone->letter_copies, {});
        const vorn::ContainerID from = undone->pieces.front().target;
        const Ulid from_node = undone->pieces.front().node;
        const vorn::TextHandler source = vorn::get_text(doc_, from);
        const std::vector<vorn::ID> kept = source.ids_in(0, source.len());
        const vorn::HashSet<vorn::ID> present(kept.begin(), kept.end());
        std::vector<size_t> gone;
        std::vector<size_t> deleted_by_others;
        for (size_t i = 0; i < letters.size(); ++i) {
            const vorn::ID copy = copies[i];
            if (copy == no_copy || present.contains(copy)) continue;
            (deleted_before.contains(copy) ? deleted_by_others : gone).push_back(i);
        }
        TRY(delete_letters(*remade, deleted_by_others));
        const auto changed = texts_changed.find(from);
        if (changed == texts_changed.end() || changed->second.size() != 1) continue;
        const Deletions deletions = deletions_in(changed->second.front());
        const std::vector<Took> took = places_taken(doc_, from, deletions, gone, copies);
        // A character gone that the redo did not take: the stretch would not read as it found it.
        if (took.empty() || took.size() > deletions.deleted) continue;
        auto building = std::ranges::find(made, from, &MoveRecord::source);
        if (building == made.end()) {
            const auto source_node = find_node(from_node);
            if (!source_node) continue;
            made.push_back({from,
                            TRY(nodes.meta_map(*source_node)).id(),
                            vorn::ID{me, revert_start},
                            true,
                            {},
                            repaired,
                            source.len() + deletions.deleted - deletions.inserted,
                            {},
                            {},
                            {},
                            {},
                            false,
                            {}});
            building = made.end() - 1;
        }
        MoveRecord& record = *building;

        MovedPiece piece{remade->id(), {}, {}, letters[took.front().letter], {}, *ulid};
        for (const Took& each : took) {
            piece.origins.push_back(copies[each.letter]);
            piece.twins.push_back(letters[each.letter]);
        }
        for (size_t i = 0; i < piece.twins.size(); ++i)
            record.claims.push_back({piece.origins[i], remade->id(), *ulid, piece.twins[i]});
        record.pieces.push_back(std::move(piece));
    }

    for (MoveRecord& record : made) {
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
