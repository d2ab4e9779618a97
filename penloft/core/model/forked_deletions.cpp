// What the writer of some words took back of the stretch a fork copied, unaware of the fork (as
// an undo does), goes from the fork's other take too: that writer meant the words gone from
// every copy, or they come back when the other take is shown. What other writers deleted stays
// in the copy, as it stays for a deletion made after the fork. Read from the document alone, so
// that every peer deletes the same copies.
#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>

#include "penloft/core/model/attributes.h"
#include "penloft/core/model/block_nodes.h"
#include "penloft/core/model/peer.h"
#include "vorn/doc/commit.h"
#include "vorn/doc/container_access.h"
#include "vorn/doc/text_past.h"

namespace penloft::core {

namespace {

// Moves copied characters on, and those copies on again: a chain that long is followed no
// further.
constexpr size_t longest_chain = 8;

// A character a move or a repair of it made, in the text of `holder`, and the one it copies.
struct CopiedFrom {
    vorn::ID copy;
    Ulid holder;
    vorn::ID move;
    vorn::ContainerID source_text;
    vorn::ID source;
    bool operator<(const CopiedFrom& other) const { return copy < other.copy; }
};

// The texts of the nodes under `node`, but those of the other take's `copy_nodes`.
void texts_under(const vorn::TreeHandler& nodes, vorn::TreeID node,
                 std::span<const Ulid> copy_nodes, std::vector<vorn::ContainerID>& out,
                 size_t depth) {
    if (depth > Error::max_depth) return;
    const auto meta = nodes.meta_map(node);
    if (!meta) return;
    const auto ulid = read_ulid_attribute(*meta);
    if (ulid && std::ranges::find(copy_nodes, *ulid) != copy_nodes.end()) return;
    if (const auto text = text_container_of(*meta)) out.push_back(text->id());
    for (const vorn::TreeID child :
         nodes.children(vorn::TreeParent::node(node)).value_or(std::vector<vorn::TreeID>{}))
        texts_under(nodes, child, copy_nodes, out, depth + 1);
}

// Per peer, the lower of the two counters: the changes both versions hold.
vorn::VersionVector lower_of(const vorn::VersionVector& a, const vorn::VersionVector& b) {
    vorn::VersionVector out;
    for (const auto& [peer, end] : a) {
        if (const vorn::Counter lower = std::min(end, b.get_or_zero(peer)); lower > 0)
            out.set(peer, lower);
    }
    return out;
}

// Whether the change holding `move` deleted `node`, as an undo's carry out of a text it
// deleted does.
bool deleted_by_change_of(const vorn::VornDoc& doc, vorn::ID move, vorn::TreeID node) {
    return std::ranges::any_of(doc.tree_ops_of_change(move), [&](const auto& entry) {
        return entry.second.kind == vorn::TreeOp::Kind::Delete && entry.second.target == node;
    });
}

// The node that holds `copy`, made in the text of `node`: that node while it stands, else the
// one holding what a move or a repair carried out of it, in turn; none while nothing did yet.
std::optional<vorn::TreeID> live_holder(Peer& peer, Ulid node, vorn::ID copy,
                                        std::span<const CopiedFrom> copied_from) {
    for (size_t link = 0; link < longest_chain; ++link) {
        if (const auto holder = peer.node_by_ulid(node)) return holder;
        const auto onward = std::ranges::find(copied_from, copy, &CopiedFrom::source);
        if (onward == copied_from.end()) return std::nullopt;
        node = onward->holder;
        copy = onward->copy;
    }
    return std::nullopt;
}

// `version` without the moves noted in the meta map of `node`, the node of a text, that took
// `id` out of that text, and what saw them: a move's taking deletes the character from its text
// too, and would hide whether anyone else deleted it there. An undo's carry out of that text,
// which it deleted, stays when it gave the character back outside the fork's choice point `alt`,
// or into a text gone since, whose undo carries on what arrives there: the fork's copy would
// show it again.
vorn::VersionVector without_moves_taking(Peer& peer, vorn::TreeID node, vorn::ID id,
                                         vorn::VersionVector version, vorn::TreeID alt,
                                         std::span<const CopiedFrom> copied_from) {
    const auto meta_map = peer.tree().meta_map(node);
    if (!meta_map) return version;
    const vorn::VornValue meta = meta_map->get_value();
    if (meta.kind() != vorn::VornValue::Kind::Map) return version;
    for (const auto& [key, entry] : meta.as_map()) {
        const auto move = move_of_key(key);
        if (!move || entry.kind() != vorn::VornValue::Kind::String || !version.includes_id(*move))
            continue;
        const auto note = read_move_value(entry.as_string());
        if (!note || std::ranges::find(note->taken, id) == note->taken.end()) continue;
        if (deleted_by_change_of(peer.doc(), *move, node)) {
            const auto copy = copy_of(*note, id);
            const auto holder =
                copy ? live_holder(peer, copy->first, copy->second, copied_from) : std::nullopt;
            if (!holder || !lies_under(peer.tree(), *holder, alt)) continue;
        }
        version = lower_of(version, version_without(peer.doc(), version, *move));
    }
    return version;
}

// A character, then every copy that later moves made of it and of those copies, where each lies.
using CopiesOnward = std::function<std::vector<std::pair<vorn::ContainerID, vorn::ID>>(
    const vorn::ContainerID& text, vorn::ID id)>;

// Judges, for one fork, whether the writer of a character it copied took it back unaware of
// the fork: reads texts as the changes the fork did not see left them.
class UnawareDeletions {
public:
    UnawareDeletions(Peer& peer, vorn::TreeID alt, vorn::VersionVector seen,
                     vorn::VersionVector unaware, std::span<const CopiedFrom> copied_from,
                     CopiesOnward later_copies)
        : peer_(peer),
          alt_(alt),
          seen_(std::move(seen)),
          unaware_(std::move(unaware)),
          copied_from_(copied_from),
          later_copies_(std::move(later_copies)) {}

