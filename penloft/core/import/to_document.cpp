/*
 * Lays blocks out as one flat sequence of marker and text nodes, each with a fresh id, and files
 * marks in a map under the id of their text node. A first pass counts the nodes and a second
 * builds them; both ask the same function whether a block takes a marker, so the count matches.
 * The sequence holds at least one text node, even without blocks.
 */
#include <algorithm>

#include "penloft/core/import/block.h"
#include "penloft/core/model/clock.h"
#include "penloft/core/model/rope.h"

namespace penloft::core::import {

namespace {

// A heading wins over a list where a block has both.
MarkerKind marker_of(const Block& block) {
    if (block.heading) return MarkerKind::section(*block.heading);
    if (block.list) return MarkerKind::item(block.list->ordered, block.list->depth);
    return MarkerKind::para();
}

// The first block of plain text goes without a marker.
bool takes_marker(size_t index, const Block& block) { return index > 0 || block.heading || block.list; }

}  // namespace

Document to_document(const std::vector<Block>& blocks) {
    MarksMap marks;
    std::vector<DocNode> children;
    // Counted first, so that a document of many short paragraphs keeps no room grown for more.
    size_t node_count = 0;
    for (size_t b = 0; b < blocks.size(); ++b) {
        const Block& block = blocks[b];
        node_count += takes_marker(b, block) ? 1 : 0;
        // Three lines make five nodes, three texts and two line breaks between them; a block
        // without lines still takes one empty text.
        node_count += block.lines.empty() ? 1 : 2 * block.lines.size() - 1;
    }
    children.reserve(std::max<size_t>(node_count, 1));
    const auto add_text = [&](std::string text) -> Ulid {
        const Ulid id = clock::new_ulid();
        children.emplace_back(TextNode{id, Rope(std::move(text))});
        return id;
    };
    for (size_t b = 0; b < blocks.size(); ++b) {
        const Block& block = blocks[b];
        if (takes_marker(b, block)) {
            children.emplace_back(MarkerNode{clock::new_ulid(), marker_of(block)});
        }
        if (block.lines.empty()) {
            add_text({});
            continue;
        }
        // Gathered by line and put in normal form once per text: a paragraph may hold thousands.
        std::vector<std::vector<MarkRange>> by_line(block.lines.size());
        // A mark on a line the block does not have is dropped.
        for (const BlockMark& mark : block.marks)
            if (mark.line < by_line.size())
                by_line[mark.line].push_back({mark.start, mark.end, mark.mark});
        for (size_t i = 0; i < block.lines.size(); ++i) {
            if (i > 0)
                children.emplace_back(MarkerNode{clock::new_ulid(), MarkerKind::line_break()});
            const Ulid text = add_text(block.lines[i]);
            if (by_line[i].empty()) continue;
            // Mark ranges count characters, not bytes: on a line of five characters a mark from 2
            // to 10 is cut to end at 5.
            const uint64_t length = utf8_char_count(block.lines[i]);
            for (MarkRange& range : by_line[i])
                range.end = std::min(range.end, length);
            set_node_marks(marks, text, std::move(by_line[i]));
        }
    }
    if (children.empty()) add_text({});
    return Document{
        DocNode(SeqNode{clock::new_ulid(), std::move(children)}), {}, {}, {}, std::move(marks)};
}

}  // namespace penloft::core::import
