// A peer's record of the text its structure edits moved, and their repair after imports.
#include <algorithm>

#include "penloft/core/model/attributes.h"
#include "penloft/core/model/peer.h"
#include "penloft/core/model/rope.h"
#include "vorn/doc/commit.h"
#include "vorn/doc/container_access.h"
#include "vorn/doc/cursor_resolution.h"
#include "vorn/doc/text_past.h"
#include "vorn/doc/transaction.h"

namespace penloft::core {

namespace {

// Where `id` stands in `text`, if it is there.
std::optional<uint64_t> index_in(const vorn::VornDoc& doc, const vorn::ContainerID& text,
                                 vorn::ID id) {
    const auto at = place_now(doc, text, id);
    if (!at || !at->present) return std::nullopt;
    return at->index;
}

// Older moves than these are taken to have reached every writer.
constexpr size_t moves_kept = 32;
// Copies of copies followed when a lost copy goes, a bound against notes that name each other.
constexpr size_t most_followed = 4096;

// The node with that ULID among `node`'s and its children's and grandchildren's.
std::optional<vorn::TreeID> find_below(const vorn::TreeHandler& nodes, vorn::TreeID node,
                                       const std::string& ulid, int depth) {
    if (const auto meta = nodes.meta_map(node); meta && read_string_attribute(*meta, "ulid") == ulid)
        return node;
    if (depth == 0) return std::nullopt;
    for (const vorn::TreeID child :
         nodes.children(vorn::TreeParent::node(node)).value_or(std::vector<vorn::TreeID>{})) {
        if (const auto found = find_below(nodes, child, ulid, depth - 1)) return found;
    }
    return std::nullopt;
}

// A node a structure edit just made beside `source`: from the sibling before it on, in a
// choice point's takes too, and only then before it, where a tail given back to a text that
// another writer moved away goes. Read off the tree, since the node index does not hold it yet
// and rebuilding it costs the whole document.
std::optional<vorn::TreeID> made_beside(const vorn::TreeHandler& nodes, vorn::TreeID source,
                                        const Ulid& made) {
    const auto parent = nodes.parent_of(source);
    if (!parent) return std::nullopt;
    const auto at = nodes.index_among_siblings(source);
    if (!at) return std::nullopt;
    const std::string ulid = made.to_string();
    const size_t from = *at == 0 ? 0 : *at - 1;
    for (size_t index = from; const auto sibling = nodes.child_at(*parent, index); ++index) {
        if (const auto found = find_below(nodes, *sibling, ulid, 2)) return found;
    }
    for (size_t index = 0; index < from; ++index) {
        const auto sibling = nodes.child_at(*parent, index);
        if (!sibling) break;
        if (const auto found = find_below(nodes, *sibling, ulid, 2)) return found;
    }
    return std::nullopt;
}

// The copies of `id` that the forks noted in a choice point's meta map `alt_meta` made.
std::vector<std::pair<Ulid, vorn::ID>> twins_noted_by_forks(const vorn::VornValue& alt_meta,
                                                           vorn::ID id) {
    std::vector<std::pair<Ulid, vorn::ID>> twins;
    for (const auto& [key, entry] : alt_meta.as_map()) {
        if (!fork_of_key(key) || entry.kind() != vorn::VornValue::Kind::String) continue;
        const auto note = read_move_value(entry.as_string());
        if (auto twin = note ? copy_of(*note, id) : std::nullopt) twins.push_back(std::move(*twin));
    }
    return twins;
}

// The node and the copy of `id` that each move and repair noted in `meta` made.
std::vector<std::pair<Ulid, vorn::ID>> noted_copies_of(const vorn::MapHandler& meta, vorn::ID id) {
    std::vector<std::pair<Ulid, vorn::ID>> copies;
    const vorn::VornValue value = meta.get_value();
    if (value.kind() != vorn::VornValue::Kind::Map) return copies;
    for (const auto& [key, entry] : value.as_map()) {
        if (!move_of_key(key) && !repair_of_key(key)) continue;
        if (entry.kind() != vorn::VornValue::Kind::String) continue;
        const auto note = read_move_value(entry.as_string());
        if (!note) continue;
        if (auto copy = copy_of(*note, id)) copies.push_back(std::move(*copy));
    }
    return copies;
}

// The styles, by id, of the characters `text` holds at `version` and no longer holds now.
vorn::HashMap<vorn::ID, vorn::StyleMap> styles_gone_since(const vorn::VornDoc& doc,
                                                          const vorn::ContainerID& text,
                                                          const vorn::VersionVector& version) {
    vorn::HashMap<vorn::ID, vorn::StyleMap> styles;
    auto past = vorn::TextPast::of(doc, text);
    if (!past) return styles;
    const auto delta = past->move_to(doc, version);
    if (!delta) return styles;
    const std::vector<vorn::ID> ids = past->ids();
    uint64_t at = 0;
    for (const vorn::TextDelta& item : *delta) {
        if (const auto* kept = std::get_if<vorn::TextDeltaRetain>(&item)) {
            at += kept->retain;
        } else if (const auto* back = std::get_if<vorn::TextDeltaInsert>(&item)) {
            const uint64_t count = utf8_char_count(back->insert);
            for (uint64_t k = 0; k < count && at + k < ids.size(); ++k)
                styles.insert_or_assign(ids[at + k], back->attributes.value_or(vorn::StyleMap{}));
            at += count;
        }
    }
    return styles;
}

}  // namespace

Result<void> Peer::record_move(vorn::TreeID source, bool at_end, uint64_t source_len,
                               std::span<const MovedTo> pieces, std::vector<vorn::ID> taken) {
    if (pieces.empty()) return {};
    const vorn::MapHandler meta = TRY(tree().meta_map(source));
    const auto text = text_container_of(meta);
    if (!text) return std::unexpected(Error::Malformed{"text"});
    const vorn::PeerID me = doc_.peer_id();
    // The edit began with everything committed: its first operation took the counter after
    // the op log's, and the op log shows the open transaction already.
    vorn::VersionVector before = doc_.oplog_vv();
    const vorn::Counter first =
        before.get_or_zero(me) - static_cast<vorn::Counter>(doc_.pending_txn_len());
    if (first > 0) {
        before.set(me, first);
    } else {
        before.remove(me);
    }
    MoveNote note{doc_.oplog_vv().get_or_zero(me), std::move(taken), {}, at_end};
    MoveRecord record{text->id(), meta.id(),  vorn::ID{me, first},
                      at_end,     {},         before,
                      source_len, note.taken, {},
                      {},         {},         false,
                      {},         {}};
    std::sort(record.taken.begin(), record.taken.end());
    for (const MovedTo& piece : pieces) {
        const auto made = piece.made ? piece.made : made_beside(tree(), source, piece.node);
        if (!made) return std::unexpected(Error::NoSuchNode{piece.node});
        const auto target = text_container_of(TRY(tree().meta_map(*made)));
        if (!target) return std::unexpected(Error::Malformed{"text"});
        std::vector<vorn::ID> twins = twins_in(*target, piece.start, piece.count);
        std::optional<vorn::ID> first_twin;
        if (!twins.empty()) first_twin = twins.front();
        std::vector<vorn::ID> origins;
        for (size_t i = 0; i < twins.size(); ++i) {
            const size_t n = record.claims.size();
            origins.push_back(n < note.taken.size() ? note.taken[n] : no_copy);
            if (n < note.taken.size())
                record.claims.push_back({note.taken[n], target->id(), piece.node, twins[i]});
        }
        note.copies.emplace_back(piece.node, twins);
        record.pieces.push_back(
            {target->id(), std::move(twins), std::move(origins), first_twin, {}, piece.node});
    }
    TRY(meta.insert(move_key(record.move), vorn::VornValue::from_str(move_value(note))));
    record.note = std::move(note);
    keep_move(std::move(record));
    return {};
}

void Peer::keep_move(MoveRecord record) {
    moves_.push_back(std::move(record));
    if (moves_.size() > moves_kept) moves_.erase(moves_.begin());
}

void Peer::keep_given_back_in_source(MoveRecord record) {
    given_back_in_source_.push_back(std::move(record));
    if (given_back_in_source_.size() > moves_kept)
        given_back_in_source_.erase(given_back_in_source_.begin());
}

std::vector<NodeCursor> Peer::moved_copies(const NodeCursor& cursor) {
    std::vector<NodeCursor> copies;
    if (!cursor.cursor.id) return copies;
    const auto source = node_of_text_container(cursor.cursor.container);
    if (!source) return copies;
    const auto node = find_node(*source);
    if (!node) return copies;
    const auto meta = tree().meta_map(*node);
    if (!meta) return copies;
    for (const auto& [copy_node, copy] : noted_copies_of(*meta, *cursor.cursor.id)) {
        const auto target = text_lookup(copy_node);
        if (!target) continue;
        copies.push_back(
            NodeCursor{vorn::Cursor{copy, target->id(), cursor.cursor.side, 0}, copy_node});
    }
    return copies;
}

std::vector<std::pair<vorn::ContainerID, vorn::ID>> Peer::copies_in_any_text(
    const vorn::ContainerID& text, vorn::ID id) {
    std::vector<std::pair<vorn::ContainerID, vorn::ID>> copies;
    std::optional<vorn::MapHandler> meta;
    if (const auto node = node_of_text_container(text)) {
        if (const auto live = node_by_ulid(*node)) {
            if (auto found = tree().meta_map(*live)) meta = std::move(*found);
        }
    } else if (const auto carried = std::ranges::find(moves_, text, &MoveRecord::source);
               carried != moves_.end()) {
        meta = vorn::try_get_map(doc_, carried->source_meta);
    } else if (const auto holder = vorn::holding_container(doc_, text)) {
        // A text another writer's undo deleted: what that undo's repairs carried out of it
        // is noted beside it all the same.
        meta = vorn::try_get_map(doc_, *holder);
    }
    if (!meta) return copies;
    for (const auto& [copy_node, copy] : noted_copies_of(*meta, id)) {
        if (const auto holder = text_holding(copy_node, copy)) copies.emplace_back(*holder, copy);
    }
    return copies;
}

std::optional<vorn::ContainerID> Peer::text_holding(const Ulid& node, vorn::ID copy) {
    const vorn::ID copied[] = {copy};
    if (const auto target = text_lookup(node); target && holds_any(doc_, target->id(), copied))
        return target->id();
    for (const MoveRecord& record : moves_) {
        if (!record.out_of_deleted_text) continue;
        const auto carried = vorn::try_get_map(doc_, record.source_meta);
        if (carried && read_ulid_attribute(*carried) == node &&
            holds_any(doc_, record.source, copied))
            return record.source;
    }
    return std::nullopt;
}

std::optional<NodeCursor> Peer::moved_copy(const NodeCursor& cursor) {
    auto copies = moved_copies(cursor);
    if (copies.empty()) return std::nullopt;
    return std::move(copies.front());
}

// A lost copy goes with every copy that later moves made of it.
std::vector<std::pair<vorn::ContainerID, vorn::ID>> Peer::with_later_copies(
    std::vector<std::pair<vorn::ContainerID, vorn::ID>> chars) {
    for (size_t i = 0; i < chars.size() && i < most_followed; ++i) {
        for (auto& copy : copies_in_any_text(chars[i].first, chars[i].second))
            chars.push_back(std::move(copy));
    }
    return chars;
}

std::vector<std::pair<vorn::ContainerID, vorn::ID>> Peer::with_forked_twins(
    std::vector<std::pair<vorn::ContainerID, vorn::ID>> chars) {
    const vorn::TreeHandler nodes = tree();
    std::vector<std::pair<vorn::ContainerID, vorn::ID>> twins;
    // The twins that the forks noted beside the choice point over `take` made of `id`.
    const auto add_twins_beside = [&](vorn::TreeID take, vorn::ID id) {
        const auto parent = nodes.parent_of(take);
        const auto alt = parent ? parent->as_node() : std::nullopt;
        if (!alt) return;
        const auto alt_meta = nodes.meta_map(*alt);
        if (!alt_meta) return;
        const vorn::VornValue value = alt_meta->get_value();
        if (value.kind() != vorn::VornValue::Kind::Map) return;
        for (const auto& [node, twin] : twins_noted_by_forks(value, id)) {
            if (const auto holder = text_holding(node, twin)) twins.emplace_back(*holder, twin);
        }
    };
    for (size_t i = 0; i < chars.size() && i < most_followed; ++i) {
        const auto& [text, id] = chars[i];
        const auto node = node_of_text_container(text);
        const auto live = node ? node_by_ulid(*node) : std::nullopt;
        if (!live) continue;
        // A text forked whole is itself the take in use, and moved no character into it: its
        // twins are read beside the choice point it went into.
        add_twins_beside(*live, id);
        const auto meta = nodes.meta_map(*live);
        if (!meta) continue;
        for (const auto& [copy_node, copy] : noted_copies_of(*meta, id)) {
            if (const auto take = node_by_ulid(copy_node)) add_twins_beside(*take, id);
        }
    }
    for (auto& twin : with_later_copies(std::move(twins))) chars.push_back(std::move(twin));
    return chars;
}

// What changes unaware of the rival put on copies a repair deleted is read off their text as it
// stands without the rival, against the text when the copies were made, so that every peer hands
// the same styles on to the copies that stay.
vorn::HashMap<vorn::ID, vorn::StyleMap> Peer::styles_put_on_gone_copies(const MoveRecord& record) {
    vorn::HashMap<vorn::ID, vorn::StyleMap> put;
    std::vector<const RivalMove*> keeping;
    for (const RivalMove& rival : record.rivals) {
        if (!rival.yields) keeping.push_back(&rival);
    }
    if (keeping.empty() || record.note.end == 0) return put;
    vorn::VersionVector& checked = gone_copies_checked_[record.move];
    const bool unaware_arrived = std::ranges::any_of(keeping, [&](const RivalMove* rival) {
        const vorn::VersionVector without = version_without(doc_, checked, rival->move);
        return std::ranges::any_of(without, [&](const auto& entry) {
            return entry.second > checked.get_or_zero(entry.first);
        });
    });
    checked = doc_.oplog_vv();
    if (!unaware_arrived) return put;
    // A gone copy that a later move of its text took on went with that move's copy too, where a
    // writer unaware of the rival may have put the style.
    struct GoneCopy {
        const Claim* claim;
        vorn::ID copy;
    };
    vorn::HashMap<vorn::ContainerID, std::vector<GoneCopy>> gone;
    for (const Claim& claim : record.claims) {
        const auto at = place_now(doc_, claim.target, claim.copy);
        if (!at || at->present) continue;
        for (const auto& [text, copy] : with_later_copies({{claim.target, claim.copy}})) {
            const auto there = place_now(doc_, text, copy);
            if (there && !there->present) gone[text].push_back({&claim, copy});
        }
    }
    if (gone.empty()) return put;
    const auto made =
        doc_.frontiers_to_vv(vorn::Frontiers(vorn::ID{record.move.peer, record.note.end - 1}));
    if (!made) return put;
    for (const auto& [text, claims] : gone) {
        const auto then = styles_gone_since(doc_, text, *made);
        for (const RivalMove* rival : keeping) {
            const auto unaware =
                styles_gone_since(doc_, text, version_without(doc_, {}, rival->move));
            for (const auto& [claim, copy] : claims) {
                if (!std::ranges::binary_search(rival->taken, claim->source)) continue;
                const auto styled = unaware.find(copy);
                if (styled == unaware.end()) continue;
                const auto was = then.find(copy);
                for (const auto& [style, value] : styled->second) {
                    if (was != then.end()) {
                        const auto before = was->second.find(style);
                        if (before != was->second.end() && before->second == value) continue;
                    }
                    put[claim->copy].insert_or_assign(style, value);
                }
            }
        }
    }
    return put;
}

void Peer::repair_moves() {
    std::erase_if(derived_, [&](const MoveRecord& record) { return !still_noted(record); });
    const bool crossed = derive_noted_moves();
    if (crossed) {
        commit();
        // Committed before the runs are placed, whose reads of the past see committed changes
        // only.
        const auto kept = keep_forks_whole_nodes();
        if (!kept) {
            abandon_edit();
        } else if (*kept) {
            vorn::commit_with(doc_, vorn::set_commit_origin({}, repair_origin));
        }
        const auto followed = follow_nodes_forked_whole();
        if (!followed) {
            abandon_edit();
        } else if (*followed) {
            vorn::commit_with(doc_, vorn::set_commit_origin({}, repair_origin));
        }
        const auto undos_crossed = follow_moves_undos_crossed();
        if (!undos_crossed) {
            abandon_edit();
        } else if (*undos_crossed) {
            vorn::commit_with(doc_, vorn::set_commit_origin({}, repair_origin));
        }
        const auto placed = place_cut_runs();
        if (!placed) {
            abandon_edit();
        } else if (*placed) {
            vorn::commit_with(doc_, vorn::set_commit_origin({}, repair_origin));
        }
        if (!follow_tails_moved_apart()) abandon_edit();
        if (!put_heads_typed_at_cuts_first()) abandon_edit();
        if (!put_tails_after_forks_across()) abandon_edit();
        repair_forked_copies();
    } else if (!derived_.empty()) {
        // Changes in step with this writer's undo may carry the tail it gave back on: the undo
        // of another writer, unaware of it, that deleted the source carries it out.
        if (!put_tails_after_forks_across()) abandon_edit();
    }
    // A text's copy goes with the last record that reads it.
    std::erase_if(repair_copies_, [&](const vorn::TextPast& copy) {
        const auto reads = [&](const MoveRecord& record) { return record.source == copy.text(); };
        return std::ranges::none_of(moves_, reads) && std::ranges::none_of(derived_, reads) &&
               std::ranges::none_of(given_back_in_source_, reads);
    });
    if (moves_.empty() && derived_.empty() && given_back_in_source_.empty()) return;
    commit();
    const LaterCopies later_copies = [this](const vorn::ContainerID& text, vorn::ID id) {
        const auto copies = with_later_copies({{text, id}});
        std::vector<LaterCopy> later;
        for (auto copy = copies.begin() + 1; copy != copies.end(); ++copy)
            later.push_back({copy->first, node_of_text_container(copy->first), copy->second});
        return later;
    };
    const NodeLives lives = [this](const Ulid& node) { return node_by_ulid(node).has_value(); };
    const TextHolding text_of_copy = [this](const Ulid& node, vorn::ID copy) {
        return text_holding(node, copy);
    };
    // What writers put on a copy that goes (a comment, a mark) they put on the word: it shows on
    // the copy that stays of the same character, which another move's note names.
    const auto hand_on_styles =
        [&](const MoveRecord& record,
            std::span<const std::pair<vorn::ContainerID, vorn::ID>> lost,
            std::span<const TakeTwin> twins,
            const vorn::HashMap<vorn::ID, vorn::StyleMap>& put_on_gone) -> Result<void> {
        if (lost.empty()) return {};
        const auto meta = vorn::try_get_map(doc_, record.source_meta);
        if (!meta) return {};
        const vorn::VornValue value = meta->get_value();
        if (value.kind() != vorn::VornValue::Kind::Map) return {};
        vorn::HashSet<vorn::ID> going;
        for (const auto& [text, id] : lost) going.insert(id);
        for (const Claim& claim : record.claims) {
            if (!going.contains(claim.copy)) continue;
            const auto at = index_in(doc_, claim.target, claim.copy);
            vorn::StyleMap given;
            if (at) {
                given = styles_at(vorn::get_text(doc_, claim.target), *at);
            } else {
                // A copy that a later move of its own text took on shows in that move's copy.
                for (const auto& [holding, later] :
                     with_later_copies({{claim.target, claim.copy}})) {
                    if (const auto later_at = index_in(doc_, holding, later)) {
                        given = styles_at(vorn::get_text(doc_, holding), *later_at);
                        break;
                    }
                }
                if (const auto gone = put_on_gone.find(claim.copy); gone != put_on_gone.end())
                    given.insert(gone->second.begin(), gone->second.end());
            }
            // The word shows in the other take of a fork too, where a writer who showed that
            // take put its mark or comment, and in both takes of a fork of the word made there.
            for (const TakeTwin& twin : twins) {
                if (twin.of != claim.copy) continue;
                for (const auto& [holding, shown] :
                     with_forked_twins(with_later_copies({{twin.text, twin.twin}}))) {
                    if (const auto shown_at = index_in(doc_, holding, shown)) {
                        const vorn::StyleMap there =
                            styles_at(vorn::get_text(doc_, holding), *shown_at);
                        given.insert(there.begin(), there.end());
                    }
                }
            }
            if (given.empty()) continue;
            for (const auto& [key, entry] : value.as_map()) {
                if ((!move_of_key(key) && !repair_of_key(key)) ||
                    entry.kind() != vorn::VornValue::Kind::String)
                    continue;
                const auto note = read_move_value(entry.as_string());
                const auto kept = note ? copy_of(*note, claim.source) : std::nullopt;
                if (!kept || going.contains(kept->second)) continue;
                const auto holder = text_holding(kept->first, kept->second);
                if (!holder) continue;
                // A kept copy that a later move took on (an undo's given-back character carried
                // beside a rival's tail) shows in that move's copies.
                std::vector<std::pair<vorn::ContainerID, vorn::ID>> shown{{*holder, kept->second}};
                if (!index_in(doc_, *holder, kept->second))
                    shown = with_later_copies(std::move(shown));
                bool handed = false;
                for (const auto& [holding, copy] : shown) {
                    const auto kept_at = index_in(doc_, holding, copy);
                    if (!kept_at) continue;
                    const vorn::TextHandler text = vorn::get_text(doc_, holding);
                    const vorn::StyleMap has = styles_at(text, *kept_at);
                    for (const auto& [style, set] : given) {
                        if (has.contains(style)) continue;
                        TRY(text.mark(*kept_at, *kept_at + 1, style, set,
                                      vorn::TextHandler::PosUnit::Unicode));
                    }
                    // The next read commits whatever is open: the styles go as a repair, which
                    // no undo of this writer's takes back.
                    vorn::commit_with(doc_, vorn::set_commit_origin({}, repair_origin));
                    handed = true;
                }
                if (handed) break;
            }
        }
        return {};
    };
    // A later fork across that carried the lost copy put it in a text of its take in use and a
    // twin in the other take, a seq down: both go, or the other take, once shown, holds the word
    // beside the copy that won.
    const auto across_twins_of_later_copies =
        [this](std::span<const std::pair<vorn::ContainerID, vorn::ID>> chars, size_t originals) {
            const vorn::TreeHandler nodes = tree();
            std::vector<std::pair<vorn::ContainerID, vorn::ID>> twins;
            for (size_t i = originals; i < chars.size() && i < most_followed; ++i) {
                const auto& [text, id] = chars[i];
                const auto node = node_of_text_container(text);
                const auto live = node ? node_by_ulid(*node) : std::nullopt;
                const auto above = live ? notes_of_choice_point_above(nodes, *live) : std::nullopt;
                if (!above) continue;
                for (const auto& [twin_node, twin] : twins_noted_by_forks(above->notes, id)) {
                    if (const auto holder = text_holding(twin_node, twin))
                        twins.emplace_back(*holder, twin);
                }
            }
            return twins;
        };
    const auto repair_all = [&](std::vector<MoveRecord>& records,
                                std::optional<vorn::PeerID> repairer) {
        for (auto it = records.begin(); it != records.end();) {
            const auto repaired =
                repair_move(doc_, *it, repair_copies_, repairer, later_copies, lives, text_of_copy);
            if (!repaired) {
                abandon_edit();
                it = records.erase(it);
                continue;
            }
            if (*repaired) vorn::commit_with(doc_, vorn::set_commit_origin({}, repair_origin));
            const auto followed = carry_repairs_left_in_deleted_source(doc_, *it, lives);
            if (!followed) {
                abandon_edit();
                it = records.erase(it);
                continue;
            }
            if (*followed) vorn::commit_with(doc_, vorn::set_commit_origin({}, repair_origin));
            auto lost = lost_copies(doc_, *it, lives);
            if (!repairer) {
                const auto carried = carry_typing_amid_lost_copies(*it, lost);
                if (!carried) {
                    abandon_edit();
                    it = records.erase(it);
                    continue;
                }
                if (*carried) vorn::commit_with(doc_, vorn::set_commit_origin({}, repair_origin));
            }
            const auto twins = also_in_other_take(*it, lost);
            for (const TakeTwin& twin : twins) lost.emplace_back(twin.text, twin.twin);
            const auto redone = redone_copies_kept_elsewhere(*it);
            lost.insert(lost.end(), redone.begin(), redone.end());
            const auto doubled = doubled_repairs(*it);
            lost.insert(lost.end(), doubled.begin(), doubled.end());
            if (!hand_on_styles(*it, lost, twins, styles_put_on_gone_copies(*it))) {
                abandon_edit();
                it = records.erase(it);
                continue;
            }
            const size_t originals = lost.size();
            auto going = with_later_copies(std::move(lost));
            for (auto& twin : across_twins_of_later_copies(going, originals))
                going.push_back(std::move(twin));
            const auto dropped = delete_characters(doc_, with_forked_twins(std::move(going)));
            if (!dropped) {
                abandon_edit();
                it = records.erase(it);
                continue;
            }
            if (*dropped) vorn::commit_with(doc_, vorn::set_commit_origin({}, repair_origin));
            ++it;
        }
    };
    repair_all(moves_, std::nullopt);
    repair_all(derived_, doc_.peer_id());
    for (auto it = given_back_in_source_.begin(); it != given_back_in_source_.end();) {
        const auto carried = carry_styles_on(doc_, *it, repair_copies_, later_copies);
        if (!carried) {
            abandon_edit();
            it = given_back_in_source_.erase(it);
            continue;
        }
        if (*carried) vorn::commit_with(doc_, vorn::set_commit_origin({}, repair_origin));
        ++it;
    }
    // Repairs of a move whose record an undo or redo ended may have raced before it: of their
    // copies of one character, the one the rule keeps stays, as where the record still stands.
    // The moves noted beside the records' sources are the ones looked at.
    std::vector<vorn::ContainerID> metas;
    std::vector<vorn::ID> recorded;
    for (const std::vector<MoveRecord>* records : {&moves_, &derived_}) {
        for (const MoveRecord& record : *records) {
            if (std::ranges::find(metas, record.source_meta) == metas.end())
                metas.push_back(record.source_meta);
            recorded.push_back(record.move);
        }
    }
    std::vector<std::pair<vorn::ContainerID, vorn::ID>> lost;
    for (const vorn::ContainerID& id : metas) {
        const auto meta = vorn::try_get_map(doc_, id);
        if (!meta) continue;
        const vorn::VornValue value = meta->get_value();
        if (value.kind() != vorn::VornValue::Kind::Map) continue;
        std::vector<vorn::ID> ended;
        for (const auto& [key, entry] : value.as_map()) {
            const auto move = repair_of_key(key);
            if (move && std::ranges::find(recorded, *move) == recorded.end() &&
                std::ranges::find(ended, *move) == ended.end())
                ended.push_back(*move);
        }
        for (const vorn::ID move : ended) {
            for (const NotedCopy& copy : doubled_copies(repaired_copies(value, move))) {
                if (const auto target = text_holding(copy.node, copy.copy))
                    lost.emplace_back(*target, copy.copy);
            }
        }
    }
    if (lost.empty()) return;
    const auto dropped = delete_characters(doc_, with_later_copies(std::move(lost)));
    if (!dropped) {
        abandon_edit();
    } else if (*dropped) {
        vorn::commit_with(doc_, vorn::set_commit_origin({}, repair_origin));
    }
}

}  // namespace penloft::core
