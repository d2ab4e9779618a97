// Undo and redo that keep what other writers wrote in the texts a revert deletes. Taking back
// Enter, a fork or a paste deletes the texts the step made (the copies of what it moved, what it
// pasted) and gives the moved characters back to their source. What others wrote there since,
// or this peer's repairs copied there for them, would go with the texts: instead it moves into
// the source beside the characters given back (or where the texts stood, when nothing was given
// back), together with their deletions and styles of the copies. That is a move of this peer's
// out of each deleted text, noted and recorded like any other, so that the repair after later
// imports carries over what others write into those texts without having seen the revert.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "penloft/core/model/attributes.h"
#include "penloft/core/model/letters.h"
#include "penloft/core/model/note_cache.h"
#include "penloft/core/model/peer.h"
#include "penloft/core/model/rope.h"
#include "penloft/core/model/undo_caret.h"
#include "vorn/doc/commit.h"
#include "vorn/doc/container_access.h"
#include "vorn/doc/cursor_resolution.h"
#include "vorn/doc/doc_subscriptions.h"

namespace penloft::core {

namespace {

using Unit = vorn::TextHandler::PosUnit;
using Action = vorn::TreeDiffAction;

// Given-back characters followed back to what they stand for, a bound against claims that name
// each other.
constexpr size_t most_restorations_followed = 64;

// One parent's children as they stood before the revert.
struct ChildrenBefore {
    vorn::TreeParent parent;
    std::vector<vorn::TreeID> children;
};

// One parent's children with changes taken back on them one at a time, in their order. A run
// of erasures, or of insertions of nodes not among them, is settled in one pass when another
// kind follows: a revert of thousands of paragraphs would otherwise shift the list for each.
class ChildrenReplay {
public:
    explicit ChildrenReplay(std::vector<vorn::TreeID> children) : children_(std::move(children)) {}

    void erase(vorn::TreeID node) {
        if (!inserts_.empty()) settle();
        in_run_ = false;
        erased_.insert(node);
    }

    // `node` out of where it stands and in at `index`, or at the end when the list is shorter.
    void put_back(vorn::TreeID node, size_t index) {
        if (!erased_.empty()) settle();
        if (in_run_) {
            if (!stands_here(node) && inserted_.insert(node).second) {
                inserts_.push_back({node, std::min(index, children_.size() + inserts_.size())});
                return;
            }
            settle();
        }
        std::erase(children_, node);
        children_.insert(
            children_.begin() + static_cast<std::ptrdiff_t>(std::min(index, children_.size())),
            node);
        forget_members();
        in_run_ = true;
    }

    std::vector<vorn::TreeID> settled() && {
        settle();
        return std::move(children_);
    }

private:
    struct Insert {
        vorn::TreeID node;
        size_t index;
    };

    // Whether `node` stands here. Most runs ask once or twice, and a set of a long list costs
    // more than scans: the set is made for a run that keeps asking.
    bool stands_here(vorn::TreeID node) {
        if (!members_ && ++asks_ <= scans_before_indexing)
            return std::ranges::find(children_, node) != children_.end();
        if (!members_) members_.emplace(children_.begin(), children_.end());
        return members_->contains(node);
    }

    void forget_members() {
        members_.reset();
        asks_ = 0;
    }

    void settle() {
        if (!erased_.empty()) {
            std::erase_if(children_, [&](vorn::TreeID node) { return erased_.contains(node); });
            erased_.clear();
        }
        if (inserts_.empty()) return;
        // The last insertion stands at its index; each earlier one at its index among the
        // places later ones left free, and the nodes there before fill the rest in order.
        const size_t size = children_.size() + inserts_.size();
        std::vector<size_t> free_counts(size + 1, 0);  // a Fenwick tree over free places
        for (size_t k = 1; k <= size; ++k) free_counts[k] = k & (~k + 1);
        const auto take_free = [&](size_t rank) {
            size_t at = 0;
            for (size_t step = std::bit_floor(size); step > 0; step >>= 1) {
                if (at + step <= size && free_counts[at + step] <= rank) {
                    at += step;
                    rank -= free_counts[at];
                }
            }
            for (size_t k = at + 1; k <= size; k += k & (~k + 1)) --free_counts[k];
            return at;
        };
        std::vector<std::optional<vorn::TreeID>> places(size);
        for (auto insert = inserts_.rbegin(); insert != inserts_.rend(); ++insert)
            places[take_free(insert->index)] = insert->node;
        std::vector<vorn::TreeID> merged;
        merged.reserve(size);
        auto before = children_.begin();
        for (const std::optional<vorn::TreeID>& place : places)
            merged.push_back(place ? *place : *before++);
        children_ = std::move(merged);
        inserts_.clear();
        inserted_.clear();
        forget_members();
    }

    std::vector<vorn::TreeID> children_;
    vorn::HashSet<vorn::TreeID> erased_;
    // The insertions of the run after the first, which went in at once, and their nodes.
    std::vector<Insert> inserts_;
    vorn::HashSet<vorn::TreeID> inserted_;
    std::optional<vorn::HashSet<vorn::TreeID>> members_;
    size_t asks_ = 0;
    static constexpr size_t scans_before_indexing = 8;
    bool in_run_ = false;
};

// The revert's tree changes taken back, last first, on the lists of the parents they touched.
std::deque<ChildrenBefore> tree_before(const vorn::TreeHandler& tree,
                                       std::span<const vorn::TreeDiffItem> items) {
    std::deque<std::pair<vorn::TreeParent, ChildrenReplay>> replays;
    const auto children_then = [&](const vorn::TreeParent& parent) -> ChildrenReplay& {
        for (auto& [known, replay] : replays) {
            if (known == parent) return replay;
        }
        return replays
            .emplace_back(parent, ChildrenReplay(tree.children(parent).value_or(
                                      std::vector<vorn::TreeID>{})))
            .second;
    };
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        if (const auto* made = item->action.get<Action::Create>()) {
            children_then(made->parent).erase(item->target);
        } else if (const auto* moved = item->action.get<Action::Move>()) {
            children_then(moved->parent).erase(item->target);
            children_then(moved->old_parent).put_back(item->target, moved->old_index);
        } else if (const auto* gone = item->action.get<Action::Delete>()) {
            children_then(gone->old_parent).put_back(item->target, gone->old_index);
        }
    }
    std::deque<ChildrenBefore> lists;
    for (auto& [parent, replay] : replays) lists.push_back({parent, std::move(replay).settled()});
    return lists;
}

// One list of children read for the nearest sibling of a given kind before or after a child.
// Each child is asked about at most once however often the list is walked, and only as far as
// walks reach: a small revert reads a few, one of thousands of paragraphs reads each once.
class SiblingWalk {
public:
    using Stops = std::function<bool(vorn::TreeID)>;

    SiblingWalk(std::span<const vorn::TreeID> children, Stops stops_before, Stops stops_after)
        : children_(children),
          stops_before_(std::move(stops_before)),
          stops_after_(std::move(stops_after)),
          before_(children.size(), unknown),
          after_(children.size(), unknown) {}

    // A scan for the first lookup, as a small revert makes one or two; a map after that.
    std::optional<size_t> index_of(vorn::TreeID child) {
        if (!looked_up_once_) {
            looked_up_once_ = true;
            const auto at = std::ranges::find(children_, child);
            if (at == children_.end()) return std::nullopt;
            return static_cast<size_t>(at - children_.begin());
        }
        if (index_.empty()) {
            for (size_t k = 0; k < children_.size(); ++k) index_.try_emplace(children_[k], k);
        }
        const auto found = index_.find(child);
        if (found == index_.end()) return std::nullopt;
        return found->second;
    }
    // The nearest child before the one at `index` that `stops_before` holds for.
    std::optional<size_t> stop_before(size_t index) {
        return nearest(index, before_, [&](size_t k) -> std::optional<size_t> {
            if (k == 0) return std::nullopt;
            return k - 1;
        }, stops_before_);
    }
    // The nearest child after the one at `index` that `stops_after` holds for.
    std::optional<size_t> stop_after(size_t index) {
        return nearest(index, after_, [&](size_t k) -> std::optional<size_t> {
            if (k + 1 == children_.size()) return std::nullopt;
            return k + 1;
        }, stops_after_);
    }

private:
    static constexpr size_t unknown = SIZE_MAX;
    static constexpr size_t none = SIZE_MAX - 1;

    template <class Step>
    std::optional<size_t> nearest(size_t index, std::vector<size_t>& known, const Step& step,
                                  const Stops& stops) {
        std::vector<size_t> asked;
        size_t found = none;
        for (size_t k = index;;) {
            if (known[k] != unknown) {
                found = known[k];
                break;
            }
            asked.push_back(k);
            const auto next = step(k);
            if (!next) break;
            if (stops(children_[*next])) {
                found = *next;
                break;
            }
            k = *next;
        }
        for (const size_t k : asked) known[k] = found;
        if (found == none) return std::nullopt;
        return found;
    }

