// Random documents of headings, paragraphs with line breaks and nested items, whose words mix
// letters with the characters Markdown gives meaning to and whose marks begin and end at
// words, write as Markdown that reads back into the blocks they export as.
#include <random>

#include <gtest/gtest.h>

#include "penloft/core/export/blocks.h"
#include "penloft/core/markdown/read.h"
#include "penloft/core/markdown/write.h"
#include "penloft/core/plain_text/chars.h"
#include "seed_runs.h"

namespace penloft::core::markdown {
namespace PENLOFT_FILE_LOCAL {

using import::Block;

std::vector<Block> random_blocks(std::mt19937& rng) {
    static const char* const words[] = {
        "a", "bc", "é",   "*",  "**", "_x_", "#",   "1.", "2)",    "-",   "+", "=", ">",
        "~", "`",  "[y]", "\\", ".",  "\"",  "(z)", "&",  "&amp;", "<u>", "|", "!", "x*y",
    };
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
        for (uint32_t l = 0, lines = block.heading ? 1 : 1 + pick(2); l < lines; ++l) {
            std::vector<uint64_t> word_starts;
            std::vector<uint64_t> word_ends;
            std::string line;
            for (uint32_t w = 0, n = 1 + pick(5); w < n; ++w) {
                if (w > 0) line += ' ';
                word_starts.push_back(to_chars(line).size());
                line += words[pick(std::size(words))];
                word_ends.push_back(to_chars(line).size());
            }
            for (uint32_t m = 0, marks = pick(4); m < marks; ++m) {
                const uint32_t first = pick(static_cast<uint32_t>(word_starts.size()));
                const uint32_t last =
                    first + pick(static_cast<uint32_t>(word_starts.size()) - first);
                block.marks.push_back(
                    {l, word_starts[first], word_ends[last], static_cast<Mark>(pick(4))});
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

// The blocks as they show: a mark over a space between marked words may close and open again
// around it, so marks on spaces are left out; bulleted items show no number.
std::vector<Block> visible(std::vector<Block> blocks) {
    for (Block& block : blocks) {
        if (block.list && !block.list->ordered) block.list->number = 0;
        std::vector<import::BlockMark> shown;
        for (const import::BlockMark& mark : block.marks) {
            const std::u32string chars = to_chars(block.lines[mark.line]);
            for (uint64_t i = mark.start; i < mark.end; ++i)
                if (chars[i] != ' ') shown.push_back({mark.line, i, i + 1, mark.mark});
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