    // Whether `id` of `text`, or a character it copies, its writer took back unaware of the
    // fork and of the moves that copied it on.
    bool taken_back(vorn::ContainerID text, vorn::ID id) {
        vorn::VersionVector seen = seen_;
        vorn::VersionVector unaware = unaware_;
        const vorn::PeerID first_writer = writer_of_first(id);
        for (size_t link = 0; link < longest_chain; ++link) {
            if (deleted_by(id.peer, text, id, seen, unaware) ||
                (first_writer != id.peer && deleted_by(first_writer, text, id, seen, unaware)) ||
                moved_on_and_taken_back(text, id, seen, unaware))
                return true;
            const auto from = std::ranges::lower_bound(copied_from_, id, {}, &CopiedFrom::copy);
            if (from == copied_from_.end() || from->copy != id) return false;
            const auto move_seen = peer_.doc().frontiers_to_vv(vorn::Frontiers(from->move));
            if (!move_seen) return false;
            unaware = lower_of(unaware, version_without(peer_.doc(), *move_seen, from->move));
            seen = lower_of(seen, *move_seen);
            text = from->source_text;
            id = from->source;
        }
        return false;
    }

    // When the writer of `id`, or of the character it copies, deleted unaware of the fork the node
    // whose deletion took `text_node`, the node of its text, with it, as an undo of a word fork
    // deletes the takes' texts whole: the copy that change gave the character back as, by the
    // note it left beside the text. None when it gave nothing back: the word stands as it was.
    std::optional<std::pair<Ulid, vorn::ID>> given_back_by_unaware_deletion(
        vorn::ID id, vorn::TreeID text_node) {
        const vorn::TreeHandler nodes = peer_.tree();
        vorn::TreeID deleted = text_node;
        for (size_t depth = 0; depth <= Error::max_depth; ++depth) {
            const auto parent = nodes.parent_of(deleted);
            if (!parent) return std::nullopt;
            if (parent->kind() == vorn::TreeParent::Kind::Deleted) break;
            const auto up = parent->as_node();
            if (!up) return std::nullopt;
            deleted = *up;
        }
        const auto deletion = nodes.deletion_of(deleted);
        if (!deletion || (deletion->peer != id.peer && deletion->peer != writer_of_first(id)) ||
            !unaware_.includes_id(*deletion) || seen_.includes_id(*deletion))
            return std::nullopt;
        const auto meta_map = nodes.meta_map(text_node);
        const vorn::VornValue meta = meta_map ? meta_map->get_value() : vorn::VornValue{};
        if (meta.kind() != vorn::VornValue::Kind::Map) return std::nullopt;
        for (const auto& [key, entry] : meta.as_map()) {
            const auto move = move_of_key(key);
            if (!move || entry.kind() != vorn::VornValue::Kind::String ||
                !deleted_by_change_of(peer_.doc(), *move, deleted))
                continue;
            const auto note = read_move_value(entry.as_string());
            if (const auto copy = note ? copy_of(*note, id) : std::nullopt) return copy;
        }
        return std::nullopt;
    }

private:
    // The writer of the character that `id` copies, through every move that copied it on: an
    // undo of that writer's typing, aware of an older fork but not of this one, deletes the
    // older fork's copy too, which this fork copied again.
    vorn::PeerID writer_of_first(vorn::ID id) const {
        for (size_t link = 0; link < longest_chain; ++link) {
            const auto from = std::ranges::lower_bound(copied_from_, id, {}, &CopiedFrom::copy);
            if (from == copied_from_.end() || from->copy != id) break;
            id = from->source;
        }
        return id.peer;
    }