    std::span<const vorn::TreeID> children_;
    Stops stops_before_;
    Stops stops_after_;
    // Per child the nearest stop, `none`, or `unknown` while no walk passed it.
    std::vector<size_t> before_;
    std::vector<size_t> after_;
    bool looked_up_once_ = false;
    vorn::HashMap<vorn::TreeID, size_t> index_;
};

bool is_live(const vorn::TreeHandler& tree, vorn::TreeID node) {
    const auto deleted = tree.is_node_deleted(node);
    return deleted && !*deleted;
}

bool is_live_parent(const vorn::TreeHandler& tree, const vorn::TreeParent& parent) {
    if (const auto node = parent.as_node()) return is_live(tree, *node);
    return parent.kind() == vorn::TreeParent::Kind::Root;
}

// A live text the words of a deleted one go to, and where in it.
struct Destination {
    vorn::ContainerID text;
    Ulid node;
    uint64_t at = 0;
    // The character the words go before, or else the one they follow.
    std::optional<vorn::ID> before;
    std::optional<vorn::ID> after;
};

// The character the revert gave back in place of a copy a move had made.
struct GivenBack {
    vorn::ContainerID text;
    Ulid node;
    vorn::ID id;
    // The character the move had taken from there, which `id` stands for again.
    vorn::ID restores;
};

// The moves that put words into `emptied` put them, from now on, where its words went: `carried`
// as the move out of it placed them, `copies` naming the copy of each character it carried.
// What those moves' repairs write later would otherwise land in a deleted text.
void follow_into(std::vector<MoveRecord>& moves, const vorn::ContainerID& emptied,
                 const MovedPiece& carried, const vorn::HashMap<vorn::ID, vorn::ID>& copies) {
    const auto copy_of_char = [&](vorn::ID id) {
        const auto found = copies.find(id);
        return found == copies.end() ? no_copy : found->second;
    };
    for (MoveRecord& record : moves) {
        for (MovedPiece& piece : record.pieces) {
            if (piece.target != emptied) continue;
            for (vorn::ID& twin : piece.twins)
                twin = copy_of_char(twin);
            const vorn::ID first = piece.first_twin ? copy_of_char(*piece.first_twin) : no_copy;
            if (first != no_copy) {
                piece.first_twin = first;
            } else {
                piece.first_twin = carried.first_twin;
                piece.follows = carried.follows;
            }
            piece.target = carried.target;
            piece.node = carried.node;
        }
    }
}

// Every copy that moves, their repairs and forks' other takes noted in the meta maps of
// `holders` made, by the character it copies, and whether a move or a fork made it.
template <class Each>
void for_each_noted_copy(const vorn::TreeHandler& nodes, std::span<const vorn::TreeID> holders,
                         NoteCache& notes, const Each& each) {
    for (const vorn::TreeID holder : holders) {
        const auto meta = nodes.meta_map(holder);
        if (!meta) continue;
        for (const auto& [kind, note] : notes.notes_of(holder, *meta)) {
            const bool by_move = kind != NoteKind::repair;
            size_t n = 0;
            for (const auto& [node, made] : note->copies) {
                for (const vorn::ID copy : made) {
                    each(NotedCopy{n < note->taken.size() ? note->taken[n] : no_copy, node, copy},
                         by_move);
                    ++n;
                }
            }
        }
    }
}

// Of the characters in the texts a revert deleted (`items`: its tree changes), those that a fork
// among those nodes noted as its other take's copies of a character still held there, itself or
// as the copy a move made of it (`holders`: the nodes that hold notes of moves).
// A copy a move made, with what it took and the node whose note says so.
struct Copied {
    vorn::ID taken;
    vorn::ID copy;
    vorn::TreeID node;
};

// A set of ids as bits of their hashes: an id whose bit is clear is not in the set. Every hop of
// a walk tests each noted copy, nearly all in vain, and a bit is cheaper to test than the set.
class MaybeAmong {
public:
    explicit MaybeAmong(const vorn::HashSet<vorn::ID>& ids)
        : mask_(std::bit_ceil(std::max<size_t>(ids.size() * 16, 1024)) - 1),
          words_((mask_ + 1) / 64) {
        for (const vorn::ID id : ids) {
            const uint64_t bit = vorn::hash_of(id) & mask_;
            words_[bit / 64] |= uint64_t{1} << (bit % 64);
        }
    }
    bool may_hold(vorn::ID id) const {
        const uint64_t bit = vorn::hash_of(id) & mask_;
        return (words_[bit / 64] >> (bit % 64)) & 1;
    }

private:
    uint64_t mask_;
    std::vector<uint64_t> words_;
};

// The links among `moved` that a walk from `from` follows: for each id reached, the first entry
// (in the order the notes were read) whose `key` it is, the next id being its `next`. `asked`
// gathers every id reached, found or not.
vorn::HashMap<vorn::ID, Copied> first_links(const std::vector<Copied>& moved,
                                            vorn::HashSet<vorn::ID> from, vorn::ID Copied::*key,
                                            vorn::ID Copied::*next,
                                            vorn::HashSet<vorn::ID>& asked) {
    vorn::HashMap<vorn::ID, Copied> found;
    for (size_t hop = 0; hop < most_restorations_followed && !from.empty(); ++hop) {
        asked.insert(from.begin(), from.end());
        const MaybeAmong maybe_from(from);
        vorn::HashSet<vorn::ID> further;
        for (const Copied& m : moved) {
            if (!maybe_from.may_hold(m.*key) || !from.contains(m.*key) ||
                !found.try_emplace(m.*key, m).second)
                continue;
            if (!asked.contains(m.*next)) further.insert(m.*next);
        }
        from = std::move(further);
    }
    return found;
}

struct CopiesNoted {
    // What forks copied of characters the deleted texts still hold.
    vorn::HashSet<vorn::ID> again;
    // The character each copy a fork's other take made stands for.
    vorn::HashMap<vorn::ID, vorn::ID> forked_from;
    // Every character the deleted texts hold.
    vorn::HashSet<vorn::ID> held;
    // Every copy moves made, in the order the notes were read: of a copy noted twice the first
    // counts.
    std::vector<Copied> moved;
    // The sources of the held characters' copies and of theirs in turn, and every copy asked
    // after for them.
    vorn::HashMap<vorn::ID, Copied> sources;
    vorn::HashSet<vorn::ID> asked;

    // What `copy` was made from, and the node whose note says so. An undo asks after what the
    // held characters came from, seldom further: anything else is looked up in an index made
    // on the first such question, not a table of every noted character.
    const Copied* source_of(vorn::ID copy) const {
        if (const auto found = sources.find(copy); found != sources.end()) return &found->second;
        if (asked.contains(copy)) return nullptr;
        if (!by_copy) {
            by_copy = moved;
            std::ranges::stable_sort(*by_copy, {}, &Copied::copy);
        }
        const auto at = std::ranges::lower_bound(*by_copy, copy, {}, &Copied::copy);
        return at != by_copy->end() && at->copy == copy ? &*at : nullptr;
    }

private:
    mutable std::optional<std::vector<Copied>> by_copy;
};

CopiesNoted copies_of_held(const vorn::TreeHandler& nodes,
                           std::span<const vorn::TreeDiffItem> items,
                           std::span<const vorn::TreeID> holders, NoteCache& notes) {
    std::vector<vorn::TreeID> under;
    vorn::HashSet<vorn::TreeID> seen;
    for (const vorn::TreeDiffItem& item : items) {
        if (!item.action.get<Action::Delete>() || is_live(nodes, item.target)) continue;
        std::vector<vorn::TreeID> pending{item.target};
        while (!pending.empty()) {
            const vorn::TreeID node = pending.back();
            pending.pop_back();
            if (!seen.insert(node).second) continue;
            under.push_back(node);
            for (const vorn::TreeID child : nodes.children(vorn::TreeParent::node(node))
                                                .value_or(std::vector<vorn::TreeID>{}))
                pending.push_back(child);
        }
    }
    CopiesNoted noted;
    vorn::HashSet<vorn::ID>& held = noted.held;
    for (const vorn::TreeID node : under) {
        const auto meta = nodes.meta_map(node);
        if (!meta) continue;
        if (const auto text = text_container_of(*meta)) {
            for (const vorn::ID id : text->ids_in(0, text->len())) held.insert(id);
        }
    }
    // Every link below starts from a held character.
    if (held.empty()) return noted;
    std::vector<std::pair<vorn::ID, vorn::ID>> forked;
    std::vector<Copied>& moved = noted.moved;
    under.insert(under.end(), holders.begin(), holders.end());
    for (const vorn::TreeID node : under) {
        const auto meta = nodes.meta_map(node);
        if (!meta) continue;
        for (const auto& [kind, note] : notes.notes_of(node, *meta)) {
            if (kind == NoteKind::repair) continue;
            const bool by_fork = kind == NoteKind::fork;
            size_t n = 0;
            for (const auto& [copy_node, made] : note->copies) {
                for (const vorn::ID copy : made) {
                    if (n < note->taken.size()) {
                        if (by_fork) {
                            forked.emplace_back(note->taken[n], copy);
                        } else {
                            moved.push_back({note->taken[n], copy, node});
                        }
                    }
                    ++n;
                }
            }
        }
    }
    noted.sources = first_links(moved, held, &Copied::copy, &Copied::taken, noted.asked);
    if (forked.empty()) return noted;
    for (const auto& [source, copy] : forked) noted.forked_from.try_emplace(copy, source);
    // Where moves carried what forks copied, hop by hop.
    vorn::HashSet<vorn::ID> fork_sources;
    for (const auto& fork : forked)
        fork_sources.insert(fork.first);
    vorn::HashSet<vorn::ID> carried_asked;
    const vorn::HashMap<vorn::ID, Copied> carried =
        first_links(moved, std::move(fork_sources), &Copied::taken, &Copied::copy, carried_asked);
    const auto moved_to = [&](vorn::ID taken) -> std::optional<vorn::ID> {
        const auto at = carried.find(taken);
        if (at == carried.end()) return std::nullopt;
        return at->second.copy;
    };
    const auto still_held = [&](vorn::ID id) {
        for (size_t hop = 0; hop < most_restorations_followed; ++hop) {
            if (held.contains(id)) return true;
            const auto next = moved_to(id);
            if (!next) return false;
            id = *next;
        }
        return false;
    };
    for (const auto& [source, copy] : forked) {
        if (still_held(source)) noted.again.insert(copy);
    }
    return noted;
}

}  // namespace

