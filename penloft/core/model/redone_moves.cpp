// A redo that moves text again. Undoing Enter, a fork or a paste deleted the texts the step made
// and gave their characters back to where they came from; redoing it remakes those texts and
// takes the given-back characters out of there again. Another writer who saw the undo but not
// yet the redo types among them: like any move's, the redo's repair carries that into the
// remade texts. The characters taken need not lie at an end of their text, since others may have
// typed around them since the undo. Words that a writer unaware of the undo typed into a text
// it deleted, which the undo's repairs carried out of there, go back into the remade text beside
// the letters they followed, and what those repairs carry later goes there too. So do words
// others typed among the given-back characters the redo takes, having seen the undo, as the
// redo's repair would have carried them had they come later; typed at the edge of those
// characters they cannot be told from the text around them, and stay. A letter whose given-back
// character another writer deleted before the redo goes again, as that deletion would have taken it
// from the remade text had it come later; so does one given back into a text deleted since, and
// with it its copy in the other takes of a remade fork.
#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

#include "penloft/core/model/attributes.h"
#include "penloft/core/model/peer.h"
#include "penloft/core/model/rope.h"
#include "vorn/common/key_hasher.h"
#include "vorn/doc/container_access.h"
#include "vorn/doc/cursor_resolution.h"
#include "vorn/handler/text_shown_ids.h"

