// Peer: one writer's document held in an engine document. The nodes lie on the movable tree
// "penloft" (its root's first child is the document's top node), one node per tree node with
// its attributes on the node's meta map; comments lie in the map "comments"; marks and comment
// anchors are text styles. Every edit below that commits is one engine change; a failed edit
// leaves the document as it was. Used from one thread at a time.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "penloft/core/model/document.h"
#include "penloft/core/model/marker_kind.h"
#include "penloft/core/model/marks.h"
#include "penloft/core/model/moves.h"
#include "penloft/core/model/node_index.h"
#include "penloft/core/model/note_cache.h"
#include "penloft/core/model/projection.h"
#include "penloft/core/model/result.h"
#include "penloft/core/model/ulid.h"
#include "vorn/common/bytes.h"
#include "vorn/common/cursor.h"
#include "vorn/common/errors.h"
#include "vorn/common/version.h"
#include "vorn/doc/vorn_doc.h"
#include "vorn/handler/handler.h"
#include "vorn/state/tree/tree_diff.h"

namespace penloft::core {

struct UndoSetup;

// A stable position in a text node's text, for carets kept across edits and sent to others.
struct NodeCursor {
    vorn::Cursor cursor;
    Ulid node;

    // The node's ULID as 16 big-endian bytes, then the engine cursor's own bytes.
    vorn::Bytes to_bytes() const;
    bool operator==(const NodeCursor&) const = default;
};

// One stretch of a text node for marking.
struct TextSegment {
    Ulid node;
    uint64_t start = 0;
    uint64_t end = 0;
};

struct ForkResult {
    Ulid alt;
    Ulid active_take;
    Ulid other_take;
    Ulid first_node;
    Ulid last_node;
};

class Peer {
public:
    // A peer with an empty tree, ordered keys without jitter, and the mark styles. The reserved
    // largest peer id is fatal: callers never pass it.
    static Peer create(vorn::PeerID peer_id);
    // A peer holding the engine blob's document (snapshot or updates), as `create` and
    // `import` make it. A snapshot loads its stored state instead of replaying its history,
    // unless the load refuses that state: then its history is replayed.
    [[nodiscard]] static Result<Peer> open(vorn::ByteSpan bytes, vorn::PeerID peer_id);
    // A peer holding `document`, written under `peer_id` and committed, its node index built
    // from the nodes written.
    [[nodiscard]] static Result<Peer> from_document(const Document& document, vorn::PeerID peer_id);

    // Imports an engine blob (snapshot or updates); the peer takes edits again afterwards,
    // whatever the outcome.
    [[nodiscard]] Result<void> import(vorn::ByteSpan bytes);
    // Imports `bytes` unless the document they leave could not be read: then the read's error,
    // and nothing changed. Only the nodes the bytes place or write attributes of are read, before
    // the engine applies them, unless the bytes change the top of the tree or the peer is
    // detached or holds no document: then they are tried on a copy (try_import) first.
    [[nodiscard]] Result<void> import_readable(vorn::ByteSpan bytes);
    // Whether importing `bytes` would leave a document that can be read, tried on a copy of the
    // whole document; the peer is not changed. Bytes that change texts alone skip the copy.
    [[nodiscard]] Result<void> try_import(vorn::ByteSpan bytes) const;
    vorn::VersionVector version_vector() const;
    // The document as the engine's state holds it now. NoDocument when the tree is empty.
    [[nodiscard]] Result<Document> document() const;

    const vorn::VornDoc& doc() const { return doc_; }
    vorn::TreeHandler tree() const;
    vorn::MapHandler comments() const;

    // --- Nodes by ULID ---
    std::optional<vorn::TreeID> node_by_ulid(const Ulid& id);
    [[nodiscard]] Result<vorn::TreeID> alt_by_ulid(const Ulid& id);
    // Rebuilds the node index from the live tree.
    void rebuild_index();
    // The same, taking the nodes a read of the document as it is now found, so that only
    // those it left out are read again.
    void rebuild_index(std::span<const IndexedNode> found);
    // Whether two live nodes carry one ULID; rebuilds the index unless it is current.
    bool shares_ulids();
    // The text node whose "text" is `container`, as the index knows it; rebuilt at most once.
    std::optional<Ulid> node_of_text_container(const vorn::ContainerID& container);

    // --- Text ---
    [[nodiscard]] Result<vorn::TextHandler> text_lookup(const Ulid& node);
    [[nodiscard]] Result<void> insert_text(const Ulid& node, uint64_t offset,
                                           std::string_view text);
    [[nodiscard]] Result<void> delete_text(const Ulid& node, uint64_t offset, uint64_t len);
    // `affinity` true holds the caret to the character after it.
    [[nodiscard]] Result<NodeCursor> cursor_at(const TextPosition& position, bool affinity);
    // In the node whose text the cursor was made in, even when that node's ULID has changed.
    [[nodiscard]] Result<TextPosition> cursor_position(const NodeCursor& cursor);