vorn::HashMap<vorn::ID, vorn::StyleMap> Peer::given_back_styles() const {
    vorn::HashMap<vorn::ID, vorn::StyleMap> styles;
    vorn::HashSet<vorn::ContainerID> read;
    for (const MoveRecord& record : moves_) {
        if (record.letter_copies.empty() || record.pieces.empty()) continue;
        const vorn::ContainerID& text = record.pieces.front().target;
        if (!read.insert(text).second) continue;
        for (Letter& letter : letters_of(vorn::get_text(doc_, text)))
            styles.insert_or_assign(letter.id, std::move(letter.styles));
    }
    return styles;
}

std::expected<bool, vorn::VornError> Peer::revert_step(UndoSetup& undo, bool redo) {
    if (const auto step = redo ? std::nullopt : undo.manager->newest_undo_span()) {
        const auto kept = keep_unaware_nodes_out_of_step(*step);
        if (!kept) {
            abandon_edit();
        } else if (*kept) {
            vorn::commit_with(doc_, vorn::set_commit_origin({}, carry_origin));
        }
    }
    std::vector<vorn::TreeDiffItem> items;
    vorn::HashMap<vorn::ContainerID, std::vector<std::vector<vorn::TextDelta>>> texts_changed;
    vorn::HashSet<vorn::ContainerID> texts_undone;
    const vorn::Subscription watching =
        vorn::subscribe_document_events(doc_, [&](const vorn::event::DocEvent& event) {
            if (event.trigger != vorn::EventTrigger::Local || event.origin != "undo") return;
            for (const vorn::event::ContainerDiffView& change : event.container_diffs) {
                if (const auto* tree = std::get_if<vorn::event::TreeChange>(&change.diff))
                    items.insert(items.end(), tree->get().diff.begin(), tree->get().diff.end());
                const auto* text = std::get_if<std::vector<vorn::TextDelta>>(&change.diff);
                if (redo && text && change.id) texts_changed[*change.id].push_back(*text);
                if (!redo && text && change.id) texts_undone.insert(*change.id);
            }
        });
    const vorn::PeerID me = doc_.peer_id();
    // The op log shows an open transaction already: whatever the manager commits first is not
    // the revert's.
    const vorn::Counter start = doc_.oplog_vv().get_or_zero(me);
    // With nothing to redo, no redo will remake a text from what an undo gave back.
    if (undo.manager->redo_count() == 0) {
        for (MoveRecord& record : moves_) {
            record.letter_copies.clear();
            record.letters.clear();
        }
        reverts_deleted_.clear();
    }
    // Given-back characters this writer's own reverts deleted are no other writer's deletion: a
    // redo of an older step may bring them back.
    const vorn::HashSet<vorn::ID> gone_before = given_back_gone();
    vorn::HashSet<vorn::ID> deleted_by_others;
    for (const vorn::ID id : gone_before)
        if (!reverts_deleted_.contains(id)) deleted_by_others.insert(id);
    vorn::HashMap<vorn::ID, vorn::StyleMap> styles_before;
    if (redo) styles_before = given_back_styles();
    // The notes of what the other takes copied, of every fork around the text.
    const auto fork_notes_around = [&](const vorn::TreeHandler& nodes,
                                       const vorn::ContainerID& text) {
        std::vector<MoveNote> notes;
        const auto ulid = node_of_text_container(text);
        std::optional<vorn::TreeID> node = ulid ? node_by_ulid(*ulid) : std::nullopt;
        for (size_t depth = 0; node && depth <= Error::max_depth; ++depth) {
            if (const auto meta = nodes.meta_map(*node)) {
                const vorn::VornValue value = meta->get_value();
                if (value.kind() == vorn::VornValue::Kind::Map) {
                    for (const auto& [key, entry] : value.as_map()) {
                        if (!fork_of_key(key) || entry.kind() != vorn::VornValue::Kind::String)
                            continue;
                        if (auto note = read_move_value(entry.as_string()))
                            notes.push_back(std::move(*note));
                    }
                }
            }
            const auto parent = nodes.parent_of(*node);
            node = parent ? parent->as_node() : std::nullopt;
        }
        return notes;
    };
    // A word that goes with the undo goes from the other take of every fork around it too, as
    // the fork's note of what that take copied says; and so do their later copies in turn.
    const auto with_other_takes = [&](std::vector<std::pair<vorn::ContainerID, vorn::ID>> chars) {
        const vorn::TreeHandler nodes = tree();
        vorn::HashSet<vorn::ID> listed;
        for (const auto& [text, id] : chars) listed.insert(id);
        for (size_t i = 0; i < chars.size(); ++i) {
            std::vector<std::pair<Ulid, vorn::ID>> found;
            for (const MoveNote& note : fork_notes_around(nodes, chars[i].first)) {
                if (auto copy = copy_of(note, chars[i].second)) found.push_back(*copy);
            }
            for (const auto& [copy_node, copy] : found) {
                if (const auto holder = text_holding(copy_node, copy)) {
                    for (auto& later : with_later_copies({{*holder, copy}})) {
                        if (listed.insert(later.second).second) chars.push_back(std::move(later));
                    }
                }
            }
        }
        return chars;
    };
    undo.after_revert->run = [&](vorn::CounterSpan reverted) {
        const bool structure_changed = !items.empty();
        const auto step_wrote = [&](vorn::ID id) {
            return id.peer == me && id.counter >= reverted.start && id.counter < reverted.end;
        };
        // A character that is itself a copy stands for text the step moved, not text it wrote:
        // the step's own moves, whose notes the revert took back, name theirs.
        vorn::HashSet<vorn::ID> copies;
        if (!redo && structure_changed) {
            for (const MoveRecord& record : moves_) {
                if (!step_wrote(record.move)) continue;
                for (const auto& [node, made] : record.note.copies)
                    copies.insert(made.begin(), made.end());
            }
        }
        if (!redo && structure_changed) {
            const auto given_back = give_crossing_moves_back(reverted, items);
            if (!given_back) {
                abandon_edit();
            } else if (*given_back) {
                vorn::commit_with(doc_, vorn::set_commit_origin({}, carry_origin));
            }
        }
        if (structure_changed) {
            const auto carry_moves = [&]() -> Result<void> {
                if (redo)
                    return record_redone_moves(reverted, start, items, texts_changed,
                                               deleted_by_others, styles_before);
                TRY(carry_cut_runs_back(reverted, items));
                return note_moves_taken_back(reverted, start, items);
            };
            if (carry_reverted_words(reverted, start, items) && carry_moves()) {
                vorn::commit_with(doc_, vorn::set_commit_origin({}, carry_origin));
            } else {
                abandon_edit();
            }
            if (redo) {
                const auto taken_back = take_back_into_redone_step(reverted, items);
                if (!taken_back) {
                    abandon_edit();
                } else if (*taken_back) {
                    vorn::commit_with(doc_, vorn::set_commit_origin({}, carry_origin));
                }
            } else {
                const auto dropped = drop_forks_of_undone_texts(items);
                if (!dropped) {
                    abandon_edit();
                } else if (*dropped) {
                    vorn::commit_with(doc_, vorn::set_commit_origin({}, carry_origin));
                }
                // A fork of the cut text's head that the undo saw left its choice point right
                // after the source: the tail given back goes on after it, as for a fork unaware.
                if (!put_tails_after_forks_across()) abandon_edit();
            }
            items.clear();
            texts_changed.clear();
        }
        // Typing undone after another writer's fork copied it: the word goes from the fork's
        // other take too, or showing that take brings it back.
        if (!redo && !structure_changed) {
            const vorn::TreeHandler nodes = tree();
            std::vector<std::pair<vorn::ContainerID, vorn::ID>> twins;
            for (const vorn::ContainerID& text : texts_undone) {
                for (const MoveNote& note : fork_notes_around(nodes, text)) {
                    for (const vorn::ID typed : note.taken) {
                        if (!step_wrote(typed)) continue;
                        const auto copy = copy_of(note, typed);
                        const auto holder =
                            copy ? text_holding(copy->first, copy->second) : std::nullopt;
                        if (!holder) continue;
                        for (auto& later : with_later_copies({{*holder, copy->second}}))
                            twins.push_back(std::move(later));
                    }
                }
            }
            const auto dropped = delete_characters(doc_, twins);
            if (!dropped) {
                abandon_edit();
            } else if (*dropped) {
                vorn::commit_with(doc_, vorn::set_commit_origin({}, carry_origin));
            }
        }
        // Typing that went along into a rival's copies left the typing's step no letter of its
        // own to take: its undo takes the copies the carry wrote, wherever they went since.
        if (!redo) {
            std::vector<std::pair<vorn::ContainerID, vorn::ID>> carried;
            for (const CarriedTyping& typing : carried_typing_) {
                if (step_wrote(typing.typed)) carried.emplace_back(typing.text, typing.copy);
            }
            if (!carried.empty()) {
                const auto dropped = delete_characters(
                    doc_, with_other_takes(with_later_copies(std::move(carried))));
                if (!dropped) {
                    abandon_edit();
                } else if (*dropped) {
                    vorn::commit_with(doc_, vorn::set_commit_origin({}, carry_origin));
                }
            }
        }
        // Words a paste wrote that another writer's Enter, fork or paste carried on go with the
        // paste's undo, wherever they went; so do those that another writer's repair carried on
        // out of a text that writer's undo deleted, unaware of the words.
        if (!redo && structure_changed) {
            const std::vector<vorn::TreeID> holders = move_note_holders();
            std::vector<NotedCopy> of_written;
            for_each_noted_copy(tree(), holders, notes_read_, [&](const NotedCopy& noted, bool) {
                if (step_wrote(noted.source)) of_written.push_back(noted);
            });
            // Most steps wrote nothing another move carried on: only then is it asked which of
            // those words are copies themselves, and only of them, not of every noted character.
            if (!of_written.empty()) {
                vorn::HashSet<vorn::ID> sources;
                for (const NotedCopy& noted : of_written)
                    sources.insert(noted.source);
                for_each_noted_copy(tree(), holders, notes_read_, [&](const NotedCopy& noted, bool) {
                    if (sources.contains(noted.copy)) copies.insert(noted.copy);
                });
            }
            std::vector<std::pair<vorn::ContainerID, vorn::ID>> lost;
            for (const NotedCopy& noted : of_written) {
                // Copies in the texts the revert deleted are the carry's to look after.
                const auto text = text_lookup(noted.node);
                const vorn::ID copy[] = {noted.copy};
                if (!copies.contains(noted.source) && text && holds_any(doc_, text->id(), copy))
                    lost.emplace_back(text->id(), noted.copy);
            }
            const auto dropped =
                delete_characters(doc_, with_other_takes(with_later_copies(std::move(lost))));
            if (!dropped) {
                abandon_edit();
            } else if (*dropped) {
                vorn::commit_with(doc_, vorn::set_commit_origin({}, carry_origin));
            }
        }
    };
    auto done = redo ? undo.manager->redo() : undo.manager->undo();
    undo.after_revert->run = nullptr;
    vorn::HashSet<vorn::ID> by_reverts;
    for (const vorn::ID id : given_back_gone())
        if (!gone_before.contains(id) || reverts_deleted_.contains(id)) by_reverts.insert(id);
    reverts_deleted_ = std::move(by_reverts);
    return done;
}