    // Whether the writer of `id`, unaware of the fork, moved it on (an Enter, and the Enter's
    // undo giving it back) and took back every copy those moves made: the word is gone as if
    // deleted where it stood, though a move only took its own character.
    bool moved_on_and_taken_back(const vorn::ContainerID& text, vorn::ID id,
                                 const vorn::VersionVector& seen, const vorn::VersionVector& unaware) {
        const auto chain = later_copies_(text, id);
        if (chain.size() < 2) return false;
        for (auto later = chain.begin() + 1; later != chain.end(); ++later) {
            const auto& [holder, copy] = *later;
            if (copy.peer != id.peer || !unaware.includes_id(copy) || seen.includes_id(copy)) return false;
            const auto there = there_at(holder, unaware, copy);
            if (!there || *there) return false;
        }
        return true;
    }

    // Whether `writer` deleted `id` unaware of the fork. `seen`: what the fork and the moves
    // saw; `unaware`: the changes none of them saw.
    bool deleted_by(vorn::PeerID writer, const vorn::ContainerID& text, vorn::ID id,
                    const vorn::VersionVector& seen, const vorn::VersionVector& unaware_of_fork) {
        // A move's taking is no deletion.
        const auto node = node_of(text);
        const vorn::VersionVector unaware =
            node ? without_moves_taking(peer_, *node, id, unaware_of_fork, alt_, copied_from_)
                 : unaware_of_fork;
        const vorn::Counter seen_of_writer = seen.get_or_zero(writer);
        if (!unaware.includes_id(id) || unaware.get_or_zero(writer) <= seen_of_writer)
            return false;
        const auto there = there_at(text, unaware, id);
        if (!there || *there) return false;
        // The same changes but the writer's own that none saw, and those that saw them.
        const vorn::VersionVector without_writer = lower_of(
            unaware, version_without(peer_.doc(), seen, vorn::ID{writer, seen_of_writer}));
        const auto there_before = there_at(text, without_writer, id);
        return there_before && *there_before;
    }

    // Whether the text holds `id` at `version`; none when the text's past cannot be read.
    std::optional<bool> there_at(const vorn::ContainerID& text, const vorn::VersionVector& version,
                                 vorn::ID id) {
        auto found = std::ranges::find_if(
            reads_, [&](const Read& each) { return each.text == text && each.version == version; });
        if (found == reads_.end()) {
            auto past = vorn::TextPast::of(peer_.doc(), text);
            if (!past || !past->move_to(peer_.doc(), version)) return std::nullopt;
            std::vector<vorn::ID> ids = past->ids();
            std::ranges::sort(ids);
            reads_.push_back({text, version, std::move(ids)});
            found = reads_.end() - 1;
        }
        return std::ranges::binary_search(found->ids, id);
    }

    std::optional<vorn::TreeID> node_of(const vorn::ContainerID& text) {
        const auto node = peer_.node_of_text_container(text);
        return node ? peer_.node_by_ulid(*node) : std::nullopt;
    }

    struct Read {
        vorn::ContainerID text;
        vorn::VersionVector version;
        std::vector<vorn::ID> ids;
    };

