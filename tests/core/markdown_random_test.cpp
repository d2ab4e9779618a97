// Random documents of headings, paragraphs with line breaks and nested items (empty ones too),
// whose lines mix letters, the characters Markdown gives meaning to, emoji, symbols,
// right-to-left text, tabs, addresses and leading white space, and whose marks begin and end at
// any character, write as Markdown that reads back into the blocks they export as.
#include <array>
#include <random>

#include <gtest/gtest.h>

#include "penloft/core/export/blocks.h"
#include "penloft/core/markdown/char_class.h"
#include "penloft/core/markdown/read.h"
#include "penloft/core/markdown/write.h"
#include "penloft/core/plain_text/chars.h"
#include "seed_runs.h"

namespace penloft::core::markdown {
namespace PENLOFT_FILE_LOCAL {

using import::Block;

// Pieces of text by family; a line is made of pieces from a few families, and its marks begin
// and end at any character of it.
const std::vector<std::vector<std::string>>& families() {
    static const std::vector<std::vector<std::string>> pieces = {
        // Words and the characters Markdown gives meaning to.
        {"a", "bc", "é", "*", "**", "_x_", "#", "1.", "2)", "-", "+", "=", ">", "~", "`", "[y]",
         "\\", ".", "\"", "(z)", "&", "&amp;", "<u>", "|", "!", "x*y", "done!", "Yes?", "'s"},
        // Emoji, alone, with skin tones and joined.
        {"\U0001F389", "\U0001F44D\U0001F3FD", "\U0001F468\u200D\U0001F469\u200D\U0001F467",
         "\u2764\uFE0F", "\U0001F600!", "ok\U0001F44C"},
        // Symbols and punctuation beyond ASCII.
        {"\u201CYes\u201D", "\u2014", "\u2013", "\u00A9", "\u20AC5", "\u00B1", "\u2192",
         "\u2122", "\u2713", "\u00AB\u00BB", "\u2026", "\u00BF", "\u00B0C", "\u2E3A"},
        // Right-to-left text.
        {"\u05E9\u05DC\u05D5\u05DD", "\u0645\u0631\u062D\u0628\u0627",
         "\u05D0.", "\u061F", "\u200F"},
        // Tabs, no-break and other spaces.
        {"\t", "a\tb", "\u00A0", "\u2003", "\u3000"},
        // Addresses.
        {"https://example.com/a_b", "www.x.org", "mail@x.com", "http://a.b/c?d=1&e=2",
         "<https://x.y>", "https://e.com/*x*"},
    };
    return pieces;
}

std::string random_line(std::mt19937& rng) {
    const auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    const auto& all = families();
    // Most lines draw on a few families only.
    std::vector<size_t> chosen = {0};
    for (size_t f = 1; f < all.size(); ++f)
        if (pick(3) == 0) chosen.push_back(f);
    std::string line;
    // Leading white space.
    if (pick(8) == 0) line += pick(2) == 0 ? " " : "\t";
    for (size_t w = 0, n = 1 + pick(6); w < n; ++w) {
        const auto& family = all[chosen[pick(chosen.size())]];
        if (w > 0 && pick(4) != 0) line += ' ';
        line += family[pick(family.size())];
    }
    if (pick(10) == 0) line += ' ';
    return line;
}

std::vector<Block> random_blocks(std::mt19937& rng) {
    const auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    std::vector<Block> blocks;
    uint8_t depth = 0;
    for (uint32_t b = 0, count = 1 + pick(8); b < count; ++b) {
        Block& block = blocks.emplace_back();
        const uint32_t kind = pick(4);
        if (kind == 0) block.heading = static_cast<uint8_t>(1 + pick(6));
        if (kind >= 2) {
            depth = static_cast<uint8_t>(1 + pick(std::min<uint32_t>(depth + 2, 9)));
            block.list = import::ListItem{0, depth, pick(2) == 0};
        } else {
            depth = 0;
        }
        for (uint32_t l = 0, lines = block.heading ? 1 : 1 + pick(3); l < lines; ++l) {
            // Empty lines, most of all an item's first.
            const bool empty = pick(block.list && l == 0 ? 4 : 12) == 0;
            std::string line = empty ? std::string() : random_line(rng);
            const auto length = static_cast<uint32_t>(to_chars(line).size());
            for (uint32_t m = 0, marks = length == 0 ? 0 : pick(5); m < marks; ++m) {
                const uint32_t start = pick(length);
                const uint32_t end = start + 1 + pick(length - start);
                block.marks.push_back({l, start, end, static_cast<Mark>(pick(4))});
            }
            block.lines.push_back(std::move(line));
        }
        import::normalize_marks(block.marks);
    }
    return blocks;
}

std::string described(const std::vector<Block>& blocks) {
    std::string text;
    for (const Block& block : blocks) {
        if (block.heading) text += "h" + std::to_string(*block.heading) + " ";
        if (block.list)
            text += std::string(block.list->ordered ? "o" : "b") +
                    std::to_string(block.list->depth) + "#" + std::to_string(block.list->number) +
                    " ";
        for (const std::string& line : block.lines)
            text += "[" + line + "]";
        for (const import::BlockMark& mark : block.marks)
            text += " " + std::to_string(mark.line) + ":" + std::to_string(mark.start) + "-" +
                    std::to_string(mark.end) + "/" + std::to_string(static_cast<int>(mark.mark));
        text += "\n";
    }
    return text;
}

// A heading is one line: its lines joined by spaces, empty ones left out.
void join_heading_lines(Block& block) {
    if (!block.heading || block.lines.size() < 2) return;
    std::string line;
    std::vector<import::BlockMark> marks;
    for (uint64_t l = 0; l < block.lines.size(); ++l) {
        if (block.lines[l].empty()) continue;
        if (!line.empty()) line += ' ';
        const uint64_t offset = to_chars(line).size();
        for (const import::BlockMark& mark : block.marks)
            if (mark.line == l) marks.push_back({0, mark.start + offset, mark.end + offset, mark.mark});
        line += block.lines[l];
    }
    block.lines = {line};
    import::normalize_marks(marks);
    block.marks = std::move(marks);
}

// Numbers as adjacent items count them: an empty paragraph between two lists, which Markdown
// does not hold, joins them.
void number_by_adjacency(std::vector<Block>& blocks) {
    std::array<std::pair<int, uint32_t>, 10> levels{};
    for (Block& block : blocks) {
        if (!block.list) {
            levels = {};
            continue;
        }
        const uint8_t depth = block.list->depth;
        for (size_t d = depth + 1; d < levels.size(); ++d)
            levels[d] = {};
        const int kind = block.list->ordered ? 2 : 1;
        levels[depth] = {kind, levels[depth].first == kind ? levels[depth].second + 1 : 1};
        block.list->number = block.list->ordered ? levels[depth].second : 0;
    }
}

// The blocks as they show: a mark over white space may close and open again around it, and
// white space at a mark's edge is written outside it, so marks on white space are left out;
// headings are one line; bulleted items show no number, numbered ones count by adjacency.
std::vector<Block> visible(std::vector<Block> blocks) {
    number_by_adjacency(blocks);
    for (Block& block : blocks) {
        join_heading_lines(block);
        std::vector<import::BlockMark> shown;
        for (const import::BlockMark& mark : block.marks) {
            const std::u32string chars = to_chars(block.lines[mark.line]);
            for (uint64_t i = mark.start; i < std::min<uint64_t>(mark.end, chars.size()); ++i)
                if (!is_whitespace(chars[i])) shown.push_back({mark.line, i, i + 1, mark.mark});
        }
        import::normalize_marks(shown);
        block.marks = std::move(shown);
    }
    return blocks;
}

TEST(MarkdownRandom, WrittenDocumentsReadBackAsTheirBlocks) {
    test::expect_seeds_hold("PENLOFT_MARKDOWN_SEEDS", 300, [](uint32_t seed) {
        std::mt19937 rng(seed);
        const Document doc = import::to_document(random_blocks(rng));
        const std::vector<Block> exported =
            visible(*export_::blocks(doc.root, doc.configuration, doc));
        const std::string markdown = *write(doc.root, doc.configuration, doc.marks);
        std::optional<std::string> fault;
        const std::vector<Block> back = visible(read(markdown));
        if (back != exported)
            fault = markdown + "\nreads back as\n" + described(back) + "instead of\n" +
                    described(exported);
        return fault;
    });
}

}  // namespace
}  // namespace penloft::core::markdown