namespace penloft::core {

namespace {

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
    std::vector<vorn::ID> sought;
    sought.reserve(gone.size());
    for (const size_t letter : gone)
        sought.push_back(letter_copies[letter]);
    const auto places = vorn::text_positions(doc, text, sought);
    if (!places) return took;
    for (size_t i = 0; i < gone.size(); ++i) {
        if (const auto& at = (*places)[i]; at && at->side != vorn::Side::Middle)
            took.push_back({at->index, gone[i]});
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

// Gives each letter of `remade` (`dropped` ones deleted) whose given-back character the redo
// took the styles that character had before the redo, where they differ from its own.
Result<void> restyle_letters(const vorn::TextHandler& remade, std::span<const vorn::ID> copies,
                             const std::vector<bool>& dropped,
                             const vorn::HashSet<vorn::ID>& present,
                             const vorn::HashMap<vorn::ID, vorn::StyleMap>& styles_before) {
    if (styles_before.empty()) return {};
    std::vector<vorn::StyleMap> own;
    for (const vorn::TextDelta& run : remade.to_delta()) {
        const auto* insert = std::get_if<vorn::TextDeltaInsert>(&run);
        if (!insert) continue;
        own.insert(own.end(), utf8_char_count(insert->insert),
                   insert->attributes.value_or(vorn::StyleMap{}));
    }
    uint64_t at = 0;
    for (size_t i = 0; i < copies.size() && at < own.size(); ++i) {
        if (dropped[i]) continue;
        const auto before = styles_before.find(copies[i]);
        if (copies[i] != no_copy && !present.contains(copies[i]) &&
            before != styles_before.end() && before->second != own[at])
            TRY(set_styles(remade, at, at + 1, before->second));
        ++at;
    }
    return {};
}

// A word one of the undo's repairs carried into the source, which the redo takes along into
// the remade text: where it stands in the source, that character, and its copy.
struct CarriedWord {
    uint64_t place = 0;
    vorn::ID origin;
    vorn::ID twin;
};

// Points the undo's move out of a deleted text at the text the redo remade of it, so that what
// a writer unaware of the undo types into the deleted text from now on lands there: each of its
// `letters` stands for its remade one (none for those `dropped`). The words its repairs carried
// into the source so far, still there (`kept` its characters), are put into `remade` beside the
// letter they followed, and so are those typed among the letters the redo took (`seen`: each
// one's place in `kept` and the letter it follows); all are returned in the source's order, and
// the caller takes them out of the source.
Result<std::vector<CarriedWord>> follow_remade(
    MoveRecord& undone, std::span<const vorn::ID> letters, std::span<const vorn::ID> remade_letters,
    const std::vector<bool>& dropped, std::span<const std::pair<uint64_t, size_t>> seen,
    const vorn::TextHandler& source, std::span<const vorn::ID> kept,
    const vorn::TextHandler& remade, const Ulid& node) {
    MovedPiece& piece = undone.pieces.front();
    // How many letters of the remade text stand before each letter.
    std::vector<uint64_t> remade_up_to(dropped.size() + 1, 0);
    for (size_t i = 0; i < dropped.size(); ++i)
        remade_up_to[i + 1] = remade_up_to[i] + (dropped[i] ? 0 : 1);
    constexpr size_t no_entry = std::numeric_limits<size_t>::max();
    struct Word {
        // How many letters of the remade text precede it.
        uint64_t at = 0;
        uint64_t place = 0;
        // Its entry in the undo's piece, if a repair put it there.
        size_t entry = no_entry;
    };
    std::vector<Word> words;
    for (const auto& [place, letter] : seen)
        words.push_back({remade_up_to[letter + 1], place});
    // No repair changed the stretch: it is the letters, one for one.
    if (piece.twins.size() == letters.size() && std::ranges::equal(piece.origins, letters)) {
        for (size_t i = 0; i < letters.size(); ++i)
            piece.twins[i] = dropped[i] ? no_copy : remade_letters[i];
    } else {
        vorn::HashMap<vorn::ID, size_t> letter_at;
        for (size_t i = 0; i < letters.size(); ++i)
            letter_at.emplace(letters[i], i);
        vorn::HashSet<vorn::ID> by_repair;
        for (const Claim& claim : undone.claims) {
            if (claim.by_repair) by_repair.insert(claim.copy);
        }
        vorn::HashMap<vorn::ID, uint64_t> place_of_word;
        if (!by_repair.empty()) {
            for (uint64_t p = 0; p < kept.size(); ++p) {
                if (by_repair.contains(kept[p])) place_of_word.emplace(kept[p], p);
            }
        }
        uint64_t letters_before = 0;
        for (size_t k = 0; k < piece.twins.size() && k < piece.origins.size(); ++k) {
            vorn::ID& twin = piece.twins[k];
            if (const auto letter = letter_at.find(piece.origins[k]); letter != letter_at.end()) {
                twin = dropped[letter->second] ? no_copy : remade_letters[letter->second];
                letters_before = remade_up_to[letter->second + 1];
            } else if (const auto word = place_of_word.find(twin); word != place_of_word.end()) {
                words.push_back({letters_before, word->second, k});
            } else {
                twin = no_copy;
            }
        }
    }
    std::ranges::sort(words, {}, [](const Word& word) { return std::pair(word.at, word.place); });
    // From the last word back, so that the places of those before stay as counted; runs that
    // stood together in the source go in together.
    std::vector<CarriedWord> carried;
    for (size_t end = words.size(); end > 0;) {
        size_t first = end - 1;
        while (first > 0 && words[first - 1].at == words[first].at &&
               words[first - 1].place + 1 == words[first].place)
            --first;
        const uint64_t count = end - first;
        const uint64_t from = words[first].place;
        uint64_t at = words[first].at;
        for (const vorn::TextDelta& run :
             TRY(source.slice(from, from + count, vorn::TextHandler::PosUnit::Unicode))) {
            const auto* insert = std::get_if<vorn::TextDeltaInsert>(&run);
            if (!insert) continue;
            const uint64_t n = utf8_char_count(insert->insert);
            TRY(remade.insert(at, insert->insert, vorn::TextHandler::PosUnit::Unicode));
            TRY(set_styles(remade, at, at + n, insert->attributes.value_or(vorn::StyleMap{})));
            at += n;
        }
        const std::vector<vorn::ID> made = twins_in(remade, words[first].at, count);
        for (size_t i = first; i < end && i - first < made.size(); ++i) {
            if (words[i].entry != no_entry) piece.twins[words[i].entry] = made[i - first];
            carried.push_back({words[i].place, kept[words[i].place], made[i - first]});
        }
        end = first;
    }
    const auto first_twin =
        std::ranges::find_if(piece.twins, [](vorn::ID id) { return id != no_copy; });
    piece.first_twin = first_twin != piece.twins.end() ? std::optional(*first_twin) : std::nullopt;
    piece.follows.reset();
    piece.target = remade.id();
    piece.node = node;
    std::ranges::sort(carried, {}, &CarriedWord::place);
    return carried;
}

// The undo's claims name the copies its piece named in `from` before follow_remade pointed it at
// the remade text: without the remade ones beside them, a rival move that wins those characters
// later takes from the source only what the redo took away already, and an undo of the redo
// gives them back beside the rival's copies.
void note_retaken_claims(MoveRecord& undone, const vorn::ContainerID& from,
                         std::span<const vorn::ID> twins_before) {
    const MovedPiece& piece = undone.pieces.front();
    for (const Claim& claim : undone.claims) {
        if (claim.target != from) continue;
        const auto at = std::ranges::find(twins_before, claim.copy);
        const auto k = static_cast<size_t>(at - twins_before.begin());
        if (at == twins_before.end() || k >= piece.twins.size() || piece.twins[k] == no_copy) continue;
        Claim remade = claim;
        remade.copy = piece.twins[k];
        remade.target = piece.target;
        remade.node = piece.node;
        undone.retaken.push_back(remade);
    }
}

// A remade fork's note of its other take names the letters the undo deleted (`letters`), each
// as a copy of what the fork took. It names the remade ones (`now`) instead, each as a copy of
// what the redo took again for its twin in the take in use (`undone`'s claims say which), so
// that an undo of the redo gives what others put on them to what it gives back for those twins.
Result<void> rename_fork_copies(const vorn::TreeHandler& nodes, vorn::TreeID remade,
                                const MoveRecord& undone, std::span<const vorn::ID> letters,
                                std::span<const vorn::ID> now) {
    vorn::HashMap<vorn::ID, vorn::ID> renaming;
    for (size_t i = 0; i < letters.size() && i < now.size(); ++i)
        renaming.emplace(letters[i], now[i]);
    vorn::HashMap<vorn::ID, vorn::ID> taken_again;
    for (const Claim& claim : undone.claims)
        taken_again.emplace(claim.source, claim.copy);
    // A take is the choice point's child, or a text of a fork across's seq there.
    std::optional<vorn::TreeID> above = remade;
    for (int depth = 0; depth < 2; ++depth) {
        const auto parent = nodes.parent_of(*above);
        above = parent ? parent->as_node() : std::nullopt;
        if (!above) return {};
        const vorn::MapHandler meta = TRY(nodes.meta_map(*above));
        if (read_string_attribute(meta, "kind") != "alt") continue;
        const vorn::VornValue value = meta.get_value();
        if (value.kind() != vorn::VornValue::Kind::Map) return {};
        std::vector<std::pair<std::string, MoveNote>> renamed;
        for (const auto& [key, entry] : value.as_map()) {
            if (!fork_of_key(key) || entry.kind() != vorn::VornValue::Kind::String) continue;
            auto note = read_move_value(entry.as_string());
            if (!note) continue;
            bool changed = false;
            size_t n = 0;
            for (auto& [node, copies] : note->copies) {
                for (vorn::ID& copy : copies) {
                    const auto found = renaming.find(copy);
                    if (found != renaming.end()) {
                        if (const auto again = taken_again.find(copy);
                            again != taken_again.end() && n < note->taken.size())
                            note->taken[n] = again->second;
                        copy = found->second;
                        changed = true;
                    }
                    ++n;
                }
            }
            if (changed) renamed.emplace_back(key, std::move(*note));
        }
        for (const auto& [key, note] : renamed)
            TRY(meta.insert(key, vorn::VornValue::from_str(move_value(note))));
        return {};
    }
    return {};
}

// The node under `parent` that holds `node`, itself or a choice point above it.
std::optional<vorn::TreeID> held_under(const vorn::TreeHandler& nodes, vorn::TreeID node,
                                       const vorn::TreeParent& parent) {
    for (std::optional<vorn::TreeID> at = node; at;) {
        const auto up = nodes.parent_of(*at);
        if (!up) return std::nullopt;
        if (*up == parent) return at;
        at = up->as_node();
    }
    return std::nullopt;
}

// A redo remakes the nodes where the step had made them, beside the source as it lay then. A
// move the redo saw may have carried the source elsewhere since, as a fork across takes it
// into its take: what the redo made there, its tail cut off the source's end, goes on right
// after the source, or the take would lose it and the other takes show it twice.
Result<void> follow_moved_source(const vorn::TreeHandler& nodes, vorn::TreeID source,
                                 vorn::TreeID remade, std::span<const vorn::TreeDiffItem> items) {
    const auto source_parent = nodes.parent_of(source);
    if (!source_parent) return {};
    const auto made_by_redo = [&](const vorn::TreeParent& parent) {
        return std::ranges::any_of(items, [&](const vorn::TreeDiffItem& item) {
            return item.action.get<vorn::TreeDiffAction::Create>() && parent.as_node() == item.target;
        });
    };
    // Where the redo made the outermost node holding the remade text.
    std::optional<vorn::TreeParent> made_in;
    for (const vorn::TreeDiffItem& item : items) {
        const auto* created = item.action.get<vorn::TreeDiffAction::Create>();
        if (created && !made_by_redo(created->parent) &&
            held_under(nodes, remade, created->parent) == item.target)
            made_in = created->parent;
    }
    if (!made_in || *made_in == *source_parent) return {};
    std::vector<std::pair<size_t, vorn::TreeID>> run;
    for (const vorn::TreeDiffItem& item : items) {
        const auto* created = item.action.get<vorn::TreeDiffAction::Create>();
        if (!created || created->parent != *made_in || nodes.parent_of(item.target) != *made_in) continue;
        if (const auto at = nodes.index_among_siblings(item.target)) run.emplace_back(*at, item.target);
    }
    std::ranges::sort(run);
    vorn::TreeID previous = source;
    for (const auto& [at, node] : run) {
        TRY(nodes.move_after(node, previous));
        previous = node;
    }
    return {};
}

}  // namespace

vorn::HashSet<vorn::ID> Peer::given_back_gone() const {
    // Looked up in one walk of each text's runs: it runs before and after every undo and redo,
    // and a walk of every character of those texts would cost each step their length.
    vorn::HashMap<vorn::ContainerID, std::vector<vorn::ID>> sought;
    for (const MoveRecord& record : moves_) {
        if (record.letter_copies.empty() || record.pieces.empty()) continue;
        std::vector<vorn::ID>& copies = sought[record.pieces.front().target];
        for (const vorn::ID copy : record.letter_copies) {
            if (copy != no_copy) copies.push_back(copy);
        }
    }
    vorn::HashSet<vorn::ID> gone;
    for (const auto& [text, copies] : sought) {
        const std::vector<bool> shown = vorn::shows_each(vorn::get_text(doc_, text), copies);
        for (size_t i = 0; i < copies.size(); ++i) {
            if (!shown[i]) gone.insert(copies[i]);
        }
    }
    return gone;
}

Result<void> Peer::record_redone_moves(
    vorn::CounterSpan reverted, vorn::Counter revert_start,
    std::span<const vorn::TreeDiffItem> items,
    const vorn::HashMap<vorn::ContainerID, std::vector<std::vector<vorn::TextDelta>>>&
        texts_changed,
    const vorn::HashSet<vorn::ID>& deleted_before,
    const vorn::HashMap<vorn::ID, vorn::StyleMap>& styles_before) {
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

    // A remade fork's other takes, bare texts the redo remade beside `take` as long as it, copy
    // its letters one for one: the letters at `places` go from them too.
    const auto drop_from_remade_other_takes = [&](vorn::TreeID take, size_t length,
                                                  std::span<const size_t> places) -> Result<void> {
        const auto above = nodes.parent_of(take);
        const auto alt = above ? above->as_node() : std::nullopt;
        if (!alt || read_string_attribute(TRY(nodes.meta_map(*alt)), "kind") != "alt") return {};
        for (const vorn::TreeID other : nodes.children(*above).value_or(std::vector<vorn::TreeID>{})) {
            if (other == take || std::ranges::none_of(items, [&](const vorn::TreeDiffItem& item) {
                    return item.target == other && item.action.get<vorn::TreeDiffAction::Create>();
                }))
                continue;
            const auto meta = nodes.meta_map(other);
            const auto text = meta ? text_container_of(*meta) : std::nullopt;
            if (text && text->len() == length) TRY(delete_letters(*text, places));
        }
        return {};
    };
    // One move per text the redo took from, with a piece per text it remade.
    std::vector<MoveRecord> made;
    std::vector<std::pair<vorn::ContainerID, vorn::ID>> carried_out;
    // Sources the redo took a tail off, each with a text it remade of it.
    std::vector<std::pair<vorn::TreeID, vorn::TreeID>> followed;
    for (const vorn::TreeDiffItem& item : items) {
        // A text the undo deleted may stand again where another writer's move, unaware of the
        // undo, put it: the redo moves it back rather than making it.
        if (!item.action.get<vorn::TreeDiffAction::Create>() &&
            !item.action.get<vorn::TreeDiffAction::Move>())
            continue;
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
        const std::vector<vorn::ID> undone_letters = std::exchange(undone->letters, {});
        const vorn::ContainerID from = undone->pieces.front().target;
        const Ulid from_node = undone->pieces.front().node;
        // The redo put back the notes of the structure edits that had cut the deleted text, and
        // they name its letters as their copies: they name the remade letters now, so that what
        // a writer unaware of the undo and the redo does to what those edits took reaches them.
        if (const auto holder = find_node(from_node)) {
            const vorn::ContainerID notes = TRY(nodes.meta_map(*holder)).id();
            TRY(rename_given_back_copies(notes, MoveNote{0, undone_letters, {{*ulid, letters}}, {}}));
        }
        TRY(rename_fork_copies(nodes, item.target, *undone, undone_letters, letters));
        const vorn::TextHandler source = vorn::get_text(doc_, from);
        const std::vector<vorn::ID> kept = source.ids_in(0, source.len());
        const vorn::HashSet<vorn::ID> present(kept.begin(), kept.end());
        std::vector<size_t> gone;
        std::vector<size_t> deleted_by_others;
        std::vector<bool> dropped(letters.size(), false);
        // The text the undo gave the letters back to went since, with what no repair carried
        // out of it: that text's undo, unaware of this step, meant those characters gone.
        const bool given_back_into_a_deleted_text = !node_by_ulid(from_node);
        for (size_t i = 0; i < letters.size(); ++i) {
            const vorn::ID copy = copies[i];
            if (copy == no_copy) continue;
            if (present.contains(copy)) {
                if (given_back_into_a_deleted_text) {
                    deleted_by_others.push_back(i);
                    dropped[i] = true;
                }
                continue;
            }
            if (deleted_before.contains(copy)) {
                deleted_by_others.push_back(i);
                dropped[i] = true;
            } else {
                gone.push_back(i);
            }
        }
        TRY(delete_letters(*remade, deleted_by_others));
        if (given_back_into_a_deleted_text && !deleted_by_others.empty())
            TRY(drop_from_remade_other_takes(item.target, letters.size(), deleted_by_others));
        TRY(restyle_letters(*remade, copies, dropped, present, styles_before));
        const auto changed = texts_changed.find(from);
        const bool changed_once = changed != texts_changed.end() && changed->second.size() == 1;
        const Deletions deletions =
            changed_once ? deletions_in(changed->second.front()) : Deletions{};
        std::vector<Took> took;
        if (!gone.empty()) {
            if (!changed_once) continue;
            took = places_taken(doc_, from, deletions, gone, copies);
            // A character gone that the redo did not take: the stretch would not read as it
            // found it.
            if (took.empty() || took.size() > deletions.deleted) continue;
        }
        const auto source_node = find_node(from_node);
        if (!source_node) continue;
        if (!took.empty() && std::ranges::all_of(took, [&](const Took& each) { return each.place == kept.size(); }))
            followed.emplace_back(*source_node, item.target);
        // What others typed among the letters the redo took, having seen the undo: each
        // character's place and the letter it follows. Copies this writer's moves and repairs
        // made there are theirs to carry.
        std::vector<std::pair<uint64_t, size_t>> seen;
        if (!took.empty() && took.front().place < took.back().place) {
            vorn::HashSet<vorn::ID> moved_here(copies.begin(), copies.end());
            for (const MoveRecord& record : moves_) {
                for (const Claim& claim : record.claims)
                    moved_here.insert(claim.copy);
            }
            for (uint64_t p = took.front().place; p < took.back().place && p < kept.size(); ++p) {
                if (moved_here.contains(kept[p])) continue;
                const auto after = std::ranges::upper_bound(took, p, {}, &Took::place);
                seen.emplace_back(p, std::prev(after)->letter);
            }
        }
        const std::vector<vorn::ID> twins_before = undone->pieces.front().twins;
        const std::vector<CarriedWord> words = TRY(follow_remade(
            *undone, undone_letters, letters, dropped, seen, source, kept, *remade, *ulid));
        note_retaken_claims(*undone, from, twins_before);
        if (took.empty() && words.empty()) continue;
        auto building = std::ranges::find(made, from, &MoveRecord::source);
        if (building == made.end()) {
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
                            {},
                            {}});
            building = made.end() - 1;
        }
        MoveRecord& record = *building;

