/*
 * Writes blocks as plain text, leaving out deleted characters and lining up the further lines of a
 * list item under its first.
 */
#include "penloft/core/export/plain_text.h"

#include <algorithm>

#include "penloft/core/plain_text/chars.h"

namespace penloft::core::export_ {

namespace {

// The line without the characters a deleted mark on it covers.
std::string kept_text(const import::Block& block, uint64_t line) {
    // Mark offsets count characters, not bytes, so the line is decoded before they are applied.
    // Flags per character let deleted marks overlap freely.
    const std::u32string chars = to_chars(block.lines[line]);
    std::vector<bool> deleted(chars.size());
    for (const import::BlockMark& mark : block.marks) {
        if (mark.line != line || mark.mark != Mark::Deleted) continue;
        for (uint64_t i = mark.start; i < std::min<uint64_t>(mark.end, chars.size()); ++i)
            deleted[i] = true;
    }
    std::string kept;
    for (uint64_t i = 0; i < chars.size(); ++i)
        if (!deleted[i]) append_utf8(kept, chars[i]);
    return kept;
}

std::string item_prefix(const import::ListItem& item) {
    // Two spaces for each depth past the first; the max keeps depth 0 from wrapping to a huge
    // count.
    std::string prefix(2 * (std::max<size_t>(item.depth, 1) - 1), ' ');
    prefix += item.ordered ? std::to_string(item.number) + "." : "-";
    return prefix;
}

}  // namespace

std::string plain_text(const std::vector<import::Block>& blocks) {
    std::string out;
    for (size_t b = 0; b < blocks.size(); ++b) {
        const import::Block& block = blocks[b];
        // Neighbouring list items follow on the next line; any other pair of blocks gets an empty
        // line between.
        if (b > 0) out += block.list && blocks[b - 1].list ? "\n" : "\n\n";
        const std::string prefix = block.list ? item_prefix(*block.list) : "";
        // One more than the prefix, for the space after it: item 3 at depth 2 has the prefix "
        // 3.", so its further lines start with five spaces.
        const std::string indent(block.list ? prefix.size() + 1 : 0, ' ');
        for (uint64_t line = 0; line < block.lines.size(); ++line) {
            const std::string text = kept_text(block, line);
            if (line == 0) {
                out += prefix;
                // Left out for an empty text, so no line ends in a stray space.
                if (!prefix.empty() && !text.empty()) out += ' ';
            } else {
                out += '\n';
                if (!text.empty()) out += indent;
            }
            out += text;
        }
    }
    if (!blocks.empty()) out += '\n';
    return out;
}

}  // namespace penloft::core::export_