    // --- Marks ---
    // Inserts `text` so that it carries exactly `marks`, whatever its neighbours carry.
    [[nodiscard]] Result<void> insert_marked_text(const Ulid& node, uint64_t offset,
                                                  std::string_view text,
                                                  const std::vector<Mark>& marks);
    // The same, and the pasted characters carry no comment anchor.
    [[nodiscard]] Result<void> paste_marked_text(const Ulid& node, uint64_t offset,
                                                 std::string_view text,
                                                 const std::vector<Mark>& marks);
    [[nodiscard]] Result<void> set_mark(const std::vector<TextSegment>& segments, Mark mark,
                                        bool set);

    // --- Comments ---
    bool comments_empty() const;
    [[nodiscard]] Result<void> add_comment(const Ulid& comment,
                                           const std::vector<TextSegment>& ranges,
                                           const Comment& content);
    [[nodiscard]] Result<void> add_reply(const Ulid& comment, const Reply& reply);
    [[nodiscard]] Result<void> resolve_comment(const Ulid& comment, const Resolution& resolution);
    [[nodiscard]] Result<void> reopen_comment(const Ulid& comment);
    [[nodiscard]] Result<vorn::MapHandler> comment_map(const Ulid& comment) const;

    // --- Structure ---
    // Splits the text at `offset` (clamped): the marker and a new text node holding the tail.
    [[nodiscard]] Result<std::pair<Ulid, Ulid>> break_text(const Ulid& node, uint64_t offset,
                                                           MarkerKind kind);
    [[nodiscard]] Result<std::pair<Ulid, Ulid>> break_at_end(MarkerKind kind);
    // Splits the text at `offset` (clamped) once per line: each line's marker, then a new text
    // node holding the line; the last line's node also holds the tail. Its ULID; the node
    // itself when there are no lines. The same as breaking and typing line by line, in one
    // commit and in time linear in the lines.
    [[nodiscard]] Result<Ulid> break_into_lines(
        const Ulid& node, uint64_t offset,
        std::span<const std::pair<MarkerKind, std::string_view>> lines);
    [[nodiscard]] Result<void> delete_node(const Ulid& node);
    // The ULID of the text node that follows the pasted nodes.
    [[nodiscard]] Result<Ulid> paste_nodes(const Ulid& node, uint64_t offset,
                                           const std::vector<DocNode>& nodes,
                                           const AltConfiguration& configuration,
                                           const MarksMap& marks);
    [[nodiscard]] Result<Ulid> escape_after(const Ulid& node);
    [[nodiscard]] Result<Ulid> clear();
    [[nodiscard]] Result<Ulid> prepend_marker(MarkerKind kind);
    [[nodiscard]] Result<void> set_marker(const Ulid& node, MarkerKind kind);
    [[nodiscard]] Result<Ulid> insert_marker_before(const Ulid& node, MarkerKind kind);
    [[nodiscard]] Result<void> move_siblings(const Ulid& first, const Ulid& last,
                                             const std::optional<Ulid>& destination);
    // Two peers that each wrote a document of their own before they met leave two top
    // sequences, of which only the first is read: the children of the others go to its end.
    // The others stay, emptied, so that what is still written into them elsewhere can follow.
    // Whether anything moved.
    [[nodiscard]] Result<bool> gather_top_sequences();
    // Undo brings a moved node that another peer deleted back as a new, empty node, without
    // the attributes it is read by. Each such node gives its children to its parent in its
    // place and goes. Whether anything changed.
    [[nodiscard]] Result<bool> drop_empty_nodes();
    // Undo brings a deleted node back as a new node with the old node's ULID, while another
    // peer's move may bring the old node back too. Each ULID that live nodes share stays on the
    // one with the lowest tree id; every other takes a ULID made from the shared one and its own
    // tree id, so that every peer that mends the same nodes writes the same ids. A choice point
    // whose take in use was such a node keeps it in use. Whether anything changed.
    [[nodiscard]] Result<bool> part_shared_ulids();

    // --- Choice points ---
    [[nodiscard]] Result<ForkResult> fork_text(const Ulid& node, uint64_t start, uint64_t end);
    [[nodiscard]] Result<ForkResult> fork_across(const Ulid& first, uint64_t start,
                                                 const Ulid& last, uint64_t end);
    [[nodiscard]] Result<void> set_active_take(const Ulid& alt, const Ulid& take);
    [[nodiscard]] Result<void> name_alt(const Ulid& alt, const std::optional<std::string>& name);
    [[nodiscard]] Result<void> label_take(const Ulid& alt, const Ulid& take,
                                          const std::optional<std::string>& label);
    [[nodiscard]] Result<Ulid> add_take(const Ulid& alt);
    [[nodiscard]] Result<void> collapse_alt(const Ulid& alt);

