// Forks: a stretch of text becomes a choice point with two takes, within one text or across
// sibling nodes; and the deep copy of a subtree that a second take is made from.
#include "penloft/core/model/attributes.h"
#include "penloft/core/model/clock.h"
#include "penloft/core/model/forks.h"
#include "penloft/core/model/node_writer.h"
#include "penloft/core/model/peer.h"
#include "penloft/core/model/respace.h"
#include "penloft/core/model/text_runs.h"

namespace penloft::core {

using vorn::TreeParent;
using vorn::VornValue;
using Unit = vorn::TextHandler::PosUnit;

// Builds each fork in the same shape: an "alt" node among the siblings, two takes under it,
// "active" naming the take that keeps the comment anchors, and a note pairing the copied
// characters with their copies. Peer::fork_text picks one of three bodies by where the range lies
// in its text, while Peer::fork_across gathers a run of siblings into one take and copies that
// subtree for the other. All of them run inside edit(). Deltas and character ids are read before
// the text is cut, since the cut removes them, and a cut is reported through record_move once its
// pieces stand in their new nodes.
Result<std::vector<vorn::TextDelta>> text_delta(const vorn::TextHandler& text, uint64_t start,
                                                uint64_t end) {
    return TRY(text.slice(start, end, Unit::Unicode));
}

Result<std::vector<vorn::TextDelta>> text_delta_without_comments(const vorn::TextHandler& text,
                                                                 uint64_t start, uint64_t end) {
    return without_comment_anchors(TRY(text_delta(text, start, end)));
}

namespace {

// A key that is absent in the source, or holds no string, stays unset on the copy rather than
// becoming an empty string.
Result<void> copy_string(const vorn::MapHandler& from, const vorn::MapHandler& to,
                         std::string_view key) {
    if (const auto value = read_string_attribute(from, key)) {
        TRY(to.insert(key, VornValue::from_str(*value)));
    }
    return {};
}

// What a fork's other take copied: the characters, and per text it made, its node and their
// copies, one for one.
struct TakeCopies {
    std::vector<vorn::ID> taken;
    // Split by node, while `taken` is one flat run over all of them: texts of 2 and 3 characters
    // give 5 ids in `taken` and two entries here, and the third id in `taken` pairs with the first
    // copy of the second entry.
    std::vector<std::pair<Ulid, std::vector<vorn::ID>>> copies;
};

void add_copies(TakeCopies& out, std::span<const vorn::ID> from, const vorn::TextHandler& to,
                const Ulid& node) {
    std::vector<vorn::ID> made = to.ids_in(0, to.len());
    // Pairing goes by position alone, so a copy of another length cannot be matched and is left
    // out whole; a partial entry would shift the pairs of each text added after it.
    if (from.empty() || made.size() != from.size()) return;
    out.taken.insert(out.taken.end(), from.begin(), from.end());
    out.copies.emplace_back(node, std::move(made));
}

// Copies a node before its children, so the parent of each copy already exists. `copied` gathers
// character pairs through the whole recursion and may be null when the caller wants none.
Result<Ulid> copy_subtree_at(const vorn::TreeHandler& tree, vorn::TreeID source,
                             const TreeParent& parent, size_t index, bool skip_label, size_t depth,
                             TakeCopies* copied = nullptr) {
    // Checked before anything is created at this level, which bounds the recursion on a very deep
    // tree.
    if (depth > Error::max_depth) return std::unexpected(Error::TooDeep{});
    const vorn::MapHandler meta = TRY(tree.meta_map(source));
    const vorn::TreeID copy = TRY(tree.create_at(parent, index));
    const vorn::MapHandler copy_meta = TRY(tree.meta_map(copy));
    const Ulid id = clock::new_ulid();
    TRY(copy_meta.insert("ulid", VornValue::from_str(id.to_string())));
    const auto kind = read_string_attribute(meta, "kind");
    if (!kind) return std::unexpected(Error::Malformed{"kind"});
    TRY(copy_meta.insert("kind", VornValue::from_str(*kind)));
    if (const auto text = text_container_of(meta)) {
        const auto delta = TRY(text_delta_without_comments(*text, 0, text->len()));
        const vorn::Handler attached =
            TRY(copy_meta.insert_container("text", vorn::Handler(vorn::TextHandler::new_detached())));
        // Written through the handler that insert_container returned, not the detached one, so the
        // ids read just below are those of the copy in the document.
        TRY(apply_delta_if_any(delta, *attached.as_text()));
        if (copied) add_copies(*copied, text->ids_in(0, text->len()), *attached.as_text(), id);
    }
    TRY(copy_string(meta, copy_meta, "marker"));
    TRY(copy_string(meta, copy_meta, "name"));
    // Only the top node can lose its label: the recursion below passes false, so labels deeper
    // down are copied.
    if (!skip_label) TRY(copy_string(meta, copy_meta, "label"));
    // Copied as raw values, so each keeps the type it has in the source.
    for (const std::string_view key : {"level", "depth", "ordered"}) {
        if (const auto value = meta.current_value(key)) TRY(copy_meta.insert(key, *value));
    }
    // Names a child by ULID, and the children's copies get new ones, so the string cannot be
    // copied as it is. The loop finds the copy of that child; if no child matches, the new node
    // gets no "active".
    const auto active = read_string_attribute(meta, "active");
    std::optional<Ulid> active_copy;
    const auto children = tree.children(TreeParent::node(source)).value_or(std::vector<vorn::TreeID>{});
    for (size_t i = 0; i < children.size(); ++i) {
        // Children are copied in order, so index i is always the current end of the new node's
        // list.
        const Ulid child_copy = TRY(copy_subtree_at(tree, children[i], TreeParent::node(copy), i,
                                                    false, depth + 1, copied));
        const vorn::MapHandler child_meta = TRY(tree.meta_map(children[i]));
        if (active && read_string_attribute(child_meta, "ulid") == *active) active_copy = child_copy;
    }
    if (active_copy) TRY(copy_meta.insert("active", VornValue::from_str(active_copy->to_string())));
    return id;
}

// Makes the new node `alt` a choice point: its tree node and ULID.
Result<std::pair<vorn::TreeID, Ulid>> describe_alt(const vorn::TreeHandler& tree,
                                                   vorn::TreeID alt) {
    const vorn::MapHandler meta = TRY(tree.meta_map(alt));
    const Ulid id = clock::new_ulid();
    TRY(meta.insert("ulid", VornValue::from_str(id.to_string())));
    TRY(meta.insert("kind", VornValue::from_str("alt")));
    return std::pair(alt, id);
}

// A new alt node at `index`: its tree node and ULID.
Result<std::pair<vorn::TreeID, Ulid>> create_alt(const vorn::TreeHandler& tree,
                                                 const TreeParent& parent, size_t index) {
    return describe_alt(tree, TRY(tree.create_at(parent, index)));
}

// A choice point in place of `node`, at its key: what a writer unaware of the choice point puts
// right before or after the node sorts before or after the choice point too.
Result<std::pair<vorn::TreeID, Ulid>> create_alt_at_key_of(const vorn::TreeHandler& tree,
                                                           const TreeParent& parent,
                                                           vorn::TreeID node, size_t index) {
    const auto key = tree.get_position(node);
    if (!key) return create_alt(tree, parent, index);
    // The id is reserved first so that the node can be made at an exact key instead of at an
    // index. Until the caller moves `node` away, both siblings share that key.
    const vorn::TreeID alt = TRY(tree.next_tree_id());
    TRY(tree.create_at_position(alt, parent, *key));
    return describe_alt(tree, alt);
}

// The copies the take at `index` of `alt` holds of `from`, its characters one for one.
Result<TakeCopies> copies_in_take(const vorn::TreeHandler& tree, vorn::TreeID alt, size_t index,
                                  std::span<const vorn::ID> from) {
    const auto take = tree.child_at(TreeParent::node(alt), index);
    if (!take) return std::unexpected(Error::Malformed{"take"});
    const vorn::MapHandler meta = TRY(tree.meta_map(*take));
    const auto text = text_container_of(meta);
    const auto ulid = read_ulid_attribute(meta);
    // A missing text or ULID is an error here, unlike a length mismatch, which add_copies passes
    // over and which leaves the result empty.
    if (!text || !ulid) return std::unexpected(Error::Malformed{"take"});
    TakeCopies copied;
    add_copies(copied, from, *text, *ulid);
    return copied;
}

// Notes `copied` in the choice point's meta map under the fork's first operation.
Result<void> note_other_take(const vorn::VornDoc& doc, const vorn::TreeHandler& tree,
                             vorn::TreeID alt, TakeCopies copied) {
    if (copied.taken.empty()) return {};
    const vorn::PeerID me = doc.peer_id();
    // The version vector gives this peer's next counter with the open transaction counted in: 40
    // with 12 operations pending gives 28, the first of them. So this must run before the commit,
    // in a transaction that began with the fork; earlier pending operations would pull the key
    // back to them.
    const auto first =
        doc.oplog_vv().get_or_zero(me) - static_cast<vorn::Counter>(doc.pending_txn_len());
    const MoveNote note{0, std::move(copied.taken), std::move(copied.copies), std::nullopt};
    const vorn::MapHandler meta = TRY(tree.meta_map(alt));
    TRY(meta.insert(fork_copy_key({me, first}), VornValue::from_str(move_value(note))));
    return {};
}

Result<void> set_active(const vorn::TreeHandler& tree, vorn::TreeID alt, const Ulid& take) {
    const vorn::MapHandler meta = TRY(tree.meta_map(alt));
    TRY(meta.insert("active", VornValue::from_str(take.to_string())));
    return {};
}

}  // namespace

// Passes no TakeCopies, so a copy made this way reports no character pairs for a note.
Result<Ulid> copy_subtree(const vorn::TreeHandler& tree, vorn::TreeID source,
                          const TreeParent& parent, size_t index, bool skip_label) {
    return copy_subtree_at(tree, source, parent, index, skip_label, 0);
}

Result<ForkResult> Peer::fork_text(const Ulid& node, uint64_t start, uint64_t end) {
    const vorn::TextHandler text = TRY(text_lookup(node));
    const uint64_t len = text.len();
    // Tested before edit() is entered, so a bad range changes nothing. With start <= end and end
    // <= len, start is within the text as well.
    if (start > end || end > len) return std::unexpected(Error::OutOfRange{node, start, end, len});
    // For a text of 10 characters, 3..7 forks inside, 0..10 forks the whole and 0..4 forks the
    // head. An empty text with 0..0 has end == len and so counts as whole.
    if (start > 0) return edit([&] { return fork_inside_text(node, start, end); });
    if (end == len) return edit([&] { return fork_whole_text(node); });
    return edit([&] { return fork_head(node, end); });
}

// The node keeps what follows `end`, and the choice point takes its index, which pushes the node
// one place on, so the forked words still read first.
Result<ForkResult> Peer::fork_head(const Ulid& node, uint64_t end) {
    const vorn::TreeHandler nodes = tree();
    const vorn::TreeID target = TRY(find_node(node));
    const vorn::TextHandler text = TRY(text_lookup(node));
    // Read with comment anchors, while the copy below is read without them, so a comment stays on
    // the active take alone and does not show twice.
    const auto kept = TRY(text_delta(text, 0, end));
    const auto copied = TRY(text_delta_without_comments(text, 0, end));
    std::vector<vorn::ID> taken = twins_in(text, 0, end);
    TRY(text.delete_(0, end, Unit::Unicode));
    const vorn::TreeID seq = TRY(seq_parent(nodes, target));
    const size_t index = TRY(sibling_index(nodes, TreeParent::node(seq), target));
    const auto [alt, alt_id] = TRY(create_alt(nodes, TreeParent::node(seq), index));
    // Made first, so the copy is the take at index 0, which copies_in_take relies on below.
    const Ulid other = TRY(create_text_node_last(nodes, TreeParent::node(alt), copied));
    const Ulid active = TRY(create_text_node_last(nodes, TreeParent::node(alt), kept));
    TRY(set_active(nodes, alt, active));
    TakeCopies other_copies = TRY(copies_in_take(nodes, alt, 0, taken));
    TRY(note_other_take(doc_, nodes, alt, std::move(other_copies)));
    const MovedTo moved{active, 0, end};
    // The text is already cut, so adding `end` restores its former length: 10 characters forked at
    // 4 leave 6, and 6 + 4 is 10. False marks a cut from the head, true one from the tail.
    TRY(record_move(target, false, text.len() + end, std::span(&moved, 1), std::move(taken)));
    return ForkResult{alt_id, active, other, node, node};
}

// Splits the text in three. Forking 4..7 of "one two three" leaves "one " in the node, puts "two"
// in both takes of a choice point at index + 1, and " three" in a new text at index + 2.
Result<ForkResult> Peer::fork_inside_text(const Ulid& node, uint64_t start, uint64_t end) {
    const vorn::TreeHandler nodes = tree();
    const vorn::TreeID target = TRY(find_node(node));
    const vorn::TextHandler text = TRY(text_lookup(node));
    const uint64_t len = text.len();
    if (start > end || end > len) return std::unexpected(Error::OutOfRange{node, start, end, len});
    const auto kept = TRY(text_delta(text, start, end));
    const auto copied = TRY(text_delta_without_comments(text, start, end));
    const auto tail = TRY(text_delta(text, end, len));
    std::vector<vorn::ID> taken = twins_in(text, start, len - start);
    // Cuts to the end of the text, not just the forked range, because what follows must stand in a
    // sibling after the choice point.
    TRY(text.delete_(start, len - start, Unit::Unicode));
    const vorn::TreeID seq = TRY(seq_parent(nodes, target));
    const TreeParent parent = TreeParent::node(seq);
    const size_t index = TRY(sibling_index(nodes, parent, target));
    const auto [alt, alt_id] = TRY(create_alt(nodes, parent, index + 1));
    const Ulid other = TRY(create_text_node_last(nodes, TreeParent::node(alt), copied));
    const Ulid active = TRY(create_text_node_last(nodes, TreeParent::node(alt), kept));
    TRY(set_active(nodes, alt, active));
    // `taken` runs on through the tail, but the other take copied only the forked range: for 4..7
    // of 13 characters, the first 3 of 9.
    const size_t forked = std::min(taken.size(), static_cast<size_t>(end - start));
    TakeCopies other_copies = TRY(copies_in_take(nodes, alt, 0, std::span(taken).first(forked)));
    TRY(note_other_take(doc_, nodes, alt, std::move(other_copies)));
    std::vector<MovedTo> moved{{active, 0, end - start}};
    if (has_text(tail)) moved.push_back({TRY(create_text_node_at(nodes, parent, index + 2, tail)), 0, len - end});
    // With no tail node, the pieces in `moved` hold end - start characters, and `taken` must have
    // that same length to match them one for one.
    if (!has_text(tail)) taken.resize(end - start);
    // The new siblings number as many as the pieces: the choice point stands for the first piece,
    // and the tail, if there is one, is the second.
    TRY(respace_siblings(nodes, doc_.peer_id(), parent, index + 1, moved.size(),
                         place_of_cut(start, len)));
    TRY(record_move(target, true, len, moved, std::move(taken)));
    return ForkResult{alt_id, active, other, node, node};
}

// Cuts no text: the node itself moves in as the active take, keeping its ULID, characters and
// comments, so there is no move to record. The copy is therefore the take at index 1, not 0 as in
// the other two forks.
Result<ForkResult> Peer::fork_whole_text(const Ulid& node) {
    const vorn::TreeHandler nodes = tree();
    const vorn::TreeID target = TRY(find_node(node));
    const vorn::TextHandler text = TRY(text_lookup(node));
    const auto copied = TRY(text_delta_without_comments(text, 0, text.len()));
    const vorn::TreeID seq = TRY(seq_parent(nodes, target));
    const TreeParent parent = TreeParent::node(seq);
    const size_t index = TRY(sibling_index(nodes, parent, target));
    const auto [alt, alt_id] = TRY(create_alt_at_key_of(nodes, parent, target, index));
    TRY(nodes.move_to(target, TreeParent::node(alt), 0));
    const Ulid other = TRY(create_text_node_last(nodes, TreeParent::node(alt), copied));
    TRY(set_active(nodes, alt, node));
    TakeCopies other_copies = TRY(copies_in_take(nodes, alt, 1, text.ids_in(0, text.len())));
    TRY(note_other_take(doc_, nodes, alt, std::move(other_copies)));
    return ForkResult{alt_id, node, other, node, node};
}

Result<ForkResult> Peer::fork_across(const Ulid& first, uint64_t start, const Ulid& last,
                                     uint64_t end) {
    return edit([&] { return fork_across_edit(first, start, last, end); });
}

// `start` counts in the first node's text and `end` in the last one's. What lies before `start`
// and after `end` stays outside, on either side of the choice point; all between goes into a new
// seq, the active take.
Result<ForkResult> Peer::fork_across_edit(const Ulid& first, uint64_t start, const Ulid& last,
                                          uint64_t end) {
    const vorn::TreeHandler nodes = tree();
    const vorn::TreeID f = TRY(find_node(first));
    const vorn::TreeID l = TRY(find_node(last));
    const auto parent = nodes.parent_of(f);
    if (!parent) return std::unexpected(Error::Malformed{"parent"});
    if (nodes.parent_of(l) != parent) return std::unexpected(Error::NotSiblings{first, last});
    const auto children = nodes.children(*parent);
    if (!children) return std::unexpected(Error::Malformed{"siblings"});
    const auto u_it = std::find(children->begin(), children->end(), f);
    if (u_it == children->end()) return std::unexpected(Error::Malformed{"sibling order"});
    const size_t u = static_cast<size_t>(u_it - children->begin());
    const size_t v = TRY(sibling_index(nodes, *parent, l));
    // Refuses one and the same node as well as a pair given in reverse order.
    if (u >= v) return std::unexpected(Error::NotSiblings{first, last});
    const vorn::MapHandler first_meta = TRY(nodes.meta_map(f));
    const vorn::MapHandler last_meta = TRY(nodes.meta_map(l));
    const auto first_text = text_container_of(first_meta);
    const auto last_text = text_container_of(last_meta);

    const auto [alt, alt_id] = TRY(create_alt(nodes, *parent, u + 1));
    const auto [take, take_id] = TRY(create_seq_node(nodes, TreeParent::node(alt), 0));
    const TreeParent in_take = TreeParent::node(take);
    // The next free index in the take. It advances only when something is put in, so an empty
    // first node that is deleted leaves no gap.
    size_t k = 0;
    // A node without text, or one taken from its very start, moves whole and keeps its ULID. A
    // text cut midway gives its tail to a new node, and an empty text is deleted rather than
    // carried in.
    if (!first_text || (start == 0 && first_text->len() > 0)) {
        TRY(nodes.move_to(f, in_take, k++));
    } else if (start > 0) {
        const uint64_t len = first_text->len();
        const uint16_t cut = place_of_cut(start, len);
        const auto head = TRY(text_delta(*first_text, start, len));
        std::vector<vorn::ID> taken = twins_in(*first_text, start, len - start);
        TRY(first_text->delete_(start, len - start, Unit::Unicode));
        const MovedTo moved{TRY(create_text_node_at(nodes, in_take, k++, head)), 0, len - start};
        // Before the note ends, so that the choice point lies as the move made it.
        TRY(respace_siblings(nodes, doc_.peer_id(), *parent, u + 1, 1, cut));
        TRY(record_move(f, true, len, std::span(&moved, 1), std::move(taken)));
    } else {
        TRY(nodes.delete_node(f));
    }
    // Uses the sibling list read before the choice point was made; live indexes have shifted
    // since, and shift again with each move.
    for (size_t n = u + 1; n < v; ++n) TRY(nodes.move_to((*children)[n], in_take, k++));
    // Mirrors the first node's cases: an `end` at or past the length takes a text whole, a smaller
    // one cuts off its head, and an empty text is deleted.
    if (!last_text || (end >= last_text->len() && last_text->len() > 0)) {
        TRY(nodes.move_to(l, in_take, k));
    } else if (end < last_text->len()) {
        const uint64_t len = last_text->len();
        const auto tail = TRY(text_delta(*last_text, 0, end));
        std::vector<vorn::ID> taken = twins_in(*last_text, 0, end);
        TRY(last_text->delete_(0, end, Unit::Unicode));
        const MovedTo moved{TRY(create_text_node_at(nodes, in_take, k, tail)), 0, end};
        TRY(record_move(l, false, len, std::span(&moved, 1), std::move(taken)));
    } else {
        TRY(nodes.delete_node(l));
    }
    TakeCopies copied;
    const Ulid other =
        TRY(copy_subtree_at(nodes, take, TreeParent::node(alt), 1, true, 0, &copied));
    TRY(set_active(nodes, alt, take_id));
    TRY(note_other_take(doc_, nodes, alt, std::move(copied)));
    return ForkResult{alt_id, take_id, other, first, last};
}

}  // namespace penloft::core
