/*
 * Builds nodes in a peer's tree, each a tree node with a meta map whose first entries `start_meta`
 * inserts. The create functions make one node under a fresh ULID, while `write_doc_node` hands a
 * subtree to `DocWriter`, whose `fill` and `write_children` call each other on the way down and
 * keep the ULIDs given. The last functions rearrange existing nodes, wrapping one in a seq or
 * putting a take in its alt's place. Errors return at once through TRY, and nothing here takes
 * back what was recorded before them.
 */
#include "penloft/core/model/node_writer.h"

#include "penloft/core/model/attributes.h"
#include "penloft/core/model/clock.h"
#include "penloft/core/model/comment_writer.h"
#include "penloft/core/model/node_index.h"
#include "penloft/core/model/text_runs.h"
#include "vorn/handler/map_entries_write.h"

namespace penloft::core {

using vorn::TreeParent;
using vorn::VornValue;
using Unit = vorn::TextHandler::PosUnit;

namespace {

// A new node's first entries, written at once: its id, its kind and then, for a text node, its
// empty text, which comes back, or a marker's own entries.
Result<std::optional<vorn::TextHandler>> start_meta(const vorn::MapHandler& meta, const Ulid& id,
                                                    std::string_view kind,
                                                    std::optional<MarkerKind> marker = std::nullopt) {
    const bool text = kind == "text";
    vorn::MapEntryWrite entries[5] = {{"ulid", VornValue::from_string(id.to_string())},
                                      {"kind", name_value(kind)}};
    size_t count = 2;
    if (text) entries[count++] = {"text", vorn::ContainerType::Text};
    // A marker's entries fill slots 2 to 4, so it may add three at most. No caller gives a marker
    // with the kind "text", whose container would want slot 2 too.
    if (marker) count += new_marker_entries(*marker, std::span(entries).subspan<2, 3>());
    const std::vector<vorn::Handler> children =
        TRY(vorn::insert_all(meta, std::span(entries, count)));
    if (!text) return std::nullopt;
    // A text's only child container is its "text" entry, so the first handler returned is that
    // one.
    return *children.front().as_text();
}

Result<vorn::MapHandler> start_node(const vorn::TreeHandler& tree, vorn::TreeID node,
                                    const Ulid& id, std::string_view kind) {
    vorn::MapHandler meta = TRY(tree.meta_map(node));
    TRY(start_meta(meta, id, kind));
    return meta;
}

}  // namespace

Result<void> apply_delta_if_any(std::span<const vorn::TextDelta> delta, const vorn::TextHandler& text) {
    if (!has_text(delta)) return {};
    TRY(text.apply_delta(delta));
    return {};
}

Result<Ulid> fill_text_node(const vorn::TreeHandler& tree, vorn::TreeID node,
                            std::span<const vorn::TextDelta> delta) {
    const Ulid id = clock::new_ulid();
    const vorn::MapHandler meta = TRY(tree.meta_map(node));
    const std::optional<vorn::TextHandler> text = TRY(start_meta(meta, id, "text"));
    // The kind "text" makes `start_meta` return a handler whenever it succeeds, so `text` holds
    // one here.
    TRY(apply_delta_if_any(delta, *text));
    return id;
}

Result<Ulid> create_marker_node(const vorn::TreeHandler& tree, const TreeParent& parent,
                                size_t index, MarkerKind kind) {
    const vorn::TreeID node = TRY(tree.create_at(parent, index));
    const Ulid id = clock::new_ulid();
    const vorn::MapHandler meta = TRY(tree.meta_map(node));
    TRY(start_meta(meta, id, "marker", kind));
    return id;
}

Result<Ulid> create_text_node_at(const vorn::TreeHandler& tree, const TreeParent& parent,
                                 size_t index, std::span<const vorn::TextDelta> delta) {
    const vorn::TreeID node = TRY(tree.create_at(parent, index));
    return fill_text_node(tree, node, delta);
}

Result<Ulid> create_text_node_last(const vorn::TreeHandler& tree, const TreeParent& parent,
                                   std::span<const vorn::TextDelta> delta) {
    const vorn::TreeID node = TRY(tree.create_under(parent));
    return fill_text_node(tree, node, delta);
}

// Returns both names of the node: `seq_parent_of` needs the TreeID to move a node into it and the
// ULID to write as "active".
Result<std::pair<vorn::TreeID, Ulid>> create_seq_node(const vorn::TreeHandler& tree,
                                                      const TreeParent& parent, size_t index) {
    const vorn::TreeID node = TRY(tree.create_at(parent, index));
    const Ulid id = clock::new_ulid();
    TRY(start_node(tree, node, id, "seq"));
    return std::pair(node, id);
}

namespace {

// What one `write_doc_node` call shares down its recursion. It holds references only, so it must
// not outlive the arguments of that call.
struct DocWriter {
    const vorn::TreeHandler& tree;
    const AltConfiguration& configuration;
    const AnchorsMap& anchors;
    const MarksMap& marks;
    std::vector<IndexedNode>* written;