    // --- Undo ---
    // Undoes (redoes) the newest step of `undo`'s manager. Of the texts the revert deletes, what
    // the reverted step did not write (other writers' words, repairs of them) moves into the text
    // the step had cut, or beside where they stood, as a move of this peer's that the repair
    // after later imports keeps up. Whether a step was reverted, or the manager's error.
    [[nodiscard]] std::expected<bool, vorn::VornError> revert_step(UndoSetup& undo, bool redo);

private:
    explicit Peer(vorn::VornDoc doc)
        : doc_(std::move(doc)), noted_until_(doc_.oplog_vv()), restores_checked_(doc_.oplog_vv()) {}

    // Runs one edit: commits it when it succeeds, and puts the document back as it was before
    // it when it fails. What was pending before is committed first, so that a failure drops
    // the edit's own work only.
    template <class F>
    auto edit(F&& body) {
        commit();
        const size_t moves = moves_.size();
        const size_t wraps = wraps_.size();
        auto result = body();
        if (result) {
            commit();
        } else {
            abandon_edit();
            moves_.erase(moves_.begin() + static_cast<std::ptrdiff_t>(moves), moves_.end());
            wraps_.erase(wraps_.begin() + static_cast<std::ptrdiff_t>(wraps), wraps_.end());
        }
        return result;
    }
    void commit();
    void abandon_edit();

    // The top seq that whole-document edits work in: the top node, wrapped when it is no seq.
    [[nodiscard]] Result<vorn::TreeID> top_sequence();
    [[nodiscard]] Result<vorn::TreeID> find_node(const Ulid& id);

    [[nodiscard]] Result<std::pair<Ulid, Ulid>> break_text_edit(const Ulid& node, uint64_t offset,
                                                                MarkerKind kind);
    [[nodiscard]] Result<Ulid> paste_nodes_edit(const Ulid& node, uint64_t offset,
                                                const std::vector<DocNode>& nodes,
                                                const AltConfiguration& configuration,
                                                const MarksMap& marks);
    [[nodiscard]] Result<Ulid> clear_edit();
    [[nodiscard]] Result<ForkResult> fork_inside_text(const Ulid& node, uint64_t start,
                                                      uint64_t end);
    [[nodiscard]] Result<ForkResult> fork_head(const Ulid& node, uint64_t end);
    [[nodiscard]] Result<ForkResult> fork_whole_text(const Ulid& node);
    [[nodiscard]] Result<ForkResult> fork_across_edit(const Ulid& first, uint64_t start,
                                                      const Ulid& last, uint64_t end);
    [[nodiscard]] Result<std::optional<vorn::TreeID>> chosen_take(vorn::TreeID alt);

