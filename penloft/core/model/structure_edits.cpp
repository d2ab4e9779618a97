// A peer's structure edits: each changes the shape of the tree and commits once, or leaves the
// document as it was. New nodes only ever land in a seq (seq_parent_of).
#include "penloft/core/model/attributes.h"
#include "penloft/core/model/node_writer.h"
#include "penloft/core/model/peer.h"
#include "penloft/core/model/respace.h"
#include "penloft/core/model/rope.h"
#include "penloft/core/model/run_keys.h"
#include "penloft/core/model/text_runs.h"

namespace penloft::core {

using vorn::TreeParent;
using Unit = vorn::TextHandler::PosUnit;

namespace {

// Takes the text from `at` to the end out of the node and hands it back as deltas. The slice has
// to come before the delete, which leaves nothing to read. `at` must not exceed the length: `len -
// at` is unsigned and would wrap, so callers clamp their offset first.
Result<std::vector<vorn::TextDelta>> cut_tail(const vorn::TextHandler& text, uint64_t at) {
    const uint64_t len = text.len();
    std::vector<vorn::TextDelta> tail = TRY(text.slice(at, len, Unit::Unicode));
    TRY(text.delete_(at, len - at, Unit::Unicode));
    return tail;
}

}  // namespace

// Looks only at the first child of the root: a seq there is the answer itself, and for another
// kind seq_parent_of has to supply the seq. A root with no children fails with NoDocument.
Result<vorn::TreeID> Peer::top_sequence() {
    const vorn::TreeHandler nodes = tree();
    const auto top = nodes.children(TreeParent::root());
    if (!top || top->empty()) return std::unexpected(Error::NoDocument{});
    const vorn::MapHandler meta = TRY(nodes.meta_map(top->front()));
    if (read_string_attribute(meta, "kind") == "seq") return top->front();
    return seq_parent_of(nodes, top->front());
}

// Supplies only the edit around break_text_edit, which opens none itself and so has to run inside
// one.
Result<std::pair<Ulid, Ulid>> Peer::break_text(const Ulid& node, uint64_t offset, MarkerKind kind) {
    return edit([&] { return break_text_edit(node, offset, kind); });
}

// Splits a text into three siblings: the text up to the cut, a marker, and a new text with what
// followed. With the node at index 3 and a cut at 4 of 10 characters, the node keeps 4, the marker
// lands at 4 and the new text, with 6 characters, at 5. An offset past the end counts as the end
// and gives an empty new text. Returns the marker's id, then the new text's.
Result<std::pair<Ulid, Ulid>> Peer::break_text_edit(const Ulid& node, uint64_t offset,
                                                    MarkerKind kind) {
    const vorn::TreeID target = TRY(find_node(node));
    const vorn::TextHandler text = TRY(text_lookup(node));
    const vorn::TreeHandler nodes = tree();
    const uint64_t len = text.len();
    const uint64_t at = std::min(offset, len);
    // Has to be read while the tail still stands in the text, since cut_tail deletes that range.
    std::vector<vorn::ID> taken = twins_in(text, at, len - at);
    const std::vector<vorn::TextDelta> tail = TRY(cut_tail(text, at));
    const vorn::TreeID parent = TRY(seq_parent(nodes, target));
    const size_t index = TRY(sibling_index(nodes, TreeParent::node(parent), target));
    const Ulid marker = TRY(create_marker_node(nodes, TreeParent::node(parent), index + 1, kind));
    const Ulid rest = TRY(create_text_node_at(nodes, TreeParent::node(parent), index + 2, tail));
    // Covers the two nodes just made. `len` is the length from before the cut: the text itself is
    // now only `at` characters long, which would make every cut look like one at the end.
    TRY(respace_siblings(nodes, doc_.peer_id(), TreeParent::node(parent), index + 1, 2,
                         place_of_cut(at, len)));
    // The tail starts at character 0 of the new node and is `len - at` long. A cut at the end
    // moved no characters, so the span passed on is then empty.
    const MovedTo moved{rest, 0, len - at};
    TRY(record_move(target, true, len, std::span(&moved, at < len ? 1 : 0), std::move(taken)));
    return std::pair(marker, rest);
}

// Puts a marker and a text node behind the cut for each line, and the tail goes into the last of
// those texts. Cutting "abcdef" at 2 with the lines "x" and "y" leaves "ab", marker, "x", marker,
// "ycdef". Returns the id of the last text, the one that holds the tail.
Result<Ulid> Peer::break_into_lines(
    const Ulid& node, uint64_t offset,
    std::span<const std::pair<MarkerKind, std::string_view>> lines) {
    // With no lines there would be no node to take the tail, and `lines.back()` below needs at
    // least one.
    if (lines.empty()) return node;
    return edit([&]() -> Result<Ulid> {
        const vorn::TreeID target = TRY(find_node(node));
        const vorn::TextHandler text = TRY(text_lookup(node));
        const vorn::TreeHandler nodes = tree();
        const uint64_t len = text.len();
        const uint64_t cut = std::min(offset, len);
        std::vector<vorn::ID> taken = twins_in(text, cut, len - cut);
        const std::vector<vorn::TextDelta> tail = TRY(cut_tail(text, cut));
        const TreeParent parent = TreeParent::node(TRY(seq_parent(nodes, target)));
        const size_t index = TRY(sibling_index(nodes, parent, target));
        // The index for the next new node, moved on by two for each line. With the text at 3 and
        // two lines it runs from 4 to 8, so the respaced run counts 8 - 3 - 1 = 4 nodes.
        size_t at = index + 1;
        Ulid last = node;
        for (size_t i = 0; i < lines.size(); ++i) {
            const auto& [kind, line] = lines[i];
            TRY(create_marker_node(nodes, parent, at++, kind));
            const vorn::TreeID created = TRY(nodes.create_at(parent, at++));
            // Every line but the last fills its own node as one insert without marks; only the
            // last node also has to take the tail.
            if (i + 1 < lines.size()) {
                const vorn::TextDelta inserted = vorn::TextDeltaInsert{std::string(line), {}};
                TRY(fill_text_node(nodes, created, std::span(&inserted, 1)));
                continue;
            }
            // Typed before the tail, as a break and typing would, so the tail's marks stay its own.
            last = TRY(fill_text_node(nodes, created, tail));
            const auto last_text = text_container_of(TRY(nodes.meta_map(created)));
            if (!last_text) return std::unexpected(Error::Malformed{"text"});
            TRY(last_text->insert(0, line, Unit::Unicode));
        }
        TRY(respace_siblings(nodes, doc_.peer_id(), parent, index + 1, at - index - 1,
                             place_of_cut(cut, len)));
        // The tail begins behind the last line's own characters: in "ycdef" at 1, with length 4.
        // The line is counted in characters, not bytes, to match the Unicode units of the other
        // offsets, so "é" counts as 1 though it takes two bytes.
        const MovedTo moved{last, utf8_char_count(lines.back().second), len - cut};
        TRY(record_move(target, true, len, std::span(&moved, cut < len ? 1 : 0), std::move(taken)));
        return last;
    });
}

// Appends a marker and an empty text to the top sequence. No text is cut, so the respacing gets no
// place of a cut and no move is recorded.
Result<std::pair<Ulid, Ulid>> Peer::break_at_end(MarkerKind kind) {
    return edit([&]() -> Result<std::pair<Ulid, Ulid>> {
        const vorn::TreeHandler nodes = tree();
        const vorn::TreeID seq = TRY(top_sequence());
        const TreeParent parent = TreeParent::node(seq);
        // Read before anything is created, so it is both the marker's index and the start of the
        // run to respace; the text follows at `count + 1`.
        const size_t count = nodes.children_num(parent).value_or(0);
        const Ulid marker = TRY(create_marker_node(nodes, parent, count, kind));
        const vorn::TreeID created = TRY(nodes.create_at(parent, count + 1));
        const Ulid text = TRY(fill_text_node(nodes, created, {}));
        TRY(respace_siblings(nodes, doc_.peer_id(), parent, count, 2));
        return std::pair(marker, text);
    });
}

// Deletes a node and, when that leaves a choice point with a single take, puts that take in the
// choice point's stead. A node directly under the root is refused with CannotDeleteRoot.
Result<void> Peer::delete_node(const Ulid& node) {
    return edit([&]() -> Result<void> {
        const vorn::TreeHandler nodes = tree();
        const vorn::TreeID target = TRY(find_node(node));
        // Looked up before the delete, which takes the node away from this parent.
        const auto parent = nodes.parent_of(target);
        if (!parent) return std::unexpected(Error::Malformed{"parent"});
        const auto parent_node = parent->as_node();
        if (!parent_node) return std::unexpected(Error::CannotDeleteRoot{});
        TRY(nodes.delete_node(target));
        const vorn::MapHandler parent_meta = TRY(nodes.meta_map(*parent_node));
        if (read_string_attribute(parent_meta, "kind") == "alt") {
            // Read after the delete, so the count is of the takes that remain. With two or more
            // left there is still a choice and the alt stays.
            const auto takes = nodes.children(*parent);
            if (takes && takes->size() == 1)
                TRY(replace_alt_by_take(nodes, takes->front(), *parent_node));
        }
        return {};
    });
}

Result<Ulid> Peer::paste_nodes(const Ulid& node, uint64_t offset,
                               const std::vector<DocNode>& pasted,
                               const AltConfiguration& configuration, const MarksMap& marks) {
    return edit([&] { return paste_nodes_edit(node, offset, pasted, configuration, marks); });
}

// Inserts the nodes at the offset and returns the id of the text that now follows them. At offset
// 0 nothing is cut: the nodes take the target's index and push it on, and the target itself is
// returned. Further in, they go behind the cut and a new text takes the tail. With the target at 3
// and two nodes pasted, they land at 3 and 4 in the first case, at 4 and 5 in the second, with the
// tail at 6.
Result<Ulid> Peer::paste_nodes_edit(const Ulid& node, uint64_t offset,
                                    const std::vector<DocNode>& pasted,
                                    const AltConfiguration& configuration, const MarksMap& marks) {
    const vorn::TreeHandler nodes = tree();
    const vorn::TreeID target = TRY(find_node(node));
    const vorn::TextHandler text = TRY(text_lookup(node));
    const vorn::TreeID seq = TRY(seq_parent(nodes, target));
    const TreeParent parent = TreeParent::node(seq);
    const uint64_t len = text.len();
    // In an empty text any offset becomes 0, so the paste goes in front of it.
    const uint64_t at = std::min(offset, len);
    const size_t index = TRY(sibling_index(nodes, parent, target));
    // Whether this holds a value, not whether the tail has characters, decides if a new text is
    // made: a paste at the very end still gets an empty text behind it.
    std::optional<std::vector<vorn::TextDelta>> tail;
    std::vector<vorn::ID> taken;
    if (at > 0) {
        taken = twins_in(text, at, len - at);
        tail = TRY(cut_tail(text, at));
    }
    const size_t first = at > 0 ? index + 1 : index;
    for (size_t k = 0; k < pasted.size(); ++k) {
        TRY(write_doc_node(nodes, parent, first + k, pasted[k], configuration, {}, marks));
    }
    Ulid result = node;
    if (tail) result = TRY(create_text_node_at(nodes, parent, first + pasted.size(), *tail));
    // Before the note, whose end then takes in the run's keys: they are the move's own.
    TRY(respace_siblings(nodes, doc_.peer_id(), parent, first, pasted.size() + (tail ? 1 : 0),
                         at > 0 ? std::optional(place_of_cut(at, len)) : std::nullopt));
    if (tail) {
        const MovedTo moved{result, 0, len - at};
        TRY(record_move(target, true, len, std::span(&moved, at < len ? 1 : 0), std::move(taken)));
    }
    return result;
}

// Makes an empty text right behind the node in its seq, with no marker between them. The node
// itself need not be a text, as its text is not looked up.
Result<Ulid> Peer::escape_after(const Ulid& node) {
    return edit([&]() -> Result<Ulid> {
        const vorn::TreeHandler nodes = tree();
        const vorn::TreeID target = TRY(find_node(node));
        const vorn::TreeID seq = TRY(seq_parent(nodes, target));
        const size_t index = TRY(sibling_index(nodes, TreeParent::node(seq), target));
        const vorn::TreeID created = TRY(nodes.create_at(TreeParent::node(seq), index + 1));
        return fill_text_node(nodes, created, {});
    });
}

Result<Ulid> Peer::clear() {
    return edit([&] { return clear_edit(); });
}

// Empties the document but keeps its first text node, so that only the rest is deleted. A document
// that is a single text is cleared in place. If the top is neither that nor a seq, a new seq is
// made at the front of the root to hold the text, and the old top goes.
Result<Ulid> Peer::clear_edit() {
    const vorn::TreeHandler nodes = tree();
    const auto top = nodes.children(TreeParent::root());
    if (!top || top->empty()) return std::unexpected(Error::NoDocument{});
    const vorn::TreeID t = top->front();
    const auto first_text = first_text_node(nodes, t);
    if (first_text == t) return clear_text_node(nodes, t);
    const vorn::MapHandler meta = TRY(nodes.meta_map(t));
    vorn::TreeID seq = t;
    if (read_string_attribute(meta, "kind") != "seq")
        seq = TRY(create_seq_node(nodes, TreeParent::root(), 0)).first;
    const TreeParent parent = TreeParent::node(seq);
    // Has to come before the deletes: the text may lie deep inside a child of the seq, or inside
    // the old top, and would be deleted along with it.
    if (first_text) TRY(nodes.move_to(*first_text, parent, 0));
    for (const vorn::TreeID child : nodes.children(parent).value_or(std::vector<vorn::TreeID>{})) {
        // Without a first text the optional is empty and equals no child, so every child goes.
        if (child != first_text) TRY(nodes.delete_node(child));
    }
    // They differ only when the seq was made above; otherwise this would delete the seq that holds
    // the kept text.
    if (seq != t) TRY(nodes.delete_node(t));
    if (first_text) return clear_text_node(nodes, *first_text);
    return create_text_node_last(nodes, parent, {});
}

Result<Ulid> Peer::prepend_marker(MarkerKind kind) {
    return edit([&]() -> Result<Ulid> {
        const vorn::TreeID seq = TRY(top_sequence());
        return create_marker_node(tree(), TreeParent::node(seq), 0, kind);
    });
}

// Rewrites the marker's attributes on the same tree node, so its place among the siblings does not
// change. A node of another kind is refused with WrongKind, which names the kind found.
Result<void> Peer::set_marker(const Ulid& node, MarkerKind kind) {
    return edit([&]() -> Result<void> {
        const vorn::TreeID target = TRY(find_node(node));
        const vorn::MapHandler meta = TRY(tree().meta_map(target));
        std::string found = kind_or_kindless(meta);
        if (found != "marker")
            return std::unexpected(Error::WrongKind{node, std::move(found), "a marker"});
        return write_marker(meta, kind);
    });
}

// The marker takes the node's own index and pushes the node on by one: a node at 3 ends up at 4,
// right behind its marker.
Result<Ulid> Peer::insert_marker_before(const Ulid& node, MarkerKind kind) {
    return edit([&]() -> Result<Ulid> {
        const vorn::TreeHandler nodes = tree();
        const vorn::TreeID target = TRY(find_node(node));
        const vorn::TreeID seq = TRY(seq_parent(nodes, target));
        const size_t index = TRY(sibling_index(nodes, TreeParent::node(seq), target));
        return create_marker_node(nodes, TreeParent::node(seq), index, kind);
    });
}

// Moves the run from `first` to `last`, both included, in front of `destination`, or to the end
// without one. The run and the destination must be children of one seq. In A B C D E, moving B to
// C before E gives i = 1, j = 2, k = 4, the neighbours D and E, and the order A D B C E.
Result<void> Peer::move_siblings(const Ulid& first, const Ulid& last,
                                 const std::optional<Ulid>& destination) {
    return edit([&]() -> Result<void> {
        const vorn::TreeHandler nodes = tree();
        const vorn::TreeID f = TRY(find_node(first));
        const vorn::TreeID l = TRY(find_node(last));
        const auto parent = nodes.parent_of(f);
        if (!parent) return std::unexpected(Error::Malformed{"parent"});
        if (!parent->as_node() || nodes.parent_of(l) != parent) {
            return std::unexpected(Error::NotSiblings{first, last});
        }
        const vorn::MapHandler parent_meta = TRY(nodes.meta_map(*parent->as_node()));
        if (read_string_attribute(parent_meta, "kind") != "seq") {
            return std::unexpected(Error::NotSiblings{first, last});
        }
        // The order before any move. All the indices below refer to this list, which the moves do
        // not change.
        const auto children = nodes.children(*parent);
        if (!children) return std::unexpected(Error::Malformed{"siblings"});
        const auto position = [&](vorn::TreeID node) -> Result<size_t> {
            const auto it = std::find(children->begin(), children->end(), node);
            if (it == children->end()) return std::unexpected(Error::Malformed{"sibling order"});
            return static_cast<size_t>(it - children->begin());
        };
        const size_t i = TRY(position(f));
        const size_t j = TRY(position(l));
        if (j < i) return std::unexpected(Error::Reversed{first, last});
        vorn::TreeID anchor = f;
        std::optional<vorn::TreeID> lower;
        std::optional<vorn::TreeID> upper;
        if (destination) {
            const vorn::TreeID d = TRY(find_node(*destination));
            if (nodes.parent_of(d) != parent)
                return std::unexpected(Error::NotSiblings{first, *destination});
            const size_t k = TRY(position(d));
            if (i < k && k <= j) return std::unexpected(Error::DestinationInRun{*destination});
            // The run already stands there: before its own first node, or before the node right
            // behind it. Past this check `k - 1` lies outside the run, so `lower` is a node that
            // stays put.
            if (k == i || k == j + 1) return {};
            if (k > 0) lower = (*children)[k - 1];
            upper = d;
        } else {
            if (j + 1 == children->size()) return {};
            lower = children->back();
        }
        // The tree's own keys are the same on every writer: two runs moved into one gap at once
        // would interleave, leaving two paragraphs without the break between them.
        const auto lower_key = lower ? nodes.get_position(*lower) : std::nullopt;
        const auto upper_key = upper ? nodes.get_position(*upper) : std::nullopt;
        // A neighbour that exists but whose key can't be read must not pass for an open end, or
        // the run could be given keys beyond it.
        const bool keyed = lower.has_value() == lower_key.has_value() &&
                           upper.has_value() == upper_key.has_value();
        if (const auto keys = keyed ? writer_run_keys(lower_key, upper_key, doc_.peer_id(),
                                                      j - i + 1)
                                    : std::nullopt) {
            // The keys ascend, so handing them out in the old order keeps the run's order.
            for (size_t n = i; n <= j; ++n)
                TRY(nodes.move_at_position((*children)[n], *parent, (*keys)[n - i]));
            return {};
        }
        // The way without writer keys: the first node goes to the gap, then each further node goes
        // behind the one moved just before. Placing them all behind `f` instead would reverse
        // them.
        if (upper) {
            TRY(nodes.move_before(f, *upper));
        } else {
            TRY(nodes.move_after(f, children->back()));
        }
        for (size_t n = i + 1; n <= j; ++n) {
            TRY(nodes.move_after((*children)[n], anchor));
            anchor = (*children)[n];
        }
        return {};
    });
}

// Moves the children of later seqs under the root to the end of the first, in order: seqs with a,
// then b and c, become one with a, b, c. Nothing happens unless the root's first child is a seq.
// The emptied seqs stay, and as they have no children a second call returns false.
Result<bool> Peer::gather_top_sequences() {
    return edit([&]() -> Result<bool> {
        const vorn::TreeHandler nodes = tree();
        const auto top = nodes.children(TreeParent::root());
        if (!top || top->size() < 2) return false;
        const auto is_seq = [&](vorn::TreeID node) -> Result<bool> {
            return read_string_attribute(TRY(nodes.meta_map(node)), "kind") == "seq";
        };
        if (!TRY(is_seq(top->front()))) return false;
        const TreeParent first = TreeParent::node(top->front());
        bool moved = false;
        for (size_t i = 1; i < top->size(); ++i) {
            if (!TRY(is_seq((*top)[i]))) continue;
            for (const vorn::TreeID child : nodes.children(TreeParent::node((*top)[i]))
                                                .value_or(std::vector<vorn::TreeID>{})) {
                TRY(nodes.move_to_end(child, first));
                moved = true;
            }
        }
        return moved;
    });
}

// Removes each node without a ULID and lifts its children into its place. The stack holds only the
// root and nodes with a ULID, which this walk doesn't delete, so its entries stay valid.
Result<bool> Peer::drop_empty_nodes() {
    return edit([&]() -> Result<bool> {
        const vorn::TreeHandler nodes = tree();
        bool dropped = false;
        std::vector<TreeParent> pending{TreeParent::root()};
        while (!pending.empty()) {
            const TreeParent parent = pending.back();
            pending.pop_back();
            auto children = nodes.children(parent).value_or(std::vector<vorn::TreeID>{});
            for (size_t i = 0; i < children.size(); ++i) {
                const vorn::TreeID child = children[i];
                if (read_ulid_attribute(TRY(nodes.meta_map(child)))) {
                    pending.push_back(TreeParent::node(child));
                    continue;
                }
                const auto below =
                    nodes.children(TreeParent::node(child)).value_or(std::vector<vorn::TreeID>{});
                // The children go right behind the node in their order: for A, X(p, q), B with X
                // at 1, p goes to 2 and q to 3. Only then is X deleted, which would otherwise take
                // them along, leaving A, p, q, B.
                for (size_t k = 0; k < below.size(); ++k)
                    TRY(nodes.move_to(below[k], parent, i + 1 + k));
                TRY(nodes.delete_node(child));
                dropped = true;
                // The parent's children changed: walk them again from the start.
                pending.push_back(parent);
                // The list of children is out of date now. The new walk also reaches the lifted
                // nodes, which may lack a ULID themselves. Each restart follows a deletion, so the
                // walk ends; a subtree pushed twice is merely looked through again.
                break;
            }
        }
        return dropped;
    });
}

}  // namespace penloft::core