    Result<vorn::TreeID> write(const TreeParent& parent, size_t index, const DocNode& node) {
        const vorn::TreeID created = TRY(tree.create_at(parent, index));
        const vorn::MapHandler meta = TRY(tree.meta_map(created));
        TRY(fill(created, meta, node, 0));
        return created;
    }

    // Writes the node's attributes into `meta`, the map of `created`, a new node, and its
    // subtree under it.
    Result<void> fill(vorn::TreeID created, const vorn::MapHandler& meta, const DocNode& node,
                      size_t depth) {
        // Bounds the recursion between `fill` and `write_children`. The node first written has
        // depth 0, so one at `max_depth` is still written and its child fails with TooDeep.
        if (depth > Error::max_depth) return std::unexpected(Error::TooDeep{});
        std::optional<vorn::ContainerID> text_container;
        if (const auto* text = node.get<TextNode>()) {
            text_container = TRY(write_text(meta, *text));
        } else if (const auto* marker = node.get<MarkerNode>()) {
            TRY(start_meta(meta, node.id(), "marker", marker->marker));
        } else if (const auto* seq = node.get<SeqNode>()) {
            TRY(start_meta(meta, node.id(), "seq"));
            TRY(write_children(created, seq->children, depth));
        } else if (const auto* alt = node.get<AltNode>()) {
            TRY(write_alt(created, meta, *alt, depth));
        }
        // Runs after the children's own `fill`, so `written` lists a parent behind its whole
        // subtree. Nodes other than texts pass an empty container.
        if (written) written->push_back({created, node.id(), TextRef::of(created, text_container)});
        return {};
    }

    // Created all at once, so that a long sequence costs one key spread and not a key search
    // per child.
    Result<std::vector<std::pair<vorn::TreeID, vorn::MapHandler>>> write_children(
        vorn::TreeID parent, const std::vector<DocNode>& children, size_t depth) {
        // All siblings exist, with empty maps, before the first is filled; `created[i]` belongs to
        // `children[i]`, so the order must stay the same.
        auto created =
            TRY(tree.create_children_with_meta(TreeParent::node(parent), 0, children.size()));
        for (size_t i = 0; i < children.size(); ++i)
            TRY(fill(created[i].first, created[i].second, children[i], depth + 1));
        return created;
    }

    Result<vorn::ContainerID> write_text(const vorn::MapHandler& meta, const TextNode& node) {
        const vorn::TextHandler text = *TRY(start_meta(meta, node.id, "text"));
        // The characters go in before the anchors and marks, which are ranges over them.
        TRY(text.insert(0, node.text.str(), Unit::Unicode));
        if (const auto found = anchors.find(node.id); found != anchors.end()) {
            for (const CommentAnchor& anchor : found->second) {
                // Anchors are passed on with their ends as given, unlike the marks below, which
                // are clipped to the text.
                TRY(mark_comment_range(text, anchor.comment, anchor.start, anchor.end));
            }
        }
        const std::vector<MarkRange>& ranges = node_marks(marks, node.id);
        // The length is asked for only when there are marks to clip.
        const uint64_t len = ranges.empty() ? 0 : text.len();
        for (const MarkRange& range : ranges) {
            // In a text of length 5, a range 3 to 9 is marked 3 to 5, while a range 5 to 9 is left
            // with nothing and skipped.
            const uint64_t end = std::min(range.end, len);
            if (range.start >= end) continue;
            TRY(text.mark(range.start, end, style_key(range.mark), VornValue::from_bool(true),
                          Unit::Unicode));
        }
        return text.id();
    }

