// Text that a structure edit moved: Enter, a fork and pasted nodes copy a stretch of a text into
// other texts and delete it from the first. A writer who did not see the move yet edits the old
// stretch; a peer that holds both the move and those edits repeats them on the copies, as
// ordinary edits every peer reads: the mover from its record, any other peer from the move's
// note in the document, so that the repair needs no writer who remembers. A repair copies only
// what is still in the source, so a later one repeats nothing; of copies that repairs which
// raced made of one character, and of two movers who took the same characters, a rule every
// peer computes alike keeps one and the others are deleted with the copies later moves made of
// them. Used on the peer's thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "penloft/core/model/result.h"
#include "penloft/core/model/ulid.h"
#include "vorn/common/container_id.h"
#include "vorn/common/ids.h"
#include "vorn/common/version.h"
#include "vorn/doc/text_past.h"
#include "vorn/doc/vorn_doc.h"
#include "vorn/handler/handler.h"

namespace penloft::core {

// Stands in a piece for a character of the stretch that has no copy: text that writers typed
// into it and that was gone from the source before the repair could take it, or what a revert
// took back with the deleted text.
inline constexpr vorn::ID no_copy{std::numeric_limits<vorn::PeerID>::max(), 0};

// One stretch of the moved text and the text it went to.
struct MovedPiece {
    vorn::ContainerID target;
    // The copy of each character of the stretch, in order, as the source held it when last
    // repaired.
    std::vector<vorn::ID> twins;
    // The source character each twin copies, one for one: where the stretch lies in the source
    // is read off them, so it may lie anywhere there.
    std::vector<vorn::ID> origins;
    // The copy of the stretch's first character as the move made it: text typed into a stretch
    // whose characters are all gone goes where it stood.
    std::optional<vorn::ID> first_twin;
    // Without a first twin: the character of the target the stretch follows, if any.
    std::optional<vorn::ID> follows;
    // The node of `target`.
    Ulid node;
};

// A character the move or one of its repairs took out of the source, and its copy.
struct Claim {
    vorn::ID source;
    vorn::ContainerID target;
    Ulid node;
    vorn::ID copy;
    bool by_repair = false;
    // When the copy is a character that a revert gave back: the character it stands for again,
    // which the move the revert took back had taken.
    vorn::ID restores = no_copy;
};

// Another writer's move out of the same source that did not see this one, nor this one it.
struct RivalMove {
    vorn::ID move;
    // The source characters its change took, sorted.
    std::vector<vorn::ID> taken;
    // Of what both took, its copies go and this move's stay (copies_stay_against). Copies whose
    // every node went with the text an undo deleted lose, whichever move made them.
    bool yields = false;
    // Its copies lie in the source itself, where an undo of it gave the text back: no repair of
    // it carries on what others type beside that text.
    bool given_back = false;
    // A structure edit's cut of a tail: text typed before its first character stays behind.
    bool tail = false;
};

// What a move tells every peer, so that a rival mover can tell where the move ended and a caret
// on a character it took can follow it to the copy.
struct MoveNote {
    // Past the move's deletion from the source: its peer's counter there.
    vorn::Counter end = 0;
    // The source characters it took, in their order.
    std::vector<vorn::ID> taken;
    // Per stretch, in order: the node it went to and the copies of its characters, which
    // follow `taken` one for one.
    std::vector<std::pair<Ulid, std::vector<vorn::ID>>> copies;
    // A structure edit's move, a tail (true) or a fork's head (false): any peer may repair it
    // from the note. Unset for what an undo or a redo moved, which its writer alone repairs.
    std::optional<bool> cut_tail;
};

// A move out of one source text: a tail that Enter or a paste cut, the head of a fork, or what a
// redo took again from wherever it lay.
struct MoveRecord {
    vorn::ContainerID source;
    // The source node's meta map, where every move out of it is written.
    vorn::ContainerID source_meta;
    // The move's first operation: its change and every change after it that saw it are not
    // repaired.
    vorn::ID move;
    // A tail rather than a fork's head: text typed at the very start of the source joins a head
    // only, and what an undo gives back of a tail comes last.
    bool at_end = true;
    std::vector<MovedPiece> pieces;
    // What was repaired: the source's version, and its length then.
    vorn::VersionVector repaired;
    uint64_t source_len = 0;
    // The source characters the move took, sorted.
    std::vector<vorn::ID> taken;
    std::vector<RivalMove> rivals;
    // The note the move wrote, which taking the move back takes back too.
    MoveNote note;
    // Every character it took, by the move and by its repairs.
    std::vector<Claim> claims;
    // Made by an undo out of a text it deleted: a redo makes a new text and leaves this one
    // deleted, so the move still carries over what others write into it unaware.
    bool out_of_deleted_text = false;
    // Made so: the copy it made of each character of that text, in the text's order (no_copy
    // for none). A redo remakes the text's characters in that order, and takes these copies;
    // emptied once no redo can.
    std::vector<vorn::ID> letter_copies;
    // Those characters, one for one: they tell the redo where in the remade text the words its
    // repairs carried over belong.
    std::vector<vorn::ID> letters;
    // Of the claims, those whose copy a redo took again into the text it remade, each naming
    // the remade copy: what a rival move wins of them goes from there, and from where an undo
    // of the redo gave it back.
    std::vector<Claim> retaken = {};
};

// The origin of the repairs' commits: no step of the writer's own to undo.
inline constexpr std::string_view repair_origin = "penloft-repair";
// The origin of the commit that carries other writers' words out of the texts an undo or redo
// deleted: it belongs to the step the undo or redo makes, and the steps left on the stacks count
// it, as they count another writer's edit, when they are reverted later.
inline constexpr std::string_view carry_origin = "penloft-carry";

// The key a move writes into its source node's meta map: "moved:" then the move's peer and
// counter, as "moved:<peer>@<counter>". Its value is the note as text: the first target's ULID
// (with "~tail" or "~head" after it for a structure edit's move), the end, the taken ids, then per stretch "<ULID>:<copies>", separated by spaces, ids as
// runs "<peer>.<counter>.<length>" joined by commas ("-" for none). Readers of older files
// ignore the key.
std::string move_key(vorn::ID move);
std::optional<vorn::ID> move_of_key(std::string_view key);
// Beside it, "repaired:<peer>@<counter>" holds a note of the same form (its end 0) of what the
// mover's repairs took, and "repaired:<peer>@<counter>/<repairer>" what another peer's did:
// two repairs that raced may both have copied one character, and the rules that settle which
// copy stays must see it; a caret follows it as it follows a move.
std::string repair_key(vorn::ID move, std::optional<vorn::PeerID> repairer = std::nullopt);
std::optional<vorn::ID> repair_of_key(std::string_view key);
// Beside a fork, in the choice point's meta map, "forked:<peer>@<counter>" holds a note of the
// same form (its end 0) of the copies its other take made of the characters it forked, so that
// undoing the step that wrote them takes those copies too. Readers of older files ignore it.
std::string fork_copy_key(vorn::ID fork);
std::optional<vorn::ID> fork_of_key(std::string_view key);
// In the meta map of a node that the undo of a step which only moved nodes put back,
// "unmoved:<peer>@<counter>" names the undo's move of the node and holds "<peer>@<counter>", the
// step's last op, so that a move of the node that saw neither still stands. Readers of older
// files ignore it.
std::string unmoved_key(vorn::ID undo_move);
std::optional<vorn::ID> unmoved_of_key(std::string_view key);
std::string unmoved_value(vorn::ID step_end);
std::optional<vorn::ID> read_unmoved_value(std::string_view value);
std::string move_value(const MoveNote& note);
std::optional<MoveNote> read_move_value(std::string_view value);
// False only when no note read from `value` can hold copies in the node whose text is
// `node_text`: a look at the text that spares parsing every note of a map to find the few
// naming one node.
bool may_hold_copies_in(std::string_view value, std::string_view node_text);
// The node and the copy of `id` when the move took it.
std::optional<std::pair<Ulid, vorn::ID>> copy_of(const MoveNote& note, vorn::ID id);
// One side of the rule below: a move out of a source, the characters it took (sorted), and its
// kind as its note tells it (a tail, a fork's head, unset for an undo's or a redo's move).
struct Taking {
    vorn::ID move;
    std::span<const vorn::ID> taken;
    std::optional<bool> cut_tail;
};
// Of the characters two moves both took, whether the copies of `move` stay against those of
// `other`: of two tails, those of the one cut inside the other's stretch; else those of the move
// that took fewer characters. Of two that took as many, a tail cut inside a fork's stretch keeps
// them when the fork ended before the tail did and took text before the cut that the tail's
// writer saw: the fork's copies would part what that writer put at the cut from the tail's first
// words. Of two forks' heads, a word fork's keeps them against a fork across's. A tail that took
// all a fork across took of its text, words of the tail's writer among them, keeps them: the
// fork's would put those words ahead of what that writer pasted before them. An Enter's or a
// paste's tail keeps them against an undo's or a redo's move. Otherwise the ids break the tie.
bool copies_stay_against(const vorn::VornDoc& doc, const Taking& move, const Taking& other);

// Every change that did not see `move`: per peer, its changes up to the first that did, searched
// from `from` on, which none of them saw.
vorn::VersionVector version_without(const vorn::VornDoc& doc, const vorn::VersionVector& from,
                                    vorn::ID move);

// Whether the change holding `later` saw `earlier`; not when the op log lacks `later`.
bool change_saw(const vorn::VornDoc& doc, vorn::ID later, vorn::ID earlier);

// Of `typed`, sorted: the characters that a revert deleting its text gave back for ones that
// `undo`, unaware of it, had taken out of that text.
std::vector<vorn::ID> given_back_after_their_taking(const vorn::VornDoc& doc, vorn::ID undo,
                                                    std::span<const vorn::ID> typed);

// Whether `text` holds any of `ids`, there or deleted.
bool holds_any(const vorn::VornDoc& doc, const vorn::ContainerID& text, std::span<const vorn::ID> ids);

// The copies of `count` characters from `start` of `target`.
std::vector<vorn::ID> twins_in(const vorn::TextHandler& target, uint64_t start, uint64_t count);

// Gives [start, end) of the text exactly `styles`, whatever it inherited from its neighbours.
[[nodiscard]] Result<void> set_styles(const vorn::TextHandler& text, uint64_t start, uint64_t end,
                                      const vorn::StyleMap& styles);

// Repeats on the copies what writers who had not seen the move did to the moved stretch since
// it was last repaired: their text (deleted from the source), their deletions and their styles.
// Writes into the open transaction; whether it wrote anything. Malformed "move" when it cannot
// place the edits: the move is not repaired then. `repairer`: the peer repairing a record it
// derived from the move's note, whose repair note goes under a key of its own. Of what another move or its repairs took
// too, one move's copies stay: those of the move whose note took fewer characters, the ids
// breaking a tie.
// A copy that a later move made: its text, the node whose text that is (none when the index
// knows no such node), and its id.
struct LaterCopy {
    vorn::ContainerID text;
    std::optional<Ulid> node;
    vorn::ID id;
};
// Whether a node is in the document.
using NodeLives = std::function<bool(const Ulid&)>;
// The copies that later moves made of a character of a text, and of those in turn.
using LaterCopies = std::function<std::vector<LaterCopy>(const vorn::ContainerID& text, vorn::ID id)>;

// Where character `id` of `text` stands now, and whether it is there or deleted; none when
// the engine cannot tell.
struct PlaceNow {
    uint64_t index = 0;
    bool present = false;
};
std::optional<PlaceNow> place_now(const vorn::VornDoc& doc, const vorn::ContainerID& text,
                                  vorn::ID id);
// The styles on the character at `index` of `text`.
vorn::StyleMap styles_at(const vorn::TextHandler& text, uint64_t index);

// The copies of source texts that the repairs read the past of: each made from the document the
// first time a repair reads its text, then moved from version to version over the document's op
// log, so that a read costs the text and what was done to it since the last, not the document.
using RepairCopies = std::vector<vorn::TextPast>;

// The text holding copy `copy` of node `node`, there or deleted, though an undo deleted the node.
using TextHolding = std::function<std::optional<vorn::ContainerID>(const Ulid& node, vorn::ID copy)>;

// `later_copies`: where a copy that a later move took on now lies, for the styles others gave
// the stretch, and for the text others typed beside it. `lives`: whether a node is in the
// document, for which of two moves' copies of a character stay. `text_holding`: where a copy
// the repairs' notes name lies, for typing deleted again unseen.
[[nodiscard]] Result<bool> repair_move(const vorn::VornDoc& doc, MoveRecord& record,
                                       RepairCopies& copies,
                                       std::optional<vorn::PeerID> repairer,
                                       const LaterCopies& later_copies, const NodeLives& lives,
                                       const TextHolding& text_holding);
// Repeats on the copies only the styles that changes unaware of the move put on the stretch
// since it was last repaired: for a record whose copies stand in its source itself, where the
// typing and deletions of those changes already lie. Writes into the open transaction; whether
// it wrote anything.
[[nodiscard]] Result<bool> carry_styles_on(const vorn::VornDoc& doc, MoveRecord& record,
                                           RepairCopies& copies, const LaterCopies& later_copies);
// A derived record does not know the source's length when the move was made until its first
// repair reads it.
inline constexpr uint64_t length_unread = std::numeric_limits<uint64_t>::max();

// Every copy that the notes of repairs of `move` in the source node's meta map (`meta`: its
// value) say they made, sorted by source character, then copy.
struct NotedCopy {
    vorn::ID source;
    Ulid node;
    vorn::ID copy;
    bool operator<(const NotedCopy& other) const {
        return std::tie(source, copy) < std::tie(other.source, other.copy);
    }
};
std::vector<NotedCopy> repaired_copies(const vorn::VornValue& meta, vorn::ID move);
// What the move's repairs took, by the node they went to: the pieces' targets first, then the
// texts where typing beside copies a later move took on went. Written under repair_key.
MoveNote repair_note(const MoveRecord& record);
// Of those, the copies of characters that more than one repair copied, but the least copy of
// each: what stays is the same on every peer, whichever repair arrived first.
std::vector<NotedCopy> doubled_copies(std::span<const NotedCopy> copies);

// What other moves out of the record's source, or their repairs, took where the rule above
// keeps the other's copies (an undo's or a redo's move always yields to a structure edit's move
// it saw), unless every text the other's copies went to is gone; sorted.
std::vector<vorn::ID> kept_elsewhere(const vorn::VornDoc& doc, const MoveRecord& record,
                                     const NodeLives& lives);
// This move's copies of those characters, and of those it took from a text that an undo
// unaware of it deleted and that the undo saw there without carrying them out: each as its text
// and the copy's id.
std::vector<std::pair<vorn::ContainerID, vorn::ID>> lost_copies(const vorn::VornDoc& doc,
                                                                const MoveRecord& record,
                                                                const NodeLives& lives);
// The copies that repairs of rival moves whose copies go (the rule above) made of characters
// this move or its repairs took: this move's repair takes what a losing repair took first.
std::vector<NotedCopy> copies_lost_to(const vorn::VornDoc& doc, const MoveRecord& record);
// Another writer's repair that saw an undo delete a text may still put copies into it, after
// characters typed there unaware of the undo that the undo's own writer carries out later: the
// repairer cannot know where they will go. For a record of that undo (`out_of_deleted_text`),
// each run of characters standing in its deleted source, put there by changes that saw the undo,
// right after characters the record carried with nothing shown between, goes on right after the
// copy of those: what was typed after a word stays after it. Writes into the open transaction;
// whether it wrote anything.
[[nodiscard]] Result<bool> carry_repairs_left_in_deleted_source(const vorn::VornDoc& doc,
                                                                MoveRecord& record,
                                                                const NodeLives& lives);
// Deletes those of the characters that are still there, into the open transaction; whether it
// deleted any.
[[nodiscard]] Result<bool> delete_characters(
    const vorn::VornDoc& doc, std::span<const std::pair<vorn::ContainerID, vorn::ID>> chars);

}  // namespace penloft::core