    Peer& peer_;
    vorn::TreeID alt_;
    vorn::VersionVector seen_;
    vorn::VersionVector unaware_;
    std::span<const CopiedFrom> copied_from_;
    CopiesOnward later_copies_;
    std::vector<Read> reads_;
};

// The copies that the fork noted in the meta map of its choice point `alt` made in its other
// take: a fork of a range holding an older choice point copies that one's other take too, and
// what its writer took back goes from the copy of that copy as well.
void add_fork_copies(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes, vorn::TreeID alt,
                     const vorn::VornValue& meta, std::vector<CopiedFrom>& out) {
    for (const auto& [key, entry] : meta.as_map()) {
        const auto fork = fork_of_key(key);
        if (!fork || entry.kind() != vorn::VornValue::Kind::String) continue;
        const auto note = read_move_value(entry.as_string());
        if (!note) continue;
        std::vector<Ulid> copy_nodes;
        for (const auto& [node, made] : note->copies)
            copy_nodes.push_back(node);
        std::vector<vorn::ContainerID> texts;
        texts_under(nodes, alt, copy_nodes, texts, 0);
        size_t n = 0;
        for (const auto& [node, made] : note->copies) {
            for (const vorn::ID copy : made) {
                const vorn::ID taken = n < note->taken.size() ? note->taken[n] : no_copy;
                ++n;
                if (taken == no_copy || copy == no_copy) continue;
                const vorn::ID ids[] = {taken};
                const auto text = std::ranges::find_if(texts, [&](const vorn::ContainerID& each) {
                    return holds_any(doc, each, ids);
                });
                if (text != texts.end()) out.push_back({copy, node, *fork, *text, taken});
            }
        }
    }
}

// The take of a choice point that the change making `id` made to hold it, deleted since, as an
// undo of a word fork deletes its takes, which no walk of the live tree finds; with the ULIDs of
// every take that change made there, which a redo of the fork gives its remade takes.
struct DeletedTake {
    vorn::TreeID node;
    std::vector<Ulid> takes;
};
std::optional<DeletedTake> deleted_take_made_with(const vorn::VornDoc& doc,
                                                  const vorn::TreeHandler& nodes, vorn::ID id) {
    const vorn::ID ids[] = {id};
    const auto made = doc.tree_ops_of_change(id);
    for (const auto& [op_id, op] : made) {
        if (op.kind != vorn::TreeOp::Kind::Create || !op.parent) continue;
        const auto parent_meta = nodes.meta_map(*op.parent);
        if (!parent_meta || read_string_attribute(*parent_meta, "kind") != "alt") continue;
        const auto deleted = nodes.is_node_deleted(op.target);
        if (!deleted || !*deleted) continue;
        const auto meta = nodes.meta_map(op.target);
        const auto text = meta ? text_container_of(*meta) : std::nullopt;
        if (!text || !holds_any(doc, text->id(), ids)) continue;
        DeletedTake take{op.target, {}};
        for (const auto& [other_id, other] : made) {
            if (other.kind != vorn::TreeOp::Kind::Create || other.parent != op.parent) continue;
            const auto other_meta = nodes.meta_map(other.target);
            if (const auto ulid = other_meta ? read_ulid_attribute(*other_meta) : std::nullopt)
                take.takes.push_back(*ulid);
        }
        return take;
    }
    return std::nullopt;
}

// Every character that a move, a repair or a fork noted beside `holders` made, sorted by the
// copy; and the texts the moves and repairs took from.
std::vector<CopiedFrom> copies_noted(const vorn::VornDoc& doc, const vorn::TreeHandler& nodes,
                                     std::span<const vorn::TreeID> holders,
                                     std::vector<vorn::ContainerID>& sources) {
    std::vector<CopiedFrom> out;
    for (const vorn::TreeID holder : holders) {
        const auto meta = nodes.meta_map(holder);
        const auto text = meta ? text_container_of(*meta) : std::nullopt;
        if (meta && !text) {
            const vorn::VornValue value = meta->get_value();
            if (value.kind() == vorn::VornValue::Kind::Map)
                add_fork_copies(doc, nodes, holder, value, out);
        }
        if (!text) continue;
        const vorn::VornValue value = meta->get_value();
        if (value.kind() != vorn::VornValue::Kind::Map) continue;
        for (const auto& [key, entry] : value.as_map()) {
            auto move = move_of_key(key);
            if (!move) move = repair_of_key(key);
            if (!move || entry.kind() != vorn::VornValue::Kind::String) continue;
            const auto note = read_move_value(entry.as_string());
            if (!note) continue;
            if (std::ranges::find(sources, text->id()) == sources.end())
                sources.push_back(text->id());
            size_t n = 0;
            for (const auto& [node, made] : note->copies) {
                for (const vorn::ID copy : made) {
                    if (n < note->taken.size() && copy != no_copy)
                        out.push_back({copy, node, *move, text->id(), note->taken[n]});
                    ++n;
                }
            }
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

std::vector<std::pair<vorn::ContainerID, vorn::ID>> Peer::forked_copies_of_unaware_deletions() {
    std::vector<std::pair<vorn::ContainerID, vorn::ID>> out;
    const vorn::TreeHandler nodes = tree();
    // The holders known now: the look for crossed moves before this read every node's notes
    // when the new changes may cross notes older than the watch, and reads none else.
    std::vector<vorn::TreeID> holders;
    if (note_holders_) holders.assign(note_holders_->all.begin(), note_holders_->all.end());
    std::ranges::sort(holders);
    std::optional<std::vector<CopiedFrom>> copied_from;
    std::vector<vorn::ContainerID> sources;
    for (const vorn::TreeID holder : holders) {
        const auto meta = nodes.meta_map(holder);
        if (!meta) continue;
        const vorn::VornValue value = meta->get_value();
        if (value.kind() != vorn::VornValue::Kind::Map) continue;
        for (const auto& [key, entry] : value.as_map()) {
            const auto fork = fork_of_key(key);
            if (!fork || entry.kind() != vorn::VornValue::Kind::String) continue;
            vorn::VersionVector& checked = forks_checked_[*fork];
            vorn::VersionVector unaware = version_without(doc_, checked, *fork);
            if (unaware == checked) continue;
            checked = unaware;
            const auto seen = doc_.frontiers_to_vv(vorn::Frontiers(*fork));
            if (!seen || std::ranges::all_of(unaware, [&](const auto& each) {
                    return each.second <= seen->get_or_zero(each.first);
                }))
                continue;
            const auto note = read_move_value(entry.as_string());
            if (!note) continue;
            if (!copied_from) copied_from = copies_noted(doc_, nodes, holders, sources);
            // The fork copied what its take in use holds, or the texts its moves cut.
            std::vector<Ulid> copy_nodes;
            for (const auto& [node, made] : note->copies)
                copy_nodes.push_back(node);
            std::vector<vorn::ContainerID> texts;
            texts_under(nodes, holder, copy_nodes, texts, 0);
            texts.insert(texts.end(), sources.begin(), sources.end());
            UnawareDeletions judge(*this, holder, *seen, std::move(unaware), *copied_from,
                                   [this](const vorn::ContainerID& text, vorn::ID id) {
                                       return with_later_copies({{text, id}});
                                   });
            // A take deleted whole: the word is gone from the fork when its writer, unaware of
            // the fork, moved what the deletion gave back of it on into a text outside the choice
            // point, as a fork of its own. Where the word stands only as given back, or as this
            // fork's repairs carried it, it may stand in the take in use once the nodes put back
            // are placed; in a take a redo remade, it stands in the fork again.
            const auto deleted_whole = [&](vorn::ID taken) {
                const auto made = deleted_take_made_with(doc_, nodes, taken);
                const auto back =
                    made ? judge.given_back_by_unaware_deletion(taken, made->node) : std::nullopt;
                const auto back_in = back ? text_holding(back->first, back->second) : std::nullopt;
                if (!back_in) return false;
                bool moved_out = false;
                for (const auto& [text, copy] : with_later_copies({{*back_in, back->second}})) {
                    const auto at = place_now(doc_, text, copy);
                    const auto node = node_of_text_container(text);
                    const auto live = node ? node_by_ulid(*node) : std::nullopt;
                    if (!at || !at->present || !live) continue;
                    if (lies_under(nodes, *live, holder) ||
                        std::ranges::find(made->takes, *node) != made->takes.end())
                        return false;
                    moved_out =
                        moved_out || (copy != back->second && copy.peer == back->second.peer &&
                                      !change_saw(doc_, copy, *fork));
                }
                return moved_out;
            };
            size_t n = 0;
            for (const auto& [node, made] : note->copies) {
                const auto target = text_lookup(node);
                for (const vorn::ID copy : made) {
                    const vorn::ID taken = n < note->taken.size() ? note->taken[n] : no_copy;
                    ++n;
                    if (!target || taken == no_copy) continue;
                    const auto at = place_now(doc_, target->id(), copy);
                    if (!at || !at->present) continue;
                    const vorn::ID ids[] = {taken};
                    const auto text = std::ranges::find_if(
                        texts,
                        [&](const vorn::ContainerID& each) { return holds_any(doc_, each, ids); });
                    if (text != texts.end() ? judge.taken_back(*text, taken) : deleted_whole(taken))
                        out.emplace_back(target->id(), copy);
                }
            }
        }
    }
    return out;
}

void Peer::repair_forked_copies() {
    commit();
    auto copies = forked_copies_of_unaware_deletions();
    std::ranges::copy(forked_copies_carried_out(), std::back_inserter(copies));
    const auto dropped = delete_characters(doc_, with_later_copies(std::move(copies)));
    if (!dropped) {
        abandon_edit();
    } else if (*dropped) {
        vorn::commit_with(doc_, vorn::set_commit_origin({}, repair_origin));
    }
}

}  // namespace penloft::core