    // Where a move put one stretch of the moved text: `count` characters from `start` of the
    // text node `node`.
    struct MovedTo {
        Ulid node;
        uint64_t start = 0;
        uint64_t count = 0;
        // The node itself when it lies away from the source, whose siblings' subtrees are
        // searched for it otherwise.
        std::optional<vorn::TreeID> made = std::nullopt;
    };
    // Notes a move of this edit out of the text of `source`, which held `source_len`
    // characters before it; the stretches lie in order at its end, or at its start, and
    // `taken` are their characters as the source held them.
    [[nodiscard]] Result<void> record_move(vorn::TreeID source, bool at_end, uint64_t source_len,
                                           std::span<const MovedTo> pieces,
                                           std::vector<vorn::ID> taken);
    // The cursor on the copy of its character, when a move took that character.
    std::optional<NodeCursor> moved_copy(const NodeCursor& cursor);
    // Cursors on every copy that moves or their repairs made of its character.
    std::vector<NodeCursor> moved_copies(const NodeCursor& cursor);
    // The copies that moves and their repairs made of character `id` of `text`, each as its
    // text and id; through the texts this peer's undos deleted too, whose words it carried out,
    // since another writer's repair may still have copied into or out of them.
    std::vector<std::pair<vorn::ContainerID, vorn::ID>> copies_in_any_text(
        const vorn::ContainerID& text, vorn::ID id);
    // The text that holds `copy`, made in `node`'s text: the node's text now, else a text of
    // that node this peer's undo deleted and carried the words out of.
    std::optional<vorn::ContainerID> text_holding(const Ulid& node, vorn::ID copy);
    // The characters with the copies that moves made of them, and of those, in turn.
    std::vector<std::pair<vorn::ContainerID, vorn::ID>> with_later_copies(
        std::vector<std::pair<vorn::ContainerID, vorn::ID>> chars);
    // With the copies in the other take of each word fork that moved one of the characters on:
    // a fork's takes are copies of one stretch, so a character that goes leaves both.
    std::vector<std::pair<vorn::ContainerID, vorn::ID>> with_forked_twins(
        std::vector<std::pair<vorn::ContainerID, vorn::ID>> chars);
    // After an import: the moves of this peer, and the moves derived from notes, that others
    // edited unaware are repaired, each in a commit of its own; a move that cannot be repaired
    // is forgotten.
    void repair_moves();
    // Derives a record from the note of every structure edit's move that this peer holds no
    // record of, when edits that did not see the move arrived since the last import, or the
    // move arrived after edits that did not see it. Whether edits that did not see all this
    // peer held, or that this peer's did not see, arrived since.
    bool derive_noted_moves();
    // Moves what each structure edit made beside the text it cut to where the text on the
    // other side of its cut lies now, when a crossing edit carried that text, or the whole
    // text node, elsewhere; looks at the sources whose notes changed since it last did. Into
    // the open transaction; whether it moved any.
    [[nodiscard]] Result<bool> place_cut_runs();
    // A tail this writer's undo gave back to its source goes on to the end of the text that
    // the cut's nodes came to follow, when a writer who saw the cut, and not the undo, moved
    // blocks in between that text and those nodes, or moved the text itself on past them (into
    // a text of its own that leads the seq when they led it); each such move noted and
    // committed as a repair. Whether it moved any.
    [[nodiscard]] Result<bool> follow_tails_moved_apart();
    // What a writer unaware of this writer's undo typed at the end of a head that a cut left,
    // and that stands after the tail the undo gave back there, goes on in front of that tail;
    // and what stands in front of it goes on after it, when that writer had seen the head's
    // text moved below the cut's. Each such move noted and committed as a repair. Whether it
    // moved any.
    [[nodiscard]] Result<bool> put_heads_typed_at_cuts_first();
    // The part of a tail this writer's undo gave back to its source that stands for what a fork,
    // by a writer who saw the cut, left of the cut's text after its choice point, when that fork
    // took the source into its take across texts or cut the head off the cut's text: it goes
    // into a new text right after the choice point, with what this writer typed after it since;
    // each such move noted and committed as a repair. After an import that brought the fork
    // unaware of the undo, or right after an undo that saw it. Whether it moved any.
    [[nodiscard]] Result<bool> put_tails_after_forks_across();
    // The nodes whose meta maps hold a move's note, in tree id order: read off the whole tree
    // once, then kept up from the document's events.
    std::vector<vorn::TreeID> move_note_holders();
    // Follows the notes written from now on and takes those the document holds now as looked
    // at: a document just opened or written is read whole for its notes only when an edit that
    // did not see them all arrives, or an undo asks for every holder.
    void watch_note_holders();
    // Those whose notes changed since the last call (every one the whole read found, the first
    // time), and those a move unaware of a cut noted in them placed anew after that cut's run
    // was placed, in tree id order.
    std::vector<vorn::TreeID> take_fresh_note_holders();
    // The record of `move` out of the text of the node whose meta map is `meta`, as its note
    // tells it; none when a text it names is gone.
    [[nodiscard]] std::optional<MoveRecord> record_of_note(const vorn::MapHandler& meta,
                                                           vorn::ID move, MoveNote note);
    // Whether a derived record's move still stands: its note is there, naming the copies the
    // record knows, and the texts it went to live, each still the text of its node. An undo of
    // the move renames the copies, a redo remakes the texts.
    bool still_noted(const MoveRecord& record);
    // Copies that repairs of the record's move which raced made of one character, but the one
    // that stays, and those that losing rivals' repairs made of what the move took.
    std::vector<std::pair<vorn::ContainerID, vorn::ID>> doubled_repairs(const MoveRecord& record);
    // Of `lost`, copies the record's move made, those the other take of the fork that made them
    // holds too: a fork's takes are copies of one stretch, so a character the move gave up to a
    // rival leaves both. A fork across texts has its copies leave both only when the rival's
    // copy stays outside the choice point, or an undo unaware of it deleted the move's source text.
    // Each as the lost copy it twins, then its own text and id.
    struct TakeTwin {
        vorn::ID of;
        vorn::ContainerID text;
        vorn::ID twin;
    };
    std::vector<TakeTwin> also_in_other_take(
        const MoveRecord& record, std::span<const std::pair<vorn::ContainerID, vorn::ID>> lost);
    // What the record's writer typed into its own copies, between two of `lost` (copies the
    // record loses to a rival move) or past the last to its text's end, goes right after the
    // rival's copy of the character it followed, unless what stays of the text follows it or the
    // text is a take of a choice point; each copy it writes is kept in carried_typing_. Writes
    // into the open transaction; whether it wrote.
    [[nodiscard]] Result<bool> carry_typing_amid_lost_copies(
        const MoveRecord& record, std::span<const std::pair<vorn::ContainerID, vorn::ID>> lost);
    // A redo's copies of given-back characters that stand for characters a move crossing the
    // one the redo took again keeps: that move's copies stay, as they did against the first.
    std::vector<std::pair<vorn::ContainerID, vorn::ID>> redone_copies_kept_elsewhere(
        const MoveRecord& record);
    // Of the record's copies that lose to a rival move and that a repair deleted already, what
    // changes unaware of the rival marked or commented on each since the move made it, there or
    // on the copies later moves made of it, by the copy; looked for only when such changes
    // arrived since the last look at the record.
    vorn::HashMap<vorn::ID, vorn::StyleMap> styles_put_on_gone_copies(const MoveRecord& record);
    // Keeps the record of a move, forgetting the oldest past a bound.
    void keep_move(MoveRecord record);
    // Keeps one of given_back_in_source_ so too.
    void keep_given_back_in_source(MoveRecord record);
    // Right after a revert of `reverted` committed the ops from `revert_start` on and made the
    // tree changes `items`: the moves the reverted step made are forgotten (a structure edit's
    // is read again from the note the undo rewrites, as any peer reads it), and the words of
    // the texts the revert deleted move as revert_step says, into the open transaction.
    [[nodiscard]] Result<void> carry_reverted_words(vorn::CounterSpan reverted,
                                                    vorn::Counter revert_start,
                                                    std::span<const vorn::TreeDiffItem> items);
    // Right after an undo of a redo whose move out of the text of the node whose meta map is
    // `source_meta` took characters an earlier undo had given back there, and that this undo
    // gave back anew (`given`: those characters, then the new ones), or after a redo that remade
    // a text the undo deleted (the old letters, then the remade ones): the notes of structure
    // edits that named the old ones as their copies name the new ones. Into the open transaction.
    [[nodiscard]] Result<void> rename_given_back_copies(const vorn::ContainerID& source_meta,
                                                        const MoveNote& given);
    // Right after an undo of `reverted`, a step that only moved nodes (`items`: the undo's tree
    // changes): what structure edits the step had not seen cut off the text of a node the undo
    // moves back, and left right after it, goes back with it. Into the open transaction.
    [[nodiscard]] Result<void> carry_cut_runs_back(vorn::CounterSpan reverted,
                                                   std::span<const vorn::TreeDiffItem> items);
    // Right after an undo of `reverted` that moved nodes back (`items`: its tree changes): a
    // node that another writer's move, unaware of the step's, had placed in the parent the undo
    // puts it in goes where that move put it, as the tree keeps it without the step. Into the open
    // transaction; whether it moved any.
    [[nodiscard]] Result<bool> give_crossing_moves_back(vorn::CounterSpan reverted,
                                                        std::span<const vorn::TreeDiffItem> items);
    // Within that: the node the undo of `reverted`, which deleted it, moved `back` from where it
    // stood again, as a repair put a joined-away break back where another writer's unaware move
    // put it, goes back to that move's key. Whether it moved.
    [[nodiscard]] Result<bool> keep_standing_what_the_step_deleted(
        vorn::CounterSpan reverted, vorn::TreeID node, const vorn::TreeDiffAction::Move& back);
    // Right after an undo that made the tree changes `items`: a choice point that lost the text
    // it kept in use to the undo, and whose other takes hold nothing but a fork's copies of that
    // text, goes with them. Into the open transaction; whether it dropped any.
    [[nodiscard]] Result<bool> drop_forks_of_undone_texts(std::span<const vorn::TreeDiffItem> items);
    // Of a text the revert deleted out of `take`, a take's seq: the copies other takes of the
    // choice point hold of it and nothing else go too.
    [[nodiscard]] Result<bool> drop_copies_of_undone_text_in_other_takes(vorn::TreeID text,
                                                                        vorn::TreeID take);
    // Right before an undo of `step`: the choice point of a fork across, by a writer unaware of
    // the step, that took some of the step's nodes too, or of a fork of the words at the start of
    // a text, or of a fork (or its redo) that cut a text the step took, with the tail it cut off,
    // or the tail of an Enter or a paste cut off such a text, and that a repair carried into a
    // node the step made, goes back where that writer made it, when that parent stands. Into the
    // open transaction; whether it moved any.
    [[nodiscard]] Result<bool> keep_unaware_nodes_out_of_step(vorn::CounterSpan step);
    // Right after a redo of the undo `undo` (`items`: the redo's tree changes): what
    // keep_unaware_nodes_out_of_step moved out of the step's nodes before that undo, unmoved
    // since, goes back where it stood in them when the redo brought that parent back. Into the
    // open transaction; whether it moved any.
    [[nodiscard]] Result<bool> take_back_into_redone_step(vorn::CounterSpan undo,
                                                          std::span<const vorn::TreeDiffItem> items);
    // Right after an undo of `reverted`, a step that only moved nodes (`items`: the undo's tree
    // changes, its ops from `revert_start` on): each node the undo put back notes the step it
    // took back, for follow_moves_undos_crossed. Into the open transaction.
    [[nodiscard]] Result<void> note_moves_taken_back(vorn::CounterSpan reverted,
                                                     vorn::Counter revert_start,
                                                     std::span<const vorn::TreeDiffItem> items);
    // Moves each node that an undo noted it put back, unmoved since, where the last move of it
    // that saw neither the step the undo took back nor the undo put it among the same siblings,
    // when changes that did not see the step arrived since it last looked. Into the open
    // transaction; whether it moved any.
    [[nodiscard]] Result<bool> follow_moves_undos_crossed();
    // Right after a redo of the undo `reverted`, which remade texts that undo had deleted and
    // took again from other texts (changing each text as `texts_changed` says) the characters
    // the undo had given back there: that taking is noted and recorded as a move, so that what
    // others write there without having seen the redo still follows it. Into the open
    // transaction.
    // A letter of a remade text whose given-back character is in `deleted_before` (another
    // writer deleted it before the redo) is deleted again, one whose given-back character the
    // redo took gets the styles that character had then (`styles_before`: what others marked
    // or commented on it since the undo), and the words the undo's repairs carried out of the
    // text it deleted, or others typed among the characters the redo takes, go into the remade
    // one, in the same transaction.
    [[nodiscard]] Result<void> record_redone_moves(
        vorn::CounterSpan reverted, vorn::Counter revert_start,
        std::span<const vorn::TreeDiffItem> items,
        const vorn::HashMap<vorn::ContainerID, std::vector<std::vector<vorn::TextDelta>>>&
            texts_changed,
        const vorn::HashSet<vorn::ID>& deleted_before,
        const vorn::HashMap<vorn::ID, vorn::StyleMap>& styles_before);
    // The styles of each given-back character a redo may take, by its id.
    vorn::HashMap<vorn::ID, vorn::StyleMap> given_back_styles() const;
    // The characters undos gave back, in place of letters a redo may remake, that are gone now.
    vorn::HashSet<vorn::ID> given_back_gone() const;