namespace {

// Of what the ended moves took, the characters that another move out of the same source, which
// the ended move had not seen, took too.
vorn::HashSet<vorn::ID> taken_by_unseen_rivals(const vorn::VornDoc& doc,
                                               std::span<const MoveRecord> ended) {
    vorn::HashSet<vorn::ID> rivalled;
    for (const MoveRecord& record : ended) {
        const vorn::VornValue value = vorn::get_map(doc, record.source_meta).get_value();
        const auto saw = doc.frontiers_to_vv(vorn::Frontiers(record.move));
        if (value.kind() != vorn::VornValue::Kind::Map || !saw) continue;
        std::vector<vorn::ID> taken = record.note.taken;
        std::ranges::sort(taken);
        for (const auto& [key, entry] : value.as_map()) {
            const auto move = move_of_key(key);
            if (!move || *move == record.move || saw->includes_id(*move) ||
                entry.kind() != vorn::VornValue::Kind::String)
                continue;
            const auto note = read_move_value(entry.as_string());
            if (!note) continue;
            for (const vorn::ID id : note->taken) {
                if (std::ranges::binary_search(taken, id)) rivalled.insert(id);
            }
        }
    }
    return rivalled;
}

// An undo of a redo's move gives what the redo took back into the text it took it from: what a
// change unaware of the redo put on the characters the redo took, it put on those given back in
// their place. The undo's writer carries it on, from the version it repaired the redo's move to.
MoveRecord given_back_in_own_source(const MoveRecord& redone, const MoveNote& given) {
    const auto& [node, copies] = given.copies.front();
    std::vector<Claim> claims;
    for (size_t i = 0; i < copies.size(); ++i)
        claims.push_back({given.taken[i], redone.source, node, copies[i], false, given.taken[i]});
    std::vector<vorn::ID> taken = given.taken;
    std::ranges::sort(taken);
    MovedPiece piece{redone.source, copies, given.taken, copies.front(), {}, node};
    return MoveRecord{redone.source, redone.source_meta, redone.move,    redone.at_end,
                      {std::move(piece)}, redone.repaired, length_unread, std::move(taken),
                      {},                 given,           std::move(claims), false,
                      {},                 {}};
}

}  // namespace

