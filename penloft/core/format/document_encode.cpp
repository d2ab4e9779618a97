/*
 * Turns a Document into the blocks that `decode` reads. `write_tree` walks the tree once, fills
 * the sections that describe it and records each node's pre-order index by id; the configuration,
 * anchors and marks are then written through that index. Comment ids are numbered before the
 * anchors that refer to them, and authors are collected while the comments are written. Node
 * indexes go out in ascending order, each as the difference from the one before.
 */
#include <algorithm>
#include <map>
#include <unordered_map>

#include "penloft/core/format/document.h"
#include "vorn/common/overloaded.h"

namespace penloft::core::format::document {

namespace {

using vorn::Overloaded;

// `index_of` maps a node's id to its pre-order index, and its size is the next index to give out.
// `items` pairs a node index with its item byte.
struct TreeSections {
    Bytes kinds, child_counts, ids, text_lengths, prose, alt_strings;
    std::vector<std::pair<uint64_t, uint8_t>> items;
    std::unordered_map<Ulid, uint64_t, UlidHash> index_of;
};

// Ordered at depth 2 is 0x12, unordered at depth 9 is 0x09. The mask keeps the depth out of the
// ordered bit.
uint8_t item_byte(const MarkerKind& kind) {
    return static_cast<uint8_t>((kind.depth & 0x0F) | (kind.ordered ? 0x10 : 0));
}

void write_tree(TreeSections& out, const DocNode& node) {
    // The number of nodes written so far. This relies on unique ids: one met twice would not make
    // the map grow.
    const uint64_t index = out.index_of.size();
    out.index_of.emplace(node.id(), index);
    write_id(out.ids, node.id());
    node.visit(
        Overloaded{
            [&](const TextNode& text) {
                out.kinds.push_back(0);
                write_varint(out.text_lengths, text.text.str().size());
                const ByteSpan bytes = vorn::as_bytes(text.text.str());
                out.prose.insert(out.prose.end(), bytes.begin(), bytes.end());
            },
            [&](const SeqNode& seq) {
                out.kinds.push_back(1);
                write_varint(out.child_counts, seq.children.size());
                for (const DocNode& child : seq.children)
                    write_tree(out, child);
            },
            [&](const AltNode& alt) {
                out.kinds.push_back(2);
                write_varint(out.child_counts, alt.children.size());
                // Written before the children, because a nested alt adds its own strings to the
                // same section.
                write_bytes(out.alt_strings, alt.name.view());
                write_varint(out.alt_strings, alt.labels.size());
                for (const auto& label : alt.labels)
                    write_bytes(out.alt_strings, label);
                for (const DocNode& child : alt.children)
                    write_tree(out, child);
            },
            [&](const MarkerNode& marker) {
                switch (marker.marker.type) {
                    case MarkerKind::Type::Para:
                        out.kinds.push_back(3);
                        break;
                    case MarkerKind::Type::Item:
                        out.kinds.push_back(3);
                        // The kind byte is that of a plain paragraph break; this entry tells the
                        // two apart. The pre-order walk leaves the list in ascending order, so
                        // `encode` can take differences without sorting.
                        out.items.emplace_back(index, item_byte(marker.marker));
                        break;
                    case MarkerKind::Type::Break:
                        out.kinds.push_back(4);
                        break;
                    case MarkerKind::Type::Section:
                        out.kinds.push_back(static_cast<uint8_t>(0x10 + marker.marker.level));
                        break;
                }
            },
        });
}

Bytes configuration_pairs(const Document& doc, const TreeSections& tree) {
    std::vector<std::pair<uint64_t, uint64_t>> pairs;
    for (const auto& [alt, take] : doc.configuration) {
        const auto a = tree.index_of.find(alt);
        const auto t = tree.index_of.find(take);
        // Leaves out a pair when the tree lacks either node or the take does not come after its
        // alt. A take below its alt has the greater index in pre-order, and the test keeps the
        // unsigned difference from wrapping.
        if (a == tree.index_of.end() || t == tree.index_of.end() || t->second <= a->second)
            continue;
        pairs.emplace_back(a->second, t->second - a->second);
    }
    // Sorted by alt index so that no difference is negative. Alts 2 and 7 with takes 4 and 8 go
    // out as the count 2, then 2, 2, 5, 1.
    std::sort(pairs.begin(), pairs.end());
    Bytes out;
    write_varint(out, pairs.size());
    uint64_t previous = 0;
    for (const auto& [alt, offset] : pairs) {
        write_varint(out, alt - previous);
        write_varint(out, offset);
        previous = alt;
    }
    return out;
}

// Numbers authors in the order of first use. Kind and name together make an author, so a person
// and an agent of one name are two entries.
class Authors {
public:
    uint64_t index(const Author& author) {
        // The size before the insertion is a new author's number and matches its place in `list_`;
        // a known author keeps the number it has.
        const auto [it, added] =
            positions_.try_emplace({author.kind, author.name}, positions_.size());
        if (added) {
            list_.push_back(static_cast<uint8_t>(author.kind));
            write_str(list_, author.name);
        }
        return it->second;
    }
    // To be called after the last `index`, or the list would lack authors that the comments name.
    Bytes section() const {
        Bytes out;
        write_varint(out, positions_.size());
        out.insert(out.end(), list_.begin(), list_.end());
        return out;
    }

private:
    std::map<std::pair<AuthorKind, std::string>, uint64_t> positions_;
    Bytes list_;
};

// The comment's own id is not written here, as it stands in the section of ids. The fields have to
// keep the order in which `read_comments` takes them.
void write_comment(Bytes& out, const Comment& comment, Authors& authors) {
    const int64_t base = whole_millis(comment.at);
    write_varint(out, authors.index(comment.author));
    write_time(out, comment.at, 0);
    write_str(out, comment.body);
    write_varint(out, comment.replies.size());
    for (const Reply& reply : comment.replies) {
        write_id(out, reply.id);
        write_varint(out, authors.index(reply.author));
        write_time(out, reply.at, base);
        write_str(out, reply.body);
    }
    if (!comment.resolved) {
        out.push_back(0);
        return;
    }
    out.push_back(1);
    write_varint(out, authors.index(comment.resolved->by));
    write_time(out, comment.resolved->at, base);
}

// The nodes of `map` that the tree holds and that have ranges, by node index.
template <class Map>
std::vector<std::pair<uint64_t, const typename Map::mapped_type*>> ranges_by_index(
    const Map& map, const TreeSections& tree) {
    // Points into `map`, which has to stay unchanged while the result is in use.
    std::vector<std::pair<uint64_t, const typename Map::mapped_type*>> nodes;
    for (const auto& [node, ranges] : map) {
        const auto it = tree.index_of.find(node);
        if (it != tree.index_of.end() && !ranges.empty()) nodes.emplace_back(it->second, &ranges);
    }
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}

// The ranges of `map` by node index, the indexes as deltas; `write_range` writes one range.
template <class Map, class WriteRange>
Bytes ranges_section(const Map& map, const TreeSections& tree, WriteRange write_range) {
    Bytes out;
    const auto nodes = ranges_by_index(map, tree);
    write_varint(out, nodes.size());
    uint64_t previous = 0;
    for (const auto& [index, ranges] : nodes) {
        write_varint(out, index - previous);
        previous = index;
        write_varint(out, ranges->size());
        for (const auto& range : *ranges) {
            // Puts out what comes before start and length: the comment's position for an anchor,
            // the mark byte for a mark.
            write_range(out, range);
            write_varint(out, range.start);
            // A range from 5 to 8 gives 3; an end at or before the start gives 0, where the plain
            // difference could wrap.
            write_varint(out, range.end > range.start ? range.end - range.start : 0);
        }
    }
    return out;
}

}  // namespace

Bytes encode(const Document& doc) {
    TreeSections tree;
    write_tree(tree, doc.root);

    Bytes items;
    write_varint(items, tree.items.size());
    uint64_t previous = 0;
    for (const auto& [index, byte] : tree.items) {
        write_varint(items, index - previous);
        items.push_back(byte);
        previous = index;
    }

    // Takes ids from the anchors as well as the comments, so that an anchor whose comment is not
    // in the document still has a position. With the comment B and anchors to A and B, A sorting
    // first, A gets 0 and B gets 1.
    std::map<Ulid, uint64_t> comment_positions;
    for (const auto& [id, comment] : doc.comments)
        comment_positions.emplace(id, 0);
    for (const auto& [node, anchors] : doc.anchors)
        for (const CommentAnchor& anchor : anchors)
            comment_positions.emplace(anchor.comment, 0);
    Bytes comment_ids;
    write_varint(comment_ids, comment_positions.size());
    uint64_t position = 0;
    for (auto& [id, at] : comment_positions) {
        write_id(comment_ids, id);
        // Numbered in a pass of its own, because an id added late may sort before the others and
        // shift them.
        at = position++;
    }

    Authors authors;
    Bytes comments;
    for (const auto& [id, at] : comment_positions) {
        const auto it = doc.comments.find(id);
        // The id is known from an anchor alone; the zero byte keeps the entries in step with the
        // ids.
        if (it == doc.comments.end()) {
            comments.push_back(0);
            continue;
        }
        comments.push_back(1);
        write_comment(comments, it->second, authors);
    }

    const Bytes anchors =
        ranges_section(doc.anchors, tree, [&](Bytes& out, const CommentAnchor& a) {
            // `at` finds the id, since the loop above entered the comment of every anchor.
            write_varint(out, comment_positions.at(a.comment));
        });
    const Bytes marks = ranges_section(doc.marks, tree, [](Bytes& out, const MarkRange& range) {
        out.push_back(static_cast<uint8_t>(range.mark));
    });

    Bytes out;
    // The order of these writes is the format: `decode` knows a section by its position alone.
    for (const Bytes* section : {&tree.kinds, &tree.child_counts, &tree.ids, &tree.text_lengths,
                                 &tree.prose, &tree.alt_strings}) {
        write_block(out, *section);
    }
    write_block(out, configuration_pairs(doc, tree));
    write_block(out, comment_ids);
    // The block goes before the comments but can only be built after them, when `write_comment`
    // has met the authors.
    write_block(out, authors.section());
    write_block(out, comments);
    write_block(out, anchors);
    write_block(out, marks);
    write_block(out, items);
    return out;
}

}  // namespace penloft::core::format::document