    // A take of a choice point that this peer wrapped in a new seq so that nodes could go
    // beside it.
    struct Wrap {
        vorn::TreeID alt;
        vorn::TreeID seq;
        vorn::TreeID take;
    };
    // The seq that holds `node`, as `seq_parent_of`; a take it wraps is noted.
    [[nodiscard]] Result<vorn::TreeID> seq_parent(const vorn::TreeHandler& nodes,
                                                  vorn::TreeID node);
    // After an import: where another writer wrapped the same take at once and its seq kept the
    // take, what lies in this peer's seq moves into that one, which also becomes the take in
    // use in its place. Each in a commit of its own.
    void repair_wraps();
    [[nodiscard]] Result<bool> rejoin_wrap(const Wrap& wrap);
    // The copies in the other takes of forks of characters that their writers took back, as an
    // undo does, unaware of the fork (but for what a move took elsewhere), each as its text and
    // id; a fork is looked at again only when changes that did not see it arrived.
    std::vector<std::pair<vorn::ContainerID, vorn::ID>> forked_copies_of_unaware_deletions();
    // The copies in the other take of a fork across of characters that a writer unaware of the
    // fork carried out of its choice point with a node, or with a line cut off one, each as its
    // text and id; a fork is looked at again only when changes that did not see it arrived.
    std::vector<std::pair<vorn::ContainerID, vorn::ID>> forked_copies_carried_out();
    // Deletes those and these, with the copies later moves made of them, in a commit of its own;
    // after an import that brought edits crossing what this peer held.
    void repair_forked_copies();
    // Puts back into the take of each fork across the nodes it took whole that a move unaware
    // of it carried elsewhere, and takes in what such a move put between the first and the last
    // of them, when changes that did not see the fork arrived since it last looked. Into the
    // open transaction; whether it moved any.
    [[nodiscard]] Result<bool> keep_forks_whole_nodes();
    // Moves the choice point of each fork that took a text whole, or a fork across its first
    // node, where that move, unaware of the fork, put the node, and the node back into it, or
    // into a crossing fork's take that holds it; when changes that did not see the fork arrived
    // since it last looked. Where an undo of the fork, unaware of that move, dropped the choice point
    // and put the node back, the node goes where the move put it. Into the open transaction;
    // whether it moved any.
    [[nodiscard]] Result<bool> follow_nodes_forked_whole();
    // Calls `visit` with each choice point and the fork noted on it that changes it did not
    // see reached since `checked` last looked, with the versions before and now, in the
    // choice points' order; `checked` moves on. The first failure stops it.
    using UnseenForkVisit = std::function<Result<void>(vorn::TreeID alt, vorn::ID fork,
                                                       const vorn::VersionVector& from,
                                                       const vorn::VersionVector& unaware)>;
    [[nodiscard]] Result<void> visit_forks_with_unseen_changes(
        vorn::HashMap<vorn::ID, vorn::VersionVector>& checked, const UnseenForkVisit& visit) const;
    // Moves each node an undo brought back for a deleted one, unmoved since, where the last
    // move of the old node that the undo had not seen put it among the same siblings, when that
    // move or the delete came in by an import since it last looked, or on its first look, as on
    // open, whatever the history holds; then the breaks that joins crossing those imports deleted,
    // as place_joined_away_breaks and place_breaks_parting_moved_blocks, and the breaks of the
    // live nodes those imports moved, as separate_paragraphs_moved_to_the_top and
    // keep_moved_blocks_whole. Into the open transaction; whether it moved any.
    [[nodiscard]] Result<bool> place_restored_nodes();
    // Of the deleted breaks that `ops_on_deleted` touch, each whose last delete had not seen a
    // move of it comes back where the last such move put it, when no other node carries its
    // ULID. Into the open transaction; whether it brought any back.
    [[nodiscard]] Result<bool> place_joined_away_breaks(
        const std::vector<std::pair<vorn::ID, vorn::TreeOp>>& ops_on_deleted);
    // Of the nodes that `ops_on_deleted` dropped or moved into what is dropped, each whose drop
    // had not seen its last move goes back where the change that made it left it, or, when the
    // drop saw the node, where the drop's change put it. Into the open transaction; whether it
    // moved any.
    [[nodiscard]] Result<bool> take_unseen_nodes_out_of_drops(
        const std::vector<std::pair<vorn::ID, vorn::TreeOp>>& ops_on_deleted);
    // Of the choice points that `ops_on_deleted` dropped or moved while dropped, each that a
    // change unaware of the drop carried into a take: what the drop's change put back outside
    // that take goes into it where the choice point lay. Into the open transaction; whether it
    // moved any.
    [[nodiscard]] Result<bool> give_back_into_carried_takes(
        const std::vector<std::pair<vorn::ID, vorn::TreeOp>>& ops_on_deleted);
    // Of the choice points among `touched` (nodes new changes made or moved), each remade by a
    // redo beside an old one that carries its ULID and that a move unaware of the redo carried
    // elsewhere, its takes dropped: the remade one goes right after the old. Into the open
    // transaction; whether it moved any.
    [[nodiscard]] Result<bool> put_remade_forks_beside_carried_ones(std::span<const vorn::TreeID> touched);
    // Of the choice points among `touched`, each of a fork of a whole text whose drop put the
    // text back, unmoved since, where a move of the choice point that the drop had not seen put
    // it, whichever of the two the tree kept: the text goes to that move's parent and key, and
    // the choice point, when kept and empty, goes. Into the open transaction; whether it moved any.
    [[nodiscard]] Result<bool> follow_choice_points_moved_past_their_drop(
        std::vector<vorn::TreeID> touched);
    // Each deleted break whose join did not see another writer's block move that put a paragraph
    // (the last of its run, the run's break before it) right before that break, nor that move the
    // join, comes back at the key the mover saw it at, when no other node carries its ULID;
    // looked for among the joins in `ops_on_deleted` and the moves of the nodes in `moved_live`.
    // Into the open transaction; whether it brought any back.
    // Each deleted break whose join did not see another writer's block move, or undo of one, that
    // put a paragraph (the last of its run, the run's break before it and the texts joined to it
    // in front between) right before that break, nor that move the join, comes back at the key
    // the mover saw it at, when no other node carries its ULID; looked for among the joins in
    // `ops_on_deleted` and the moves of the nodes in `moved_live`. Into the open transaction;
    // whether it brought any back.
    [[nodiscard]] Result<bool> place_breaks_parting_moved_blocks(
        const std::vector<std::pair<vorn::ID, vorn::TreeOp>>& ops_on_deleted,
        const std::vector<vorn::TreeID>& moved_live);
    // Of the live nodes in `moved` that are no break, each whose standing move carried the
    // break beside it along, while that break stands by a move that did not see it, of a writer
    // who moved the node too: the break goes where that move's writer last put it. Into the
    // open transaction; whether it moved any.
    [[nodiscard]] Result<bool> keep_moved_blocks_whole(std::vector<vorn::TreeID> moved);
    // Of the breaks in `moved` that a fork across took into its take, and won, while a block move
    // of this peer's that the fork had not seen, nor it the fork, carried the break to open a
    // paragraph now run into what stands before it: a new break parts the two, and a choice
    // point of a fork of the paragraph's first word goes along behind it. Into the open
    // transaction; whether it made any.
    [[nodiscard]] Result<bool> open_paragraphs_whose_break_a_fork_took(
        std::vector<vorn::TreeID> moved);
    // Of the texts in `moved` and beside them, each whose standing block move carried a break
    // along right before or after it, while the text (led by the choice point of a fork of its
    // first word, if any) now runs on that side into another that a move unaware of the block
    // move put there (alone, or with what else lies between the text and the break's key): the
    // break goes right between the two, unless taking it out runs two texts together where it
    // stands. Into the open transaction; whether it moved any.
    [[nodiscard]] Result<bool> keep_breaks_beside_moved_paragraphs(
        std::span<const vorn::TreeID> moved);
    // Of the seqs holding a node in `moved`, each that a paragraph break leads, which one block
    // move put right before the paragraph after it, while that paragraph (with the tails cut out
    // of it) runs into a text or a choice point: the break goes between the two. Into the open
    // transaction; whether it moved any.
    [[nodiscard]] Result<bool> separate_paragraphs_moved_to_the_top(
        std::span<const vorn::TreeID> moved);
    // Of the seqs holding a node in `moved`, each that a paragraph break leads, while a text (or
    // the choice point of a fork of a word at its end) runs into another (neither text cut from
    // the other) where the block move that stands for either text, unseen by the op that put the
    // leading break there, carried a break that a writer unaware of that move took away since:
    // the leading break goes between the two. Into the open transaction; whether it moved any.
    [[nodiscard]] Result<bool> part_paragraphs_crossing_moves_ran_together(
        std::span<const vorn::TreeID> moved);
    // Of the seqs holding a node in `moved`, each where a text runs into the one before it (neither
    // cut from the other) while the block move that stands for it carried the break in front of
    // it, no writer aware of that move having joined the two: the break that a join unaware of
    // the move deleted to run the next paragraph on after that text, which no longer follows it
    // there, comes back between the two, when no other node carries its ULID. Into the open
    // transaction; whether it brought any back.
    [[nodiscard]] Result<bool> part_paragraphs_with_breaks_of_idle_joins(
        std::span<const vorn::TreeID> moved);
    // Both repairs, after every import that changed the document.
    void repair_after_import();