    Result<void> write_alt(vorn::TreeID created, const vorn::MapHandler& meta, const AltNode& alt,
                           size_t depth) {
        TRY(start_meta(meta, alt.id, "alt"));
        if (alt.name) TRY(meta.insert("name", VornValue::from_str(*alt.name)));
        // An alt without an entry in the configuration gets no "active" key.
        if (const auto active = configuration.find(alt.id); active != configuration.end()) {
            TRY(meta.insert("active", VornValue::from_str(active->second.to_string())));
        }
        const auto takes = TRY(write_children(created, alt.children, depth));
        // A label is kept in the take's map, not in the alt's, so it waits until `write_children`
        // has returned the takes. `labels` may be shorter than the takes: with three takes and the
        // labels "A" and none, only the first take gets a "label".
        for (size_t i = 0; i < takes.size(); ++i) {
            if (i < alt.labels.size() && alt.labels[i])
                TRY(takes[i].second.insert("label", VornValue::from_str(*alt.labels[i])));
        }
        return {};
    }
};

}  // namespace

Result<vorn::TreeID> write_doc_node(const vorn::TreeHandler& tree, const TreeParent& parent,
                                    size_t index, const DocNode& node,
                                    const AltConfiguration& configuration,
                                    const AnchorsMap& anchors, const MarksMap& marks,
                                    std::vector<IndexedNode>* written) {
    return DocWriter{tree, configuration, anchors, marks, written}.write(parent, index, node);
}

Result<size_t> sibling_index(const vorn::TreeHandler& tree, const TreeParent& parent,
                             vorn::TreeID node) {
    // Checked first because the index below is asked for without naming a parent: a node that sits
    // elsewhere would otherwise yield its index there.
    if (tree.is_child_of(node, parent)) {
        if (const auto index = tree.index_among_siblings(node)) return *index;
    }
    if (!tree.children_num(parent)) return std::unexpected(Error::Malformed{"siblings"});
    return std::unexpected(Error::Malformed{"sibling order"});
}

Result<vorn::TreeID> seq_parent_of(const vorn::TreeHandler& tree, vorn::TreeID node) {
    const auto parent = tree.parent_of(node);
    if (!parent) return std::unexpected(Error::Malformed{"parent"});
    if (const auto parent_node = parent->as_node()) {
        const vorn::MapHandler parent_meta = TRY(tree.meta_map(*parent_node));
        // Whatever is not an alt counts as the holding sequence and is returned with nothing
        // written.
        if (read_string_attribute(parent_meta, "kind") != "alt") return *parent_node;
        // The index is taken before the seq exists. For takes a, b, c and the node b it is 1:
        // creating the seq there gives a, seq, b, c, and moving b into it leaves a, seq, c.
        const size_t index = TRY(sibling_index(tree, *parent, node));
        const auto [seq, seq_id] = TRY(create_seq_node(tree, *parent, index));
        TRY(tree.move_to_end(node, TreeParent::node(seq)));
        const vorn::MapHandler meta = TRY(tree.meta_map(node));
        // "active" names a take by its ULID, and the node is no longer a direct child of the alt,
        // so the choice must now name the seq.
        if (read_string_attribute(parent_meta, "active") == read_string_attribute(meta, "ulid")) {
            TRY(parent_meta.insert("active", VornValue::from_str(seq_id.to_string())));
        }
        // The label belongs to whichever node stands as the take, so it passes from the node to
        // the seq.
        if (const auto label = read_string_attribute(meta, "label")) {
            const vorn::MapHandler seq_meta = TRY(tree.meta_map(seq));
            TRY(seq_meta.insert("label", VornValue::from_str(*label)));
            TRY(meta.delete_("label"));
        }
        return seq;
    }
    // A parent that is neither a node nor the root has no place for a seq.
    if (parent->kind() != TreeParent::Kind::Root) return std::unexpected(Error::Malformed{"parent"});
    // Under the root the seq is created at index 0; with no alt above, there is no "active" or
    // "label" to hand over.
    const auto [seq, seq_id] = TRY(create_seq_node(tree, TreeParent::root(), 0));
    TRY(tree.move_to_end(node, TreeParent::node(seq)));
    return seq;
}

Result<void> replace_alt_by_take(const vorn::TreeHandler& tree, vorn::TreeID take, vorn::TreeID alt) {
    const vorn::MapHandler meta = TRY(tree.meta_map(take));
    if (read_string_attribute(meta, "label")) TRY(meta.delete_("label"));
    // The move must come before the deletion: the alt marks the place to move to, and the take
    // would otherwise still lie in the subtree being deleted.
    TRY(tree.move_before(take, alt));
    TRY(tree.delete_node(alt));
    return {};
}

}  // namespace penloft::core
