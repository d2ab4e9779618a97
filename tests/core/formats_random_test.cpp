// Random documents carried through every format that both writes and reads them: Markdown (the
// document written and read back), DOCX, and the clipboard's HTML and RTF. Their marks start and
// end at any character; lines open and close with spaces and tabs, hold tabs, addresses and
// characters that Markdown gives meaning to; headings have two lines, the first one at times
// empty (a page break before a chapter's title). What a format does not carry by its design is
// set aside on both sides before the blocks are compared.
// PENLOFT_FORMATS_SEEDS="first count" runs other seeds.
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "block_printer.h"
#include "penloft/core/docx/read.h"
#include "penloft/core/docx/write.h"
#include "penloft/core/export/blocks.h"
#include "penloft/core/html/reader.h"
#include "penloft/core/html/writer.h"
#include "penloft/core/markdown/read.h"
#include "penloft/core/markdown/write.h"
#include "penloft/core/plain_text/chars.h"
#include "penloft/core/rtf/reader.h"
#include "penloft/core/rtf/writer.h"
#include "seed_runs.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using import::Block;
using import::BlockMark;

std::vector<Block> random_blocks(std::mt19937& rng) {
    static const char* const words[] = {
        "a",
        "bc",
        "\u00e9",
        "*",
        "**",
        "_x_",
        "#",
        "1.",
        "2)",
        "-",
        "+",
        "=",
        ">",
        "~",
        "~~",
        "`",
        "[y]",
        "\\",
        ".",
        "\"",
        "(z)",
        "&",
        "&amp;",
        "<u>",
        "|",
        "!",
        "x*y",
        "Note.",
        "https://example.com/my_page_name",
        "www.example.org/a_b",
        "http://x.y/(z)",
        "mail@example.com",
        "https://e.com/*x*_y",
        "ftp://f.org.",
        "www.a_b.c",
        "\u20ac",
    };
    static const char* const gaps[] = {" ", " ", " ", "  ", "\t"};
    static const char* const edges[] = {"", "", "", " ", "\t", "    ", "  "};
    const auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    const auto random_line = [&] {
        std::string line = edges[pick(std::size(edges))];
        for (uint32_t w = 0, n = 1 + pick(5); w < n; ++w) {
            if (w > 0) line += gaps[pick(std::size(gaps))];
            line += words[pick(std::size(words))];
        }
        return line + edges[pick(std::size(edges))];
    };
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
        for (uint32_t l = 0, lines = 1 + pick(2); l < lines; ++l) {
            std::string line = block.heading && l == 0 && lines == 2 && pick(3) == 0
                                   ? std::string()
                                   : random_line();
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

bool is_space_or_tab(char32_t c) {
    return c == ' ' || c == '\t';
}

// The marks as one set per character and line, so that ranges split or joined alike compare
// equal; `keep` decides which (character, mark) pairs count.
void marks_per_char(Block& block, const std::function<bool(char32_t, Mark)>& keep) {
    std::vector<BlockMark> per_char;
    for (const BlockMark& mark : block.marks) {
        const std::u32string chars = to_chars(block.lines.at(mark.line));
        for (uint64_t i = mark.start; i < std::min<uint64_t>(mark.end, chars.size()); ++i)
            if (keep(chars[i], mark.mark)) per_char.push_back({mark.line, i, i + 1, mark.mark});
    }
    import::normalize_marks(per_char);
    block.marks = std::move(per_char);
}

// A heading's lines as the one line Markdown writes: its lines with text, parted by a space.
void heading_on_one_line(Block& block) {
    std::string joined;
    uint64_t at = 0;
    std::vector<BlockMark> marks;
    for (uint64_t l = 0; l < block.lines.size(); ++l) {
        const std::string& line = block.lines[l];
        if (line.empty()) continue;
        if (!joined.empty()) {
            joined += ' ';
            ++at;
        }
        for (const BlockMark& mark : block.marks)
            if (mark.line == l) marks.push_back({0, mark.start + at, mark.end + at, mark.mark});
        joined += line;
        at += to_chars(line).size();
    }
    block.lines = {joined};
    block.marks = std::move(marks);
}

// Not carried by Markdown: emphasis, strong and deleted on white space at the edges of their
// ranges, a heading's line breaks, bulleted items' numbers.
std::vector<Block> markdown_shown(std::vector<Block> blocks) {
    for (Block& block : blocks) {
        if (block.list && !block.list->ordered) block.list->number = 0;
        if (block.heading) heading_on_one_line(block);
        marks_per_char(block, [](char32_t c, Mark mark) {
            return mark == Mark::Underline || !is_space_or_tab(c);
        });
    }
    return blocks;
}

// Not carried by DOCX, HTML or RTF: list numbers, which their readers count again or set to 1.
std::vector<Block> unnumbered(std::vector<Block> blocks) {
    for (Block& block : blocks) {
        if (block.list) block.list->number = 0;
        marks_per_char(block, [](char32_t, Mark) { return true; });
    }
    return blocks;
}

// RTF's headings are bold by their style, so a heading's strong marks are neither written nor
// read.
std::vector<Block> rtf_shown(std::vector<Block> blocks) {
    blocks = unnumbered(std::move(blocks));
    for (Block& block : blocks)
        if (block.heading)
            std::erase_if(block.marks, [](const BlockMark& m) { return m.mark == Mark::Strong; });
    return blocks;
}

std::string described(const std::vector<Block>& blocks) {
    std::string text;
    for (const Block& block : blocks)
        text += testing::PrintToString(block) + "\n";
    return text;
}

struct Format {
    // The blocks of the document, written and read back.
    std::function<std::vector<Block>(const Document&, const std::vector<Block>&)> carried;
    std::function<std::vector<Block>(std::vector<Block>)> shown;
};

void expect_carried(const Format& format) {
    test::expect_seeds_hold("PENLOFT_FORMATS_SEEDS", 200, [&](uint32_t seed) {
        std::mt19937 rng(seed);
        const Document doc = import::to_document(random_blocks(rng));
        const std::vector<Block> exported = *export_::blocks(doc.root, doc.configuration, doc);
        const std::vector<Block> want = format.shown(exported);
        const std::vector<Block> back = format.shown(format.carried(doc, exported));
        std::optional<std::string> fault;
        if (back != want)
            fault = "reads back as\n" + described(back) + "instead of\n" + described(want);
        return fault;
    });
}

TEST(FormatsRandom, MarkdownReadsBackAsWritten) {
    expect_carried({[](const Document& doc, const std::vector<Block>&) {
                        return markdown::read(
                            *markdown::write(doc.root, doc.configuration, doc.marks));
                    },
                    markdown_shown});
}

TEST(FormatsRandom, DocxReadsBackAsWritten) {
    expect_carried({[](const Document&, const std::vector<Block>& blocks) {
                        return docx::read(docx::write(blocks)).value_or(std::vector<Block>{});
                    },
                    unnumbered});
}

TEST(FormatsRandom, ClipboardHtmlReadsBackAsWritten) {
    expect_carried({[](const Document&, const std::vector<Block>& blocks) {
                        return html::read(html::write(blocks));
                    },
                    unnumbered});
}

TEST(FormatsRandom, ClipboardRtfReadsBackAsWritten) {
    expect_carried(
        {[](const Document&, const std::vector<Block>& blocks) {
             return rtf::read(vorn::as_bytes(rtf::write(blocks))).value_or(std::vector<Block>{});
         },
         rtf_shown});
}

}  // namespace
}  // namespace penloft::core