    vorn::VornDoc doc_;
    NodeIndex index_;
    // This peer's latest moves, oldest first.
    std::vector<MoveRecord> moves_;
    // Other sessions' moves, derived from their notes, oldest first; and the version whose
    // edits were weighed against the notes.
    std::vector<MoveRecord> derived_;
    // What this peer's undos of its redos gave back into the texts the redos took it from, oldest
    // first: only the styles that changes unaware of a redo put on what it took are carried on.
    std::vector<MoveRecord> given_back_in_source_;
    vorn::VersionVector noted_until_;
    // The copies of source texts the repairs read past versions on, kept while their texts
    // have moves to repair, so that a keystroke's repair costs the keystroke.
    RepairCopies repair_copies_;
    // See move_note_holders; none before its first call. `fresh`: those whose notes changed
    // since take_fresh_note_holders.
    struct NoteHolders {
        // Every holder once `whole`; until then those whose notes changed since `since`.
        vorn::HashSet<vorn::TreeID> all;
        vorn::HashSet<vorn::TreeID> fresh;
        // Those a tree move placed anew since take_fresh_note_holders.
        vorn::HashSet<vorn::TreeID> moved;
        vorn::VersionVector since;
        bool whole = false;
    };
    std::shared_ptr<NoteHolders> note_holders_;
    std::optional<vorn::Subscription> note_watch_;
    // The holders' notes as the undos last read them.
    NoteCache notes_read_;
    // Of the given-back characters in given_back_gone, those this writer's undos and redos
    // deleted.
    vorn::HashSet<vorn::ID> reverts_deleted_;
    // A character this writer typed that carry_typing_amid_lost_copies took out of its text, and
    // the copy it wrote in the text of the rival's copies: the undo of the typing, which finds
    // its letters gone, takes the copy instead, from wherever later moves took it.
    struct CarriedTyping {
        vorn::ID typed;
        vorn::ContainerID text;
        vorn::ID copy;
    };
    std::vector<CarriedTyping> carried_typing_;
    // Per fork, the changes that did not see it, as forked_copies_of_unaware_deletions last
    // looked at them.
    vorn::HashMap<vorn::ID, vorn::VersionVector> forks_checked_;
    // The same, as forked_copies_carried_out last looked at them.
    vorn::HashMap<vorn::ID, vorn::VersionVector> carried_out_checked_;
    // Per move record, the version styles_put_on_gone_copies last looked at.
    vorn::HashMap<vorn::ID, vorn::VersionVector> gone_copies_checked_;
    // The same, as keep_forks_whole_nodes last looked at them.
    vorn::HashMap<vorn::ID, vorn::VersionVector> takes_checked_;
    // The same, as follow_nodes_forked_whole last looked at them.
    vorn::HashMap<vorn::ID, vorn::VersionVector> forked_nodes_checked_;
    // Per node an undo put back, by the undo's move of it, the changes that did not see the
    // step it took back, as follow_moves_undos_crossed last looked at them.
    vorn::HashMap<vorn::ID, vorn::VersionVector> unmoved_checked_;
    // This peer's latest wraps, oldest first.
    std::vector<Wrap> wraps_;
    // The version up to which place_restored_nodes looked at the tree ops.
    vorn::VersionVector restores_checked_;
};

// The heads of a version sorted by peer, then counter.
std::vector<vorn::ID> frontiers_ids(const vorn::Frontiers& frontiers);
// Whether `a` lies past `b` by its heads alone: not equal, and every head of b has a head of
// a on the same peer with a counter not below it.
bool frontiers_dominate(const vorn::Frontiers& a, const vorn::Frontiers& b);

}  // namespace penloft::core
