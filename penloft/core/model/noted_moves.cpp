// Moves repaired from the notes in the document: a writer who made a move may have closed its
// file, made many moves since or never come back, so whichever peer holds both a move and
// edits that did not see it repairs them, from the note alone.
#include <algorithm>
#include <utility>
#include <variant>

#include "penloft/core/model/attributes.h"
#include "penloft/core/model/peer.h"
#include "vorn/common/key_hasher.h"
#include "vorn/doc/container_access.h"
#include "vorn/doc/doc_event.h"
#include "vorn/doc/doc_subscriptions.h"

namespace penloft::core {

namespace {

// Derived records kept for the repairs of what arrives later; older ones are derived again.
constexpr size_t derived_kept = 256;
// Given-back characters followed back through redos and their undos, a bound against claims
// that name each other.
constexpr size_t most_given_backs_followed = 64;

}  // namespace

bool Peer::derive_noted_moves() {
    vorn::VersionVector before = std::exchange(noted_until_, doc_.oplog_vv());
    // This peer's own changes were all here before the import.
    const vorn::PeerID me = doc_.peer_id();
    if (const vorn::Counter own = noted_until_.get_or_zero(me); own > 0) before.set(me, own);
    if (before == noted_until_) return false;
    // What the first of each peer's new changes saw: a move it did not see crossed them, as
    // every change before it in the peer saw no more.
    std::vector<vorn::VersionVector> first_new_saw;
    size_t new_peers = 0;
    bool in_step = true;
    for (const auto& [peer, end] : noted_until_) {
        const vorn::Counter from = before.get_or_zero(peer);
        if (from >= end) continue;
        ++new_peers;
        auto saw = doc_.frontiers_to_vv(vorn::Frontiers(vorn::ID{peer, from}));
        in_step = in_step && saw && saw->at_or_above(before);
        if (saw) first_new_saw.push_back(std::move(*saw));
    }
    // New changes that each saw all this peer held cross no move, old or arriving with them: a
    // writer typing in step with this one costs no look through every node's notes.
    if (in_step) return false;
    const auto crossed = [&](vorn::ID move) {
        if (before.includes_id(move)) {
            return std::ranges::any_of(first_new_saw, [&](const vorn::VersionVector& saw) {
                return !saw.includes_id(move);
            });
        }
        // The move arrived: did this peer hold changes it did not see?
        const auto seen = doc_.frontiers_to_vv(vorn::Frontiers(move));
        if (!seen) return false;
        for (const auto& [peer, end] : before) {
            if (end > seen->get_or_zero(peer)) return true;
        }
        return false;
    };
    // A fork across texts moves out of two sources in one change: a record for each.
    const auto known = [&](vorn::ID move, const vorn::ContainerID& source_meta) {
        const auto same = [&](const MoveRecord& record) {
            return record.move == move && record.source_meta == source_meta;
        };
        return std::ranges::any_of(moves_, same) || std::ranges::any_of(derived_, same);
    };
    // Notes older than the watch are looked for only when a new change did not see them all.
    const bool old_notes_crossed =
        !note_holders_ || first_new_saw.size() < new_peers ||
        std::ranges::any_of(first_new_saw, [&](const vorn::VersionVector& saw) {
            return !saw.at_or_above(note_holders_->since);
        });
    std::vector<vorn::TreeID> holders;
    if (old_notes_crossed) {
        holders = move_note_holders();
    } else {
        holders.assign(note_holders_->all.begin(), note_holders_->all.end());
        std::ranges::sort(holders);
    }
    const vorn::TreeHandler nodes = tree();
    for (const vorn::TreeID node : holders) {
        const auto meta = nodes.meta_map(node);
        if (!meta) continue;
        const vorn::VornValue value = meta->get_value();
        if (value.kind() != vorn::VornValue::Kind::Map) continue;
        for (const auto& [key, entry] : value.as_map()) {
            const auto move = move_of_key(key);
            if (!move || entry.kind() != vorn::VornValue::Kind::String || known(*move, meta->id()) ||
                !crossed(*move))
                continue;
            auto note = read_move_value(entry.as_string());
            if (!note || !note->cut_tail) continue;
            auto record = record_of_note(*meta, *move, std::move(*note));
            if (!record) continue;
            derived_.push_back(std::move(*record));
            if (derived_.size() > derived_kept) derived_.erase(derived_.begin());
        }
    }
    return true;
}

namespace {

bool is_copy_note_key(std::string_view key) {
    return move_of_key(key).has_value() || fork_of_key(key).has_value() ||
           unmoved_of_key(key).has_value();
}

bool holds_move_note(const vorn::VornValue& meta) {
    if (meta.kind() != vorn::VornValue::Kind::Map) return false;
    return std::ranges::any_of(meta.as_map(),
                               [](const auto& entry) { return is_copy_note_key(entry.first); });
}

}  // namespace

void Peer::watch_note_holders() {
    if (note_holders_) return;
    auto holders = std::make_shared<NoteHolders>();
    note_watch_ =
        vorn::subscribe_document_events(doc_, [holders](const vorn::event::DocEvent& event) {
            for (const vorn::event::ContainerDiffView& change : event.container_diffs) {
                // A holder that an undo deletes is read again, unaware of it as a fork cut off
                // it may be: the choice point goes before what the undo gave back from it.
                if (const auto* tree = std::get_if<vorn::event::TreeChange>(&change.diff)) {
                    for (const vorn::TreeDiffItem& item : tree->get().diff) {
                        if (!holders->all.contains(item.target)) continue;
                        if (item.action.get<vorn::TreeDiffAction::Delete>())
                            holders->fresh.insert(item.target);
                        else if (item.action.get<vorn::TreeDiffAction::Move>())
                            holders->moved.insert(item.target);
                    }
                    continue;
                }
                const auto* delta = std::get_if<vorn::event::MapDelta>(&change.diff);
                if (!delta || change.path.empty()) continue;
                const auto node = change.path.back().key.as_tree_node();
                if (node && std::ranges::any_of(delta->updated, [](const auto& entry) {
                        return is_copy_note_key(entry.first);
                    })) {
                    holders->all.insert(*node);
                    holders->fresh.insert(*node);
                }
            }
        });
    holders->since = doc_.oplog_vv();
    note_holders_ = std::move(holders);
}

std::vector<vorn::TreeID> Peer::move_note_holders() {
    // Read whole the first time, every holder is fresh.
    const bool first = !note_holders_;
    // Listening first: no note written after the look below goes unseen.
    watch_note_holders();
    NoteHolders& holders = *note_holders_;
    if (!holders.whole) {
        const vorn::TreeHandler nodes = tree();
        for (const vorn::TreeID node : nodes.nodes()) {
            const auto meta = nodes.meta_map(node);
            if (!meta || !holds_move_note(meta->get_value())) continue;
            holders.all.insert(node);
            if (first) holders.fresh.insert(node);
        }
        holders.whole = true;
    }
    std::vector<vorn::TreeID> all(holders.all.begin(), holders.all.end());
    std::ranges::sort(all);
    return all;
}

std::vector<vorn::TreeID> Peer::take_fresh_note_holders() {
    if (!note_holders_) move_note_holders();
    const vorn::TreeHandler nodes = tree();
    // A move of the holder unaware of a cut whose run was already placed anew, by a repair,
    // left that run where the holder was: it is placed again. A run still where its cut put it
    // was never placed, and its first reading stands.
    const auto run_placed_before = [&](vorn::TreeID holder) {
        const auto last = nodes.last_move_of(holder);
        const auto meta = nodes.meta_map(holder);
        if (!last || *last == holder.id() || !meta) return false;
        // A fork across that took the holder into its take made the seq it went to: that fork's
        // repairs place what followed the holder.
        const auto parent = nodes.parent_of(holder);
        const auto seq = parent ? parent->as_node() : std::nullopt;
        const auto moving = doc_.change_at(*last);
        const auto made_seq = seq ? doc_.change_at(seq->id()) : std::nullopt;
        if (moving && made_seq && moving->id == made_seq->id) return false;
        const vorn::VornValue notes = meta->get_value();
        if (notes.kind() != vorn::VornValue::Kind::Map) return false;
        return std::ranges::any_of(notes.as_map(), [&](const auto& entry) {
            const auto& [key, value] = entry;
            auto move = move_of_key(key);
            if (!move) move = fork_of_key(key);
            if (!move || value.kind() != vorn::VornValue::Kind::String) return false;
            const auto note = read_move_value(value.as_string());
            if (!note || !note->cut_tail || note->copies.empty() ||
                change_saw(doc_, *last, *move) || change_saw(doc_, *move, *last))
                return false;
            const auto made_by_cut = [&](vorn::ID op) {
                return op.peer == move->peer && op.counter >= move->counter &&
                       op.counter < note->end;
            };
            // The run's top: a fork's choice point holds the take its head went to.
            auto top = node_by_ulid(note->copies.front().first);
            for (auto up = top ? nodes.parent_of(*top) : std::nullopt; up;
                 up = top ? nodes.parent_of(*top) : std::nullopt) {
                const auto node = up->as_node();
                if (!node || !made_by_cut(node->id())) break;
                top = node;
            }
            const auto placed = top ? nodes.last_move_of(*top) : std::nullopt;
            return placed && !made_by_cut(*placed);
        });
    };
    for (const vorn::TreeID holder : note_holders_->moved) {
        if (run_placed_before(holder)) note_holders_->fresh.insert(holder);
    }
    note_holders_->moved.clear();
    std::vector<vorn::TreeID> holders(note_holders_->fresh.begin(), note_holders_->fresh.end());
    note_holders_->fresh.clear();
    std::ranges::sort(holders);
    return holders;
}

std::optional<MoveRecord> Peer::record_of_note(const vorn::MapHandler& meta, vorn::ID move,
                                               MoveNote note) {
    const auto text = text_container_of(meta);
    if (!text) return std::nullopt;
    // Repaired from the version the move was made on: what repairs took since is gone from the
    // source and is not copied again.
    auto before = doc_.frontiers_to_vv(vorn::Frontiers(move));
    if (!before) return std::nullopt;
    if (move.counter > 0) {
        before->set(move.peer, move.counter);
    } else {
        before->remove(move.peer);
    }
    std::vector<vorn::ID> taken = note.taken;
    std::sort(taken.begin(), taken.end());
    MoveRecord record{text->id(), meta.id(),       move, *note.cut_tail, {},    *before,
                      length_unread, std::move(taken), {},   {},             {},    false,
                      {},           {}};
    size_t n = 0;
    for (const auto& [node, copies] : note.copies) {
        // A redo remakes a text under its old node: the note's copies then lie in no text.
        const auto target = text_lookup(node);
        if (!target || (!copies.empty() && !holds_any(doc_, target->id(), copies))) return std::nullopt;
        std::vector<vorn::ID> origins;
        for (const vorn::ID copy : copies) {
            origins.push_back(n < note.taken.size() ? note.taken[n] : no_copy);
            if (n < note.taken.size()) record.claims.push_back({note.taken[n], target->id(), node, copy});
            ++n;
        }
        std::optional<vorn::ID> first_twin;
        if (!copies.empty()) first_twin = copies.front();
        record.pieces.push_back({target->id(), copies, std::move(origins), first_twin, {}, node});
    }
    for (const NotedCopy& copy : repaired_copies(meta.get_value(), move)) {
        if (const auto target = text_lookup(copy.node))
            record.claims.push_back({copy.source, target->id(), copy.node, copy.copy});
    }
    record.note = std::move(note);
    return record;
}

bool Peer::still_noted(const MoveRecord& record) {
    const auto meta = vorn::try_get_map(doc_, record.source_meta);
    if (!meta) return false;
    const auto value = meta->current_value(move_key(record.move));
    if (!value || value->kind() != vorn::VornValue::Kind::String) return false;
    // An undo of the move names the characters it gave back as the copies, and a redo the old
    // ones again: the record of other copies is over.
    const auto note = read_move_value(value->as_string());
    if (!note || note->taken != record.note.taken || note->copies != record.note.copies)
        return false;
    // A redo remakes a text under its old node: the note stands again, but the copies it names
    // lie in the text the undo deleted, and a repair into that text would lose what it carries.
    // A text this peer's own undo deleted, carrying its words out, still takes the repair: that
    // undo's record carries it on from there.
    const auto carried_out = [&](const vorn::ContainerID& text) {
        return std::ranges::any_of(moves_, [&](const MoveRecord& undone) {
            return undone.out_of_deleted_text && undone.source == text;
        });
    };
    // So does a text that a change unaware of the copies deleted, an undo of another writer's:
    // that writer carries them out, noting beside the text where, and the record follows them.
    const vorn::TreeHandler nodes = tree();
    const auto deleted_unaware = [&](const MovedPiece& piece) {
        const auto noted = std::ranges::find(record.note.copies, piece.node,
                                             &std::pair<Ulid, std::vector<vorn::ID>>::first);
        const auto holder = vorn::holding_container(doc_, piece.target);
        if (!holder || noted == record.note.copies.end() || noted->second.empty()) return false;
        const auto deleted_by = nodes.deletion_of(vorn::TreeID{holder->peer(), holder->counter()});
        return deleted_by && !change_saw(doc_, *deleted_by, noted->second.front());
    };
    return std::ranges::all_of(record.pieces, [&](const MovedPiece& piece) {
        const auto target = text_lookup(piece.node);
        if (target) return target->id() == piece.target;
        return carried_out(piece.target) || deleted_unaware(piece);
    });
}

std::vector<std::pair<vorn::ContainerID, vorn::ID>> Peer::doubled_repairs(const MoveRecord& record) {
    std::vector<std::pair<vorn::ContainerID, vorn::ID>> out;
    const auto meta = vorn::try_get_map(doc_, record.source_meta);
    if (!meta) return out;
    const auto take = [&](const NotedCopy& copy) {
        if (const auto target = text_holding(copy.node, copy.copy))
            out.emplace_back(*target, copy.copy);
    };
    const std::vector<NotedCopy> copies = repaired_copies(meta->get_value(), record.move);
    for (const NotedCopy& copy : doubled_copies(copies)) take(copy);
    for (const NotedCopy& copy : copies_lost_to(doc_, record)) take(copy);
    // Repairs that other peers noted after this record was read, of characters another move
    // keeps: the record's claims do not hold them, the notes do.
    if (copies.empty()) return out;
    const std::vector<vorn::ID> kept = kept_elsewhere(
        doc_, record, [this](const Ulid& node) { return node_by_ulid(node).has_value(); });
    for (const NotedCopy& copy : copies)
        if (std::ranges::binary_search(kept, copy.source)) take(copy);
    return out;
}

std::vector<Peer::TakeTwin> Peer::also_in_other_take(
    const MoveRecord& record, std::span<const std::pair<vorn::ContainerID, vorn::ID>> lost) {
    std::vector<TakeTwin> out;
    if (lost.empty()) return out;
    const auto made_by_move = [&](vorn::ID op) {
        return op.peer == record.move.peer && op.counter >= record.move.counter &&
               op.counter < record.note.end;
    };
    const auto is_lost = [&](vorn::ID copy) {
        return std::ranges::any_of(lost, [&](const auto& gone) { return gone.second == copy; });
    };
    const vorn::TreeHandler nodes = tree();
    for (const auto& [node, copies] : record.note.copies) {
        const auto take = node_by_ulid(node);
        const auto parent = take ? nodes.parent_of(*take) : std::nullopt;
        const auto alt = parent ? parent->as_node() : std::nullopt;
        if (!alt || !made_by_move(alt->id())) continue;
        const auto alt_meta = nodes.meta_map(*alt);
        if (!alt_meta || read_string_attribute(*alt_meta, "kind") != "alt") continue;
        if (std::ranges::none_of(copies, is_lost)) continue;
        for (const vorn::TreeID other :
             nodes.children(*parent).value_or(std::vector<vorn::TreeID>{})) {
            if (other == *take || !made_by_move(other.id())) continue;
            const auto meta = nodes.meta_map(other);
            const auto text = meta ? text_container_of(*meta) : std::nullopt;
            if (!text) continue;
            // The move wrote the other take's characters first, each run of a new text taking
            // the next counters: the n-th of them copies what the n-th copy does. Read off the
            // first and last, while they are there; with nothing there, nothing goes.
            std::vector<vorn::ID> made;
            for (const vorn::ID id : text->ids_in(0, text->len())) {
                if (made_by_move(id)) made.push_back(id);
            }
            if (made.empty()) continue;
            const auto [low, high] = std::ranges::minmax(made);
            if (high.counter - low.counter + 1 != static_cast<vorn::Counter>(copies.size()))
                continue;
            for (size_t n = 0; n < copies.size(); ++n) {
                if (!is_lost(copies[n])) continue;
                out.push_back({copies[n], text->id(),
                               vorn::ID{low.peer, low.counter + static_cast<vorn::Counter>(n)}});
            }
        }
    }
    // A fork across texts puts the move's copies in a seq of its take in use, and notes beside
    // the choice point what the other take copied of each character of that take. Copies lost
    // to a rival copy within the choice point leave the other take its own; those whose rival
    // copy stays outside it, where both takes would show it, leave both takes, as do those an
    // undo deleted with the move's source text, which the undo's writer meant gone.
    const auto source_meta = vorn::try_get_map(doc_, record.source_meta);
    const auto source = source_meta ? read_ulid_attribute(*source_meta) : std::nullopt;
    if (!source) return out;
    const bool source_undone = !node_by_ulid(*source);
    const vorn::VornValue source_notes = source_meta->get_value();
    const auto lies_within = [&](vorn::TreeID node, vorn::TreeID alt) {
        for (auto parent = nodes.parent_of(node); parent; parent = nodes.parent_of(node)) {
            const auto above = parent->as_node();
            if (!above) return false;
            if (*above == alt) return true;
            node = *above;
        }
        return false;
    };
    // A copy given back into the source that a repair of the move took on, by any peer, lies
    // in the take.
    const std::vector<NotedCopy> repaired = repaired_copies(source_notes, record.move);
    const auto taken_on = [&](vorn::ID copy) {
        return std::ranges::any_of(repaired, [&](const NotedCopy& each) { return each.source == copy; });
    };
    // Whether another move's copy of what the move's `copy` stands for stays outside `alt`.
    const auto kept_outside = [&](vorn::ID copy, vorn::TreeID alt) {
        if (source_notes.kind() != vorn::VornValue::Kind::Map) return false;
        size_t index = 0;
        for (const auto& [node, copies] : record.note.copies) {
            const auto at = std::ranges::find(copies, copy);
            if (at != copies.end()) {
                index += static_cast<size_t>(at - copies.begin());
                break;
            }
            index += copies.size();
        }
        if (index >= record.note.taken.size()) return false;
        for (const auto& [key, entry] : source_notes.as_map()) {
            auto move = move_of_key(key);
            if (!move) move = repair_of_key(key);
            if (!move || *move == record.move || entry.kind() != vorn::VornValue::Kind::String)
                continue;
            const auto note = read_move_value(entry.as_string());
            const auto kept = note ? copy_of(*note, record.note.taken[index]) : std::nullopt;
            if (!kept || is_lost(kept->second) || taken_on(kept->second) ||
                !text_holding(kept->first, kept->second))
                continue;
            const auto holder = node_by_ulid(kept->first);
            if (holder && !lies_within(*holder, alt)) return true;
        }
        return false;
    };
    for (const auto& [node, copies] : record.note.copies) {
        if (std::ranges::none_of(copies, is_lost)) continue;
        const auto take = node_by_ulid(node);
        const auto above = take ? notes_of_choice_point_above(nodes, *take) : std::nullopt;
        if (!above) continue;
        for (const auto& [key, entry] : above->notes.as_map()) {
            // A fork begun no later than the move that copies what the move made is the change
            // that made both.
            const auto fork = fork_of_key(key);
            if (!fork || fork->peer != record.move.peer || fork->counter > record.move.counter ||
                entry.kind() != vorn::VornValue::Kind::String)
                continue;
            const auto note = read_move_value(entry.as_string());
            if (!note) continue;
            size_t n = 0;
            for (const auto& [other_node, made] : note->copies) {
                for (const vorn::ID copy : made) {
                    if (n < note->taken.size() && is_lost(note->taken[n]) &&
                        (source_undone || kept_outside(note->taken[n], above->alt))) {
                        if (const auto text = text_holding(other_node, copy))
                            out.push_back({note->taken[n], *text, copy});
                    }
                    ++n;
                }
            }
        }
    }
    return out;
}

namespace {

// The first copy a note names tells: an undo gives a move's copies back together.
bool copies_given_back_into(const vorn::VornDoc& doc, const vorn::ContainerID& source,
                            const MoveNote& note) {
    for (const auto& [node, copies] : note.copies) {
        if (!copies.empty()) return holds_any(doc, source, std::span(copies).first(1));
    }
    return false;
}

}  // namespace

std::vector<std::pair<vorn::ContainerID, vorn::ID>> Peer::redone_copies_kept_elsewhere(
    const MoveRecord& record) {
    std::vector<std::pair<vorn::ContainerID, vorn::ID>> out;
    if (record.note.cut_tail) return out;
    vorn::HashMap<vorn::ID, vorn::ID> stands_for;
    for (const MoveRecord& undone : moves_) {
        for (const Claim& claim : undone.claims) {
            if (claim.restores != no_copy) stands_for.insert_or_assign(claim.copy, claim.restores);
        }
    }
    if (stands_for.empty()) return out;
    const auto meta = vorn::try_get_map(doc_, record.source_meta);
    if (!meta) return out;
    const vorn::VornValue value = meta->get_value();
    if (value.kind() != vorn::VornValue::Kind::Map) return out;
    struct Noted {
        vorn::ID move;
        std::vector<vorn::ID> taken;
        vorn::VersionVector saw;
        // Set for a structure edit's (a tail or a fork's head), not a redo's.
        std::optional<bool> cut_tail;
        // Its copies lie in the redo's source, where an undo of the move gave them back: the
        // redo took nothing again that this move had taken.
        bool given_back = false;
        // The copies its note names, sorted: a redo renames the move it takes again to its own.
        std::vector<vorn::ID> copies;
    };
    std::vector<Noted> noted_moves;
    for (const auto& [key, entry] : value.as_map()) {
        const auto move = move_of_key(key);
        if (!move || *move == record.move || entry.kind() != vorn::VornValue::Kind::String)
            continue;
        auto note = read_move_value(entry.as_string());
        auto saw = doc_.frontiers_to_vv(vorn::Frontiers(*move));
        if (!note || !saw) continue;
        std::ranges::sort(note->taken);
        const bool given_back = copies_given_back_into(doc_, record.source, *note);
        std::vector<vorn::ID> copies;
        for (const auto& [node, made] : note->copies)
            copies.insert(copies.end(), made.begin(), made.end());
        std::ranges::sort(copies);
        noted_moves.push_back({*move, std::move(note->taken), std::move(*saw), note->cut_tail,
                               given_back, std::move(copies)});
    }
    const auto redone_saw = doc_.frontiers_to_vv(vorn::Frontiers(record.move));
    if (!redone_saw) return out;
    const auto took = [](const Noted& m, vorn::ID id) {
        return std::ranges::binary_search(m.taken, id);
    };
    const auto crossed = [&](const Noted& a, const Noted& b) {
        return !a.saw.includes_id(b.move) && !b.saw.includes_id(a.move);
    };
    // Whether a move the redo saw took `original` (a structure edit, or an earlier redo of what
    // an undo gave back), and a structure move crossing it, unseen by the redo, keeps its copies
    // against it. The move whose note names `redone_copy` is the one the redo took again: it
    // keeps nothing against its own redo.
    const auto kept_by_rival = [&](vorn::ID original, vorn::ID redone_copy) {
        for (const Noted& first : noted_moves) {
            if (!redone_saw->includes_id(first.move) || first.given_back || !took(first, original))
                continue;
            const bool kept = std::ranges::any_of(noted_moves, [&](const Noted& rival) {
                return rival.cut_tail.has_value() && rival.move != first.move &&
                       !std::ranges::binary_search(rival.copies, redone_copy) &&
                       took(rival, original) && crossed(rival, first) &&
                       !rival.saw.includes_id(record.move) &&
                       copies_stay_against(doc_, {rival.move, rival.taken, rival.cut_tail},
                                           {first.move, first.taken, first.cut_tail});
            });
            if (kept) return true;
        }
        return false;
    };
    for (const Claim& claim : record.claims) {
        // Given back by the undo of an earlier redo, a character stands for what that redo took:
        // another given-back character, in place of what a structure move took.
        size_t hops = 0;
        for (auto given_back = stands_for.find(claim.source);
             given_back != stands_for.end() && hops < most_given_backs_followed;
             given_back = stands_for.find(given_back->second), ++hops) {
            if (kept_by_rival(given_back->second, claim.copy)) {
                out.emplace_back(claim.target, claim.copy);
                break;
            }
        }
    }
    return out;
}

}  // namespace penloft::core