Result<void> Peer::carry_reverted_words(vorn::CounterSpan reverted, vorn::Counter revert_start,
                                        std::span<const vorn::TreeDiffItem> items) {
    const vorn::PeerID me = doc_.peer_id();
    const vorn::Counter revert_end = doc_.oplog_vv().get_or_zero(me);
    const auto reverted_made = [&](vorn::ID id) {
        return id.peer == me && id.counter >= reverted.start && id.counter < reverted.end;
    };
    const auto revert_made = [&](vorn::ID id) {
        return id.peer == me && id.counter >= revert_start && id.counter < revert_end;
    };
    const vorn::TreeHandler nodes = tree();
    const auto ulid_of_meta = [&](const vorn::ContainerID& meta) -> std::optional<Ulid> {
        const auto map = nodes.meta_map(vorn::TreeID{meta.peer(), meta.counter()});
        return map ? read_ulid_attribute(*map) : std::nullopt;
    };

    // The moves the step made are over; see out_of_deleted_text.
    const auto taken_back =
        std::stable_partition(moves_.begin(), moves_.end(), [&](const MoveRecord& record) {
            return !reverted_made(record.move) || record.out_of_deleted_text;
        });
    const std::vector<MoveRecord> ended(std::make_move_iterator(taken_back),
                                        std::make_move_iterator(moves_.end()));
    moves_.erase(taken_back, moves_.end());
    // The copies the kept moves and those the step made claim, and of those a revert gave back,
    // the character each stands for again; gathered only when a character needs them.
    struct Copies {
        vorn::HashSet<vorn::ID> all;
        vorn::HashMap<vorn::ID, vorn::ID> restoring;
    };
    std::optional<Copies> copies_known;
    const auto known_copies = [&]() -> const Copies& {
        if (copies_known) return *copies_known;
        copies_known.emplace();
        for (const std::vector<MoveRecord>* records : {&std::as_const(moves_), &ended}) {
            for (const MoveRecord& record : *records) {
                for (const Claim& claim : record.claims) {
                    copies_known->all.insert(claim.copy);
                    if (claim.restores != no_copy)
                        copies_known->restoring.insert_or_assign(claim.copy, claim.restores);
                }
            }
        }
        // This writer's repairs of others' moves, which their notes name, copied others' words.
        for_each_noted_copy(nodes, move_note_holders(), notes_read_,
                            [&](const NotedCopy& noted, bool by_move) {
                                if (!by_move && noted.copy.peer == me)
                                    copies_known->all.insert(noted.copy);
                            });
        return *copies_known;
    };
    // This writer's own characters in the step's texts that no move or repair copied (e.g. put
    // back by undoing a later delete) are not another writer's: the revert alone restores them.
    const auto own = [&](vorn::ID id) { return id.peer == me && !known_copies().all.contains(id); };
    // A fork's copy of a character the deleted texts still hold is the same word again.
    const CopiesNoted noted = copies_of_held(nodes, items, move_note_holders(), notes_read_);
    const auto stays_behind = [&](vorn::ID id) { return own(id) || noted.again.contains(id); };
    // Their notes (which the revert took back too) tell which character given back stands for
    // each copy; a copy that a later move of the same step took on stands for what the first
    // one came from.
    // A given-back run carried on: its new characters, and where.
    struct Carried {
        vorn::ContainerID text;
        Ulid node;
        std::vector<vorn::ID> ids;
    };
    // Moves `count` characters from `from` of the source to right after character `after` of
    // the target, text `node`.
    const auto carry_after = [&](const vorn::TextHandler& source, uint64_t from, size_t count,
                                 const vorn::TextHandler& target, uint64_t after,
                                 const Ulid& node) -> Result<std::optional<Carried>> {
        std::vector<Letter> letters = letters_of(source);
        if (letters.size() < from + count) return std::nullopt;
        const auto begin = letters.begin() + static_cast<std::ptrdiff_t>(from);
        std::vector<Letter> moving(begin, begin + static_cast<std::ptrdiff_t>(count));
        TRY(source.delete_(from, count, Unit::Unicode));
        const uint64_t start = after + 1;
        TRY(insert_letters(target, start, moving));
        return Carried{target.id(), node, target.ids_in(start, moving.size())};
    };
    // Where a run given back stands in the source, when it stands there whole and in one piece.
    const auto run_start = [&](const vorn::TextHandler& source,
                               std::span<const vorn::ID> run) -> std::optional<uint64_t> {
        if (run.empty()) return std::nullopt;
        const auto first = place_now(doc_, source.id(), run.front());
        const auto last = place_now(doc_, source.id(), run.back());
        if (!first || !last || !first->present || last->index + 1 != first->index + run.size())
            return std::nullopt;
        return first->index;
    };
    // Where the copy of a character stands now, in its node's text: a later cut of that text,
    // such as a second fork, carries the copy on in turn, and the rest of the text with it.
    struct Standing {
        vorn::TextHandler text;
        uint64_t index;
        Ulid node;
    };
    const auto standing_copy = [&](std::pair<Ulid, vorn::ID> copy) -> std::optional<Standing> {
        for (size_t hops = 0; hops < most_restorations_followed; ++hops) {
            auto target = text_lookup(copy.first);
            if (!target) return std::nullopt;
            const auto at = place_now(doc_, target->id(), copy.second);
            if (!at) return std::nullopt;
            if (at->present) return Standing{std::move(*target), at->index, copy.first};
            const vorn::Cursor at_copy{copy.second, target->id(), vorn::Side::Right, 0};
            const auto later = moved_copy(NodeCursor{at_copy, copy.first});
            if (!later || !later->cursor.id) return std::nullopt;
            copy = {later->node, *later->cursor.id};
        }
        return std::nullopt;
    };
    // A tail given back after a head that another writer's move has carried on since goes on
    // after that head in the text the move's note names, where its repair puts text typed after
    // it: the run is read off the notes every peer holds. `after_the_cut`: only a move made
    // after the reverted one, aware of it, carried the head.
    const auto follow_carried_head =
        [&](const vorn::TextHandler& source, const vorn::ContainerID& source_meta,
            vorn::ID reverted_move, std::span<const vorn::ID> reverted_taken,
            std::span<const vorn::ID> run, bool after_the_cut) -> Result<std::optional<Carried>> {
        const auto first = run_start(source, run);
        if (!first) return std::nullopt;
        const vorn::VornValue value = vorn::get_map(doc_, source_meta).get_value();
        if (value.kind() != vorn::VornValue::Kind::Map) return std::nullopt;
        // A move the reverted one saw had carried its characters off before the run was cut:
        // the run never stood beside them.
        const auto reverted_saw = doc_.frontiers_to_vv(vorn::Frontiers(reverted_move));
        std::optional<std::pair<Ulid, vorn::ID>> head_copy;
        for (const auto& [key, entry] : value.as_map()) {
            const auto move = move_of_key(key);
            if (!move || *move == reverted_move || entry.kind() != vorn::VornValue::Kind::String ||
                (reverted_saw && reverted_saw->includes_id(*move)) ||
                (after_the_cut && !change_saw(doc_, *move, reverted_move)))
                continue;
            const auto note = read_move_value(entry.as_string());
            // A rival that took what the reverted move took made copies of the run, no head.
            if (!note || !note->cut_tail || std::ranges::any_of(note->taken, [&](vorn::ID id) {
                    return std::ranges::binary_search(reverted_taken, id);
                }))
                continue;
            // The last character it took, gone from beside the run with nothing shown between:
            // the revert put the run back on whichever side of the gone characters the text's
            // order gave it, though it stood after them.
            for (auto taken = note->taken.rbegin(); taken != note->taken.rend(); ++taken) {
                const auto at = place_now(doc_, source.id(), *taken);
                if (!at || at->present ||
                    (at->index != *first && at->index != *first + run.size()))
                    continue;
                head_copy = copy_of(*note, *taken);
                break;
            }
            if (head_copy) break;
        }
        const auto after = head_copy ? standing_copy(*head_copy) : std::nullopt;
        if (!after) return std::nullopt;
        return carry_after(source, *first, run.size(), after->text, after->index, after->node);
    };
    // A tail given back to a source whose character before the cut a rival tail, unseen by the
    // reverted move, took on into a copy that still stands goes on right after that copy: the
    // rest of the text it followed lies there, and so does what the rival's repairs carried.
    const auto follow_rival_copy =
        [&](const vorn::TextHandler& source, const vorn::ContainerID& source_meta,
            vorn::ID reverted_move, std::span<const vorn::ID> reverted_taken,
            std::span<const vorn::ID> run) -> Result<std::optional<Carried>> {
        const auto first = reverted_taken.empty() ? std::nullopt : run_start(source, run);
        if (!first) return std::nullopt;
        const vorn::VornValue value = vorn::get_map(doc_, source_meta).get_value();
        if (value.kind() != vorn::VornValue::Kind::Map) return std::nullopt;
        const auto reverted_saw = doc_.frontiers_to_vv(vorn::Frontiers(reverted_move));
        const vorn::ID edge = reverted_taken.front();
        std::optional<std::pair<Ulid, vorn::ID>> before_copy;
        for (const auto& [key, entry] : value.as_map()) {
            const auto move = move_of_key(key);
            if (!move || *move == reverted_move || entry.kind() != vorn::VornValue::Kind::String ||
                !reverted_saw || reverted_saw->includes_id(*move))
                continue;
            const auto note = read_move_value(entry.as_string());
            if (!note || note->cut_tail != std::optional(true)) continue;
            const auto at = std::ranges::find(note->taken, edge);
            if (at == note->taken.end() || at == note->taken.begin()) continue;
            before_copy = copy_of(*note, *(at - 1));
            if (before_copy) break;
        }
        // Only a copy that still stands: one a later cut carried on took the rival's line away
        // from where edits unaware of the revert look for the tail.
        if (!before_copy) return std::nullopt;
        const auto target = text_lookup(before_copy->first);
        if (!target || target->id() == source.id()) return std::nullopt;
        const auto after = place_now(doc_, target->id(), before_copy->second);
        if (!after || !after->present) return std::nullopt;
        return carry_after(source, *first, run.size(), *target, after->index, before_copy->first);
    };
    // A tail given back before what another writer had typed at the cut, at the end of the head
    // the step left, goes on after it: the head came first. Read off the text's order alone, as
    // the characters the cut took, all gone, still stand after what was typed there.
    const auto follow_head_typed_at_cut =
        [&](const vorn::TextHandler& source, const Ulid& node, std::span<const vorn::ID> taken,
            std::span<const vorn::ID> run) -> Result<std::optional<Carried>> {
        if (run.empty() || taken.empty()) return std::nullopt;
        const auto first = place_now(doc_, source.id(), run.front());
        const auto last = place_now(doc_, source.id(), run.back());
        const auto cut = place_now(doc_, source.id(), taken.front());
        if (!first || !last || !cut || !first->present || cut->present ||
            last->index + 1 != first->index + run.size() || cut->index <= last->index + 1)
            return std::nullopt;
        // Where the last of the head's characters stands once the run has left.
        const uint64_t head_end = cut->index - 1 - run.size();
        return carry_after(source, first->index, run.size(), source, head_end, node);
    };
    const bool forked_across =
        std::ranges::any_of(ended, [](const MoveRecord& record) { return !record.at_end; });
    vorn::HashMap<vorn::ID, GivenBack> given_back;
    std::vector<std::pair<Ulid, std::vector<vorn::ID>>> copies_made;
    vorn::HashSet<vorn::ID> moved_on;
    for (auto record = ended.begin(); record != ended.end(); ++record) {
        const MoveNote& note = record->note;
        const auto node = ulid_of_meta(record->source_meta);
        if (!node) continue;
        const vorn::TextHandler source = vorn::get_text(doc_, record->source);
        std::vector<vorn::ID> back = source.ids_in(0, source.len());
        std::erase_if(back, [&](vorn::ID id) { return !revert_made(id); });
        vorn::ContainerID back_text = record->source;
        Ulid back_node = *node;
        // Only a fork across texts gives back a tail beside a head it took from another text;
        // else it goes, as any tail, after what was typed at its cut.
        if (record->at_end && forked_across) {
            auto carried = TRY(follow_carried_head(source, record->source_meta, record->move,
                                                   record->taken, back, false));
            if (!carried && back.size() == note.taken.size())
                carried = TRY(follow_head_typed_at_cut(source, *node, note.taken, back));
            if (carried) {
                back = std::move(carried->ids);
                back_text = carried->text;
                back_node = carried->node;
            }
        } else if (record->at_end && back.size() == note.taken.size()) {
            auto carried = TRY(follow_rival_copy(source, record->source_meta, record->move,
                                                 note.taken, back));
            if (!carried) carried = TRY(follow_head_typed_at_cut(source, *node, note.taken, back));
            if (!carried)
                carried = TRY(follow_carried_head(source, record->source_meta, record->move,
                                                  record->taken, back, true));
            if (carried) {
                back = std::move(carried->ids);
                back_text = carried->text;
                back_node = carried->node;
            }
        }
        // What else the step deleted from the source came back too: a tail's characters are the
        // last given back, a head's the first.
        const size_t offset = record->at_end && back.size() >= note.taken.size()
                                  ? back.size() - note.taken.size()
                                  : 0;
        size_t n = 0;
        MoveNote given_note{note.end, {}, {{back_node, {}}}, note.cut_tail};
        for (const auto& [copy_node, copies] : note.copies) {
            for (const vorn::ID copy : copies) {
                const vorn::ID from = n < note.taken.size() ? note.taken[n] : no_copy;
                if (const auto earlier = given_back.find(from); earlier != given_back.end()) {
                    given_back.insert_or_assign(copy, earlier->second);
                    moved_on.insert(from);
                } else if (offset + n < back.size()) {
                    given_back.insert_or_assign(
                        copy, GivenBack{back_text, back_node, back[offset + n], from});
                    if (from != no_copy) {
                        given_note.taken.push_back(from);
                        given_note.copies.front().second.push_back(back[offset + n]);
                    }
                }
                ++n;
            }
            copies_made.emplace_back(copy_node, copies);
        }
        // The structure edit's note now names the characters given back as the copies of what
        // it took: what a writer unaware of the move and of its undo did to those follows them
        // there, repaired by any peer from the note alone.
        if (note.cut_tail && !given_note.taken.empty()) {
            const vorn::MapHandler meta = vorn::get_map(doc_, record->source_meta);
            TRY(meta.insert(move_key(record->move),
                            vorn::VornValue::from_str(move_value(given_note))));
            // Repairs of the move that others made before they had the undo may still arrive
            // beside this writer's: this writer keeps the move's record from the note as any
            // peer would, so that of two copies of one character the rule keeps one.
            std::erase_if(derived_,
                          [&](const MoveRecord& known) { return known.move == record->move; });
            if (auto derived = record_of_note(meta, record->move, given_note))
                derived_.push_back(std::move(*derived));
        } else if (!note.cut_tail && !given_note.taken.empty()) {
            TRY(rename_given_back_copies(record->source_meta, given_note));
            if (back_text == record->source && !record->out_of_deleted_text)
                keep_given_back_in_source(given_back_in_own_source(*record, given_note));
        }
    }

    // The copy among `given_back`'s that `id` stands for: `id` itself, or the character it was
    // given back in place of (a later step had moved that one on, and that step's undo gave it
    // back), when the revert gave one back for that; else `id`.
    const auto given_back_for = [&](vorn::ID id) {
        vorn::ID at = id;
        for (size_t hop = 0; hop < most_restorations_followed; ++hop) {
            if (given_back.contains(at)) return at;
            // Another writer's move inside the step's texts copied it from what came back.
            if (const auto* from = noted.source_of(at); from && !is_live(nodes, from->node)) {
                at = from->taken;
                continue;
            }
            if (at.peer != me) return id;
            const auto found = known_copies().restoring.find(at);
            if (found == known_copies().restoring.end()) return id;
            at = found->second;
        }
        return id;
    };
    // The letter of a fork's other take that `id` copies, by moves inside the step's texts (a
    // fork of its words, say), or else `id`: the copy stands for what that letter stands for.
    const auto copied_from_other_take = [&](vorn::ID id) {
        vorn::ID at = id;
        for (size_t hop = 0; hop < most_restorations_followed && !noted.forked_from.contains(at);
             ++hop) {
            const auto* from = noted.source_of(at);
            if (!from || is_live(nodes, from->node)) return id;
            at = from->taken;
        }
        return noted.forked_from.contains(at) ? at : id;
    };
    // What the reverted step wrote goes with it; so does a character given back in place of
    // such a one, unless the revert gives one back for it.
    const auto step_wrote = [&](vorn::ID id) {
        for (size_t hop = 0; hop < most_restorations_followed; ++hop) {
            if (reverted_made(id)) return true;
            if (id.peer != me) return false;
            const auto found = known_copies().restoring.find(id);
            if (found == known_copies().restoring.end()) return false;
            id = found->second;
        }
        return false;
    };
    // What every character still in the deleted texts stands for: a copy that one of them
    // stands for is not gone, whichever text holds it.
    vorn::HashSet<vorn::ID> standing;
    for (const vorn::ID id : noted.held)
        standing.insert(given_back_for(id));
    // The last character that came back of each text the revert deleted, read before the walk
    // below empties them: a crossing edit may have put another writer's text into a take right
    // after a copy.
    vorn::HashMap<vorn::TreeID, GivenBack> last_given_back;
    for (const vorn::TreeDiffItem& item : items) {
        if (!item.action.get<Action::Delete>() || is_live(nodes, item.target)) continue;
        const auto meta = nodes.meta_map(item.target);
        const auto text = meta ? text_container_of(*meta) : std::nullopt;
        if (!text) continue;
        const std::vector<vorn::ID> ids = text->ids_in(0, text->len());
        for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
            const auto back = given_back.find(given_back_for(*id));
            if (back == given_back.end()) continue;
            last_given_back.insert_or_assign(item.target, back->second);
            break;
        }
    }
    const std::deque<ChildrenBefore> before = tree_before(nodes, items);
    // Each list of `before` indexed once it is first asked about: a revert of thousands of
    // paragraphs would otherwise walk back over every deleted one for each.
    std::vector<std::optional<SiblingWalk>> walks(before.size());
    const auto walk_of = [&](size_t list) -> SiblingWalk& {
        if (!walks[list]) {
            walks[list].emplace(before[list].children, [&](vorn::TreeID sibling) {
                return last_given_back.contains(sibling) || is_live(nodes, sibling);
            }, [&](vorn::TreeID sibling) { return is_live(nodes, sibling); });
        }
        return *walks[list];
    };
    // Where the words of `node`, a text whose copies none came back, go when it stood under
    // `parent`: right after what came back of a deleted text before it, else the end of the
    // nearest live text before it, short of the characters the revert gave back there, else the
    // start of the nearest after it; no other node lies between.
    const auto destination_beside =
        [&](vorn::TreeID node, const vorn::TreeParent& parent) -> std::optional<Destination> {
        const auto list =
            std::find_if(before.begin(), before.end(),
                         [&](const ChildrenBefore& entry) { return entry.parent == parent; });
        if (list == before.end()) return std::nullopt;
        SiblingWalk& walk = walk_of(static_cast<size_t>(list - before.begin()));
        const auto at = walk.index_of(node);
        if (!at) return std::nullopt;
        const auto text_of =
            [&](vorn::TreeID sibling) -> std::optional<std::pair<vorn::TextHandler, Ulid>> {
            const auto meta = nodes.meta_map(sibling);
            if (!meta) return std::nullopt;
            auto text = text_container_of(*meta);
            auto ulid = read_ulid_attribute(*meta);
            if (!text || !ulid) return std::nullopt;
            return std::pair(std::move(*text), *ulid);
        };
        for (auto index = walk.stop_before(*at); index; index = walk.stop_before(*index)) {
            const vorn::TreeID sibling = list->children[*index];
            if (const auto back = last_given_back.find(sibling); back != last_given_back.end()) {
                const GivenBack& given = back->second;
                const auto now = place_now(doc_, given.text, given.id);
                if (!now || !now->present) continue;
                Destination place{given.text, given.node, now->index + 1, {}, given.id};
                const auto next = vorn::get_text(doc_, given.text).ids_in(now->index + 1, 1);
                if (!next.empty()) place.before = next.front();
                return place;
            }
            if (!is_live(nodes, sibling)) continue;
            const auto found = text_of(sibling);
            if (!found) break;
            const std::vector<vorn::ID> ids = found->first.ids_in(0, found->first.len());
            const auto first_back = std::find_if(ids.begin(), ids.end(), revert_made);
            Destination place{found->first.id(),
                              found->second,
                              static_cast<uint64_t>(first_back - ids.begin()),
                              {},
                              {}};
            if (first_back != ids.end()) place.before = *first_back;
            if (first_back != ids.begin()) place.after = *(first_back - 1);
            return place;
        }
        if (const auto index = walk.stop_after(*at)) {
            const auto found = text_of(list->children[*index]);
            if (!found) return std::nullopt;
            // Past the words of texts before this one that the walk put there already: read a
            // character at a time, as a long text seldom starts with any.
            const uint64_t length = found->first.len();
            Destination place{found->first.id(), found->second, 0, {}, {}};
            for (; place.at < length; ++place.at) {
                const vorn::ID id = found->first.ids_in(place.at, 1).front();
                if (id.peer != me || id.counter < revert_end) {
                    place.before = id;
                    break;
                }
                place.after = id;
            }
            return place;
        }
        return std::nullopt;
    };

    vorn::VersionVector repaired = doc_.oplog_vv();
    if (revert_start > 0) {
        repaired.set(me, revert_start);
    } else {
        repaired.remove(me);
    }
    const vorn::ID move{me, revert_start};
    // Where each node the revert deleted stood; a node under another it deleted stood where
    // that one did. The revert may move a node back where the step made it before deleting it,
    // out of where another writer's move had put it since: it stood where that move put it.
    vorn::HashMap<vorn::TreeID, vorn::TreeParent> stood_under;
    for (const vorn::TreeDiffItem& item : items) {
        if (const auto* moved = item.action.get<Action::Move>()) {
            stood_under.try_emplace(item.target, moved->old_parent);
        } else if (const auto* gone = item.action.get<Action::Delete>()) {
            stood_under.try_emplace(item.target, gone->old_parent);
        }
    }
    vorn::HashMap<vorn::TreeID, vorn::TreeParent> deleted_from;
    for (const vorn::TreeDiffItem& item : items) {
        if (item.action.get<Action::Delete>())
            deleted_from.insert_or_assign(item.target, stood_under.at(item.target));
    }
    // Each node the walk below reached under a deleted node, and that node.
    vorn::HashMap<vorn::TreeID, vorn::TreeID> walked_from;
    // Beside the deleted text `node` among what stood around it; where nothing live stands
    // there (a seq the step wrapped a take in, say), beside the node that held it, and so on up
    // to a parent still live.
    const auto destination_of = [&](vorn::TreeID node) -> std::optional<Destination> {
        for (size_t depth = 0; depth <= deleted_from.size() + walked_from.size(); ++depth) {
            vorn::TreeParent parent = vorn::TreeParent::root();
            if (const auto found = deleted_from.find(node); found != deleted_from.end()) {
                parent = found->second;
            } else if (const auto up = walked_from.find(node); up != walked_from.end()) {
                parent = vorn::TreeParent::node(up->second);
            } else {
                return std::nullopt;
            }
            if (auto place = destination_beside(node, parent)) return place;
            if (is_live_parent(nodes, parent)) return std::nullopt;
            const auto up = parent.as_node();
            if (!up) return std::nullopt;
            node = *up;
        }
        return std::nullopt;
    };
    // Sources that another writer's revert deleted before this one could give back what the
    // step took from them: the step's copies of those characters go on where that revert carried
    // the source's words, as its note there says. Each copy, with the step's move that made it.
    // So is a source that this writer's revert of an earlier step moved back while such a
    // revert, unaware of the step, deleted it: it stands again, emptied, and what the step took
    // from it lies where that revert carried its words, as a note of an undo's move out of it
    // that copied those characters says.
    const auto emptied_by_unseen_revert = [&](const MoveRecord& record) {
        const vorn::VornValue value = vorn::get_map(doc_, record.source_meta).get_value();
        if (value.kind() != vorn::VornValue::Kind::Map) return false;
        return std::ranges::any_of(value.as_map(), [&](const auto& entry) {
            const auto& [key, text] = entry;
            const auto carried = move_of_key(key);
            if (!carried || text.kind() != vorn::VornValue::Kind::String ||
                change_saw(doc_, *carried, record.move))
                return false;
            const auto note = read_move_value(text.as_string());
            return note && !note->cut_tail &&
                   std::ranges::any_of(record.note.taken, [&](vorn::ID taken) {
                       return copy_of(*note, taken).has_value();
                   });
        });
    };
    vorn::HashMap<vorn::ID, const MoveRecord*> orphaned;
    for (const MoveRecord& record : ended) {
        const vorn::TreeID node{record.source_meta.peer(), record.source_meta.counter()};
        if (is_live(nodes, node) && !emptied_by_unseen_revert(record)) continue;
        for (const auto& [copy_node, made] : record.note.copies) {
            for (const vorn::ID copy : made) {
                if (!given_back.contains(copy)) orphaned.try_emplace(copy, &record);
            }
        }
    }
    // Where the first character the move took that another move out of its source noted a copy
    // of now stands, or stood.
    const auto where_carried = [&](const MoveRecord& record) -> std::optional<Destination> {
        const vorn::VornValue value = vorn::get_map(doc_, record.source_meta).get_value();
        if (value.kind() != vorn::VornValue::Kind::Map) return std::nullopt;
        for (const auto& [key, entry] : value.as_map()) {
            if (!move_of_key(key) || entry.kind() != vorn::VornValue::Kind::String) continue;
            const auto note = read_move_value(entry.as_string());
            if (!note) continue;
            for (const vorn::ID taken : record.note.taken) {
                const auto copy = copy_of(*note, taken);
                if (!copy) continue;
                const auto text = text_lookup(copy->first);
                const auto now = text ? place_now(doc_, text->id(), copy->second) : std::nullopt;
                if (!now) continue;
                Destination place{text->id(), copy->first, now->index, {}, {}};
                if (const auto next = text->ids_in(now->index, 1); !next.empty())
                    place.before = next.front();
                if (now->index > 0) {
                    if (const auto prev = text->ids_in(now->index - 1, 1); !prev.empty())
                        place.after = prev.front();
                }
                return place;
            }
        }
        return std::nullopt;
    };
    // A text of a fork's other take copies a text the fork took whole, which the revert moved
    // back out: what others typed among the copies goes among the characters they copy. So
    // for the texts of a choice point the fork took whole, which another writer forked again.
    std::vector<std::pair<vorn::TextHandler, Ulid>> moved_back;
    vorn::HashSet<vorn::TreeID> moved_back_under;
    for (const vorn::TreeDiffItem& item : items) {
        if (!item.action.get<Action::Move>() || !is_live(nodes, item.target)) continue;
        std::vector<vorn::TreeID> pending{item.target};
        while (!pending.empty()) {
            const vorn::TreeID node = pending.back();
            pending.pop_back();
            if (!moved_back_under.insert(node).second) continue;
            const auto meta = nodes.meta_map(node);
            const auto text = meta ? text_container_of(*meta) : std::nullopt;
            const auto ulid = meta ? read_ulid_attribute(*meta) : std::nullopt;
            if (text && ulid) {
                moved_back.emplace_back(std::move(*text), *ulid);
            } else if (meta && read_string_attribute(*meta, "kind") == "alt") {
                for (const vorn::TreeID child : nodes.children(vorn::TreeParent::node(node))
                                                    .value_or(std::vector<vorn::TreeID>{}))
                    pending.push_back(child);
            }
        }
    }
    const auto forked_source = [&](vorn::ID copy) -> std::optional<Destination> {
        const auto source = noted.forked_from.find(copy);
        if (source == noted.forked_from.end()) return std::nullopt;
        for (const auto& [text, node] : moved_back) {
            const auto now = place_now(doc_, text.id(), source->second);
            if (now && now->present) return Destination{text.id(), node, now->index, source->second, {}};
        }
        return std::nullopt;
    };
    // Another writer's move out of the step's other take copied what the step's fork had copied
    // there of a text it took whole: the revert moved that text back out, so the word stands
    // there again, and the move's copy would show it twice.
    const auto copies_what_moved_back = [&](vorn::ID id) {
        bool moved = false;
        for (size_t hop = 0; hop < most_restorations_followed; ++hop) {
            const auto* from = noted.source_of(id);
            if (!from || is_live(nodes, from->node)) break;
            id = from->taken;
            moved = true;
        }
        if (!moved || !reverted_made(id)) return false;
        const auto source = noted.forked_from.find(id);
        if (source == noted.forked_from.end()) return false;
        return std::ranges::any_of(moved_back, [&](const auto& back) {
            const auto now = place_now(doc_, back.first.id(), source->second);
            return now && now->present;
        });
    };
    struct TwinStyles {
        vorn::ContainerID text;
        vorn::ID id;
        vorn::StyleMap styles;
    };
    std::vector<TwinStyles> twin_styles;
    // A fork of one text notes its other take as copies of the source's characters, whose copies
    // in the take in use the revert gave back: each such character, and the least of those.
    // Not so for a character that a fork other than the step's copied too, or that another
    // writer's structure edit unseen by the step took as well: the copies those made may be the
    // only ones left once they are undone, and claims on them must stay apart.
    vorn::HashSet<vorn::ID> taken_elsewhere = taken_by_unseen_rivals(doc_, ended);
    for (const auto& [copy, source] : noted.forked_from) {
        if (!reverted_made(copy)) taken_elsewhere.insert(source);
    }
    vorn::HashMap<vorn::ID, vorn::ID> given_back_in_place_of;
    for (const auto& [copy, back] : given_back) {
        if (back.restores == no_copy || taken_elsewhere.contains(back.restores)) continue;
        const auto [at, fresh] = given_back_in_place_of.try_emplace(back.restores, copy);
        if (!fresh && copy < at->second) at->second = copy;
    }
    vorn::HashSet<vorn::TreeID> visited;
    for (const vorn::TreeDiffItem& item : items) {
        if (!item.action.get<Action::Delete>() || is_live(nodes, item.target)) continue;
        std::vector<vorn::TreeID> pending{item.target};
        while (!pending.empty()) {
            const vorn::TreeID node = pending.back();
            pending.pop_back();
            if (!visited.insert(node).second) continue;
            // Last child pushed first: the texts are taken in their order, so words that go to
            // the end of the text before them keep it.
            const std::vector<vorn::TreeID> children =
                nodes.children(vorn::TreeParent::node(node)).value_or(std::vector<vorn::TreeID>{});
            for (auto child = children.rbegin(); child != children.rend(); ++child) {
                pending.push_back(*child);
                walked_from.try_emplace(*child, node);
            }
            const vorn::MapHandler meta = TRY(nodes.meta_map(node));
            const auto text = text_container_of(meta);
            const auto ulid = read_ulid_attribute(meta);
            if (!text || !ulid) continue;
            const std::vector<Letter> letters = letters_of(*text);
            if (letters.size() != text->len()) continue;
            // A letter of a fork's other take copies what its twin in the take in use copied: it
            // stands for the character given back for the twin, so that what others do to it
            // unaware of the revert follows that character. A redo takes no copy for it.
            std::vector<vorn::ID> stands_for;
            std::vector<bool> twin_of_given_back;
            for (const Letter& letter : letters) {
                vorn::ID stands = given_back_for(letter.id);
                const vorn::ID in_other_take =
                    given_back.contains(stands) ? letter.id : copied_from_other_take(letter.id);
                const auto twin = noted.forked_from.find(in_other_take);
                bool by_twin = !given_back.contains(stands) &&
                               noted.again.contains(in_other_take) &&
                               twin != noted.forked_from.end() &&
                               given_back.contains(given_back_for(twin->second));
                if (by_twin) {
                    stands = given_back_for(twin->second);
                } else if (!given_back.contains(stands) && twin != noted.forked_from.end()) {
                    if (const auto in_place = given_back_in_place_of.find(twin->second);
                        in_place != given_back_in_place_of.end()) {
                        stands = in_place->second;
                        by_twin = true;
                    }
                }
                stands_for.push_back(stands);
                twin_of_given_back.push_back(by_twin);
            }

            std::optional<Destination> to;
            for (const vorn::ID id : stands_for) {
                const auto back = given_back.find(id);
                if (back == given_back.end()) continue;
                to = Destination{back->second.text, back->second.node, 0, back->second.id, {}};
                if (const auto now = place_now(doc_, to->text, back->second.id))
                    to->at = now->index;
                break;
            }
            for (size_t k = 0; k < letters.size() && !to; ++k) {
                if (const auto orphan = orphaned.find(letters[k].id); orphan != orphaned.end())
                    to = where_carried(*orphan->second);
            }
            for (size_t k = 0; k < letters.size() && !to; ++k) to = forked_source(letters[k].id);
            if (!to) to = destination_of(node);
            // This writer's own words in a text made before the step, which another writer's
            // edit put among the step's nodes, are no more the step's than another writer's. A
            // text made since (an undo of a later step brings one back as new) is the step's.
            const bool made_before_step = node.peer != me || node.counter < reverted.start;
            const auto left_behind = [&](vorn::ID id) {
                return !orphaned.contains(id) &&
                       (step_wrote(id) || copies_what_moved_back(id) ||
                        (made_before_step ? noted.again.contains(id) : stays_behind(id)));
            };
            if (!to) continue;
            const vorn::TextHandler target = vorn::get_text(doc_, to->text);

            std::vector<vorn::ID> copies(letters.size(), no_copy);
            std::vector<vorn::ID> restores(letters.size(), no_copy);
            // Nothing but copies, reading as what came back in one run: nothing to carry, and no
            // character to look up one by one.
            size_t looked = 0;
            if (!letters.empty() && std::ranges::all_of(stands_for, [&](vorn::ID id) {
                    const auto back = given_back.find(id);
                    return back != given_back.end() && back->second.text == to->text;
                })) {
                const auto first = place_now(doc_, to->text, given_back.at(stands_for.front()).id);
                const auto last = place_now(doc_, to->text, given_back.at(stands_for.back()).id);
                if (first && last && first->present && last->present &&
                    last->index + 1 == first->index + letters.size() &&
                    target.slice(first->index, last->index + 1, Unit::Unicode) ==
                        text->to_delta()) {
                    for (size_t k = 0; k < letters.size(); ++k) {
                        copies[k] = given_back.at(stands_for[k]).id;
                        restores[k] = given_back.at(stands_for[k]).restores;
                    }
                    looked = letters.size();
                }
            }
            // Where in the target each character stands, read once a fork's copy asks.
            std::optional<vorn::HashMap<vorn::ID, uint64_t>> target_places;
            const auto index_of_forked_source = [&](vorn::ID copy) -> std::optional<uint64_t> {
                const auto source = noted.forked_from.find(copy);
                if (source == noted.forked_from.end()) return std::nullopt;
                if (!target_places) {
                    target_places.emplace();
                    const std::vector<vorn::ID> ids = target.ids_in(0, target.len());
                    for (size_t k = 0; k < ids.size(); ++k) target_places->emplace(ids[k], k);
                }
                const auto at = target_places->find(source->second);
                if (at == target_places->end()) return std::nullopt;
                return at->second;
            };
            uint64_t next = to->at;
            for (size_t i = looked; i < letters.size();) {
                const auto back = given_back.find(stands_for[i]);
                if (back != given_back.end() && back->second.text == to->text) {
                    if (const auto now = place_now(doc_, to->text, back->second.id);
                        now && now->present) {
                        copies[i] = back->second.id;
                        restores[i] = back->second.restores;
                        next = now->index + 1;
                        if (twin_of_given_back[i]) {
                            twin_styles.push_back({to->text, back->second.id, letters[i].styles});
                        } else if (styles_at(target, now->index) != letters[i].styles) {
                            TRY(set_styles(target, now->index, now->index + 1, letters[i].styles));
                        }
                    }
                    ++i;
                    continue;
                }
                if (const auto at = index_of_forked_source(letters[i].id)) {
                    copies[i] = noted.forked_from.at(letters[i].id);
                    // A text forked whole keeps its own characters: what others put on their
                    // copies in the other take goes to them, as for a fork of part of a text.
                    if (reverted_made(letters[i].id) && !taken_elsewhere.contains(copies[i]))
                        twin_styles.push_back({to->text, copies[i], letters[i].styles});
                    next = *at + 1;
                    ++i;
                    continue;
                }
                if (back != given_back.end() || left_behind(letters[i].id)) {
                    ++i;
                    continue;
                }
                size_t end = i;
                std::string words;
                while (end < letters.size() && !given_back.contains(stands_for[end]) &&
                       !left_behind(letters[end].id) &&
                       letters[end].styles == letters[i].styles) {
                    words += letters[end].utf8;
                    ++end;
                }
                next = std::min(next, target.len());
                TRY(target.insert(next, words, Unit::Unicode));
                target_places.reset();
                TRY(set_styles(target, next, next + (end - i), letters[i].styles));
                const std::vector<vorn::ID> made = target.ids_in(next, end - i);
                std::copy(made.begin(), made.end(),
                          copies.begin() + static_cast<std::ptrdiff_t>(i));
                next += end - i;
                i = end;
            }
            // Copies deleted before the revert: what came back in their place goes too, unless
            // this writer's own undo of that delete put them back here.
            bool restored_here = false;
            for (size_t k = 0; k < letters.size() && !restored_here; ++k) {
                restored_here = !given_back.contains(stands_for[k]) && !step_wrote(letters[k].id) &&
                                own(letters[k].id);
            }
            for (const auto& [copy_node, made] : copies_made) {
                if (copy_node != *ulid || restored_here) continue;
                for (const vorn::ID copy : made) {
                    const auto back_found = given_back.find(copy);
                    if (back_found == given_back.end() || moved_on.contains(copy) ||
                        standing.contains(copy))
                        continue;
                    const GivenBack& back = back_found->second;
                    if (const auto now = place_now(doc_, back.text, back.id); now && now->present)
                        TRY(vorn::get_text(doc_, back.text).delete_(now->index, 1, Unit::Unicode));
                }
            }

            if (!letters.empty()) TRY(text->delete_(0, letters.size(), Unit::Unicode));
            MoveNote note{0, {}, {{to->node, {}}}, std::nullopt};
            for (size_t i = 0; i < letters.size(); ++i) {
                if (copies[i] == no_copy) continue;
                note.taken.push_back(letters[i].id);
                note.copies.front().second.push_back(copies[i]);
            }
            note.end = doc_.oplog_vv().get_or_zero(me);
            TRY(meta.insert(move_key(move), vorn::VornValue::from_str(move_value(note))));
            const auto first =
                std::ranges::find_if(copies, [](vorn::ID id) { return id != no_copy; });
            std::vector<vorn::ID> origins;
            for (const Letter& letter : letters)
                origins.push_back(letter.id);
            std::vector<vorn::ID> letter_ids = origins;
            std::vector<vorn::ID> letter_copies = copies;
            for (size_t i = 0; i < letters.size(); ++i) {
                if (twin_of_given_back[i]) letter_copies[i] = no_copy;
            }
            MovedPiece piece{
                to->text,           copies,
                std::move(origins), first != copies.end() ? std::optional(*first) : to->before,
                to->after,          to->node};
            std::vector<Claim> claims;
            vorn::HashMap<vorn::ID, vorn::ID> copy_of_letter;
            for (size_t i = 0; i < letters.size(); ++i) {
                if (copies[i] == no_copy) continue;
                claims.push_back(
                    {letters[i].id, to->text, to->node, copies[i], false, restores[i]});
                copy_of_letter.insert_or_assign(letters[i].id, copies[i]);
            }
            follow_into(moves_, text->id(), piece, copy_of_letter);
            std::sort(note.taken.begin(), note.taken.end());
            keep_move({text->id(),
                       meta.id(),
                       move,
                       false,
                       {std::move(piece)},
                       repaired,
                       letters.size(),
                       std::move(note.taken),
                       {},
                       {},
                       std::move(claims),
                       true,
                       std::move(letter_copies),
                       std::move(letter_ids)});
        }
    }
    // Added once every text has set its own copies' styles: what others put on the other take
    // shows on the characters given back too.
    for (const auto& [text, id, styles] : twin_styles) {
        const auto now = place_now(doc_, text, id);
        if (!now || !now->present) continue;
        const vorn::TextHandler target = vorn::get_text(doc_, text);
        const vorn::StyleMap has = styles_at(target, now->index);
        for (const auto& [style, value] : styles) {
            if (!has.contains(style))
                TRY(target.mark(now->index, now->index + 1, style, value, Unit::Unicode));
        }
    }
    return {};
}