        // The letters taken, already in the source's order, and the words carried, merged into
        // it: a letter stood just before the character now at its place.
        struct Taken {
            uint64_t place = 0;
            bool word = false;
            vorn::ID origin;
            vorn::ID twin;
        };
        std::vector<Taken> stretch;
        stretch.reserve(took.size() + words.size());
        for (const Took& each : took)
            stretch.push_back({each.place, false, copies[each.letter], letters[each.letter]});
        for (const CarriedWord& word : words) {
            stretch.push_back({word.place, true, word.origin, word.twin});
            carried_out.emplace_back(from, word.origin);
        }
        if (!words.empty()) {
            std::ranges::stable_sort(stretch, [](const Taken& a, const Taken& b) {
                return std::pair(a.place, a.word) < std::pair(b.place, b.word);
            });
        }
        MovedPiece piece{remade->id(), {}, {}, stretch.front().twin, {}, *ulid};
        for (const Taken& each : stretch) {
            piece.origins.push_back(each.origin);
            piece.twins.push_back(each.twin);
            record.claims.push_back({each.origin, remade->id(), *ulid, each.twin});
        }
        record.pieces.push_back(std::move(piece));
    }
    // Out of the source only now: the places read off the redo's changes count in it as the
    // redo left it.
    TRY(delete_characters(doc_, carried_out));
    for (const auto& [source, remade] : followed) TRY(follow_moved_source(nodes, source, remade, items));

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