// A redo took again what an undo had given back in place of a structure edit's copies, and
// this undo of the redo gives it back once more: the edit's note names the characters given back
// now, as after the first undo, so that any peer reads them as what the edit took.
Result<void> Peer::rename_given_back_copies(const vorn::ContainerID& source_meta,
                                            const MoveNote& given) {
    const std::vector<vorn::ID>& before = given.taken;
    const auto& [node, now] = given.copies.front();
    const vorn::MapHandler meta = vorn::get_map(doc_, source_meta);
    const vorn::VornValue value = meta.get_value();
    if (value.kind() != vorn::VornValue::Kind::Map) return {};
    std::vector<std::pair<vorn::ID, MoveNote>> renamed;
    const std::string node_text = node.to_string();
    for (const auto& [key, entry] : value.as_map()) {
        const auto move = move_of_key(key);
        if (!move || entry.kind() != vorn::VornValue::Kind::String ||
            !may_hold_copies_in(entry.as_string(), node_text))
            continue;
        auto note = read_move_value(entry.as_string());
        if (!note || !note->cut_tail) continue;
        bool changed = false;
        for (auto& [copy_node, copies] : note->copies) {
            if (copy_node != node) continue;
            for (vorn::ID& copy : copies) {
                const auto at = std::ranges::find(before, copy);
                if (at == before.end()) continue;
                copy = now[static_cast<size_t>(at - before.begin())];
                changed = true;
            }
        }
        if (changed) renamed.emplace_back(*move, std::move(*note));
    }
    for (const auto& [move, note] : renamed) {
        TRY(meta.insert(move_key(move), vorn::VornValue::from_str(move_value(note))));
        std::erase_if(derived_, [&](const MoveRecord& known) { return known.move == move; });
        if (auto derived = record_of_note(meta, move, note)) derived_.push_back(std::move(*derived));
    }
    return {};
}

}  // namespace penloft::core
