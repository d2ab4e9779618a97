// Blocks written as an HTML fragment: list nesting, line breaks, mark nesting and escapes.
#include <gtest/gtest.h>

#include "block_printer.h"
#include "penloft/core/html/reader.h"
#include "penloft/core/html/writer.h"

namespace penloft::core::html {
namespace PENLOFT_FILE_LOCAL {

using import::Block;
using import::BlockMark;
using import::ListItem;
constexpr Mark E = Mark::Emphasis, S = Mark::Strong, U = Mark::Underline, D = Mark::Deleted;

Block para(std::vector<std::string> lines, std::vector<BlockMark> marks = {}) {
    return Block{std::move(lines), std::move(marks), {}, {}};
}
Block heading(std::string text, uint8_t level) {
    return Block{{std::move(text)}, {}, {}, level};
}
// The first field is 7 here and appears in none of the expected markup: the writer takes only
// depth and kind from a list item.
Block item(std::string text, uint8_t depth, bool ordered) {
    return Block{{std::move(text)}, {}, ListItem{7, depth, ordered}, {}};
}

TEST(HtmlWriter, Blocks) {
    struct Case {
        const char* name;
        std::vector<Block> blocks;
        std::string html;
    };
    // A deeper list opens inside the item still open, but a skipped level is a bare <ul> with no
    // item: depth 3 from nothing gives two <ul> around the <ol>. A change of kind at one depth
    // closes the list and starts another. Depth 0 is written as depth 1, and a heading level
    // outranks a list item on the same block.
    const Case cases[] = {
        {"nothing", {}, ""},
        {"a paragraph and a heading", {para({"a"}), heading("b", 2)}, "<p>a</p><h2>b</h2>"},
        {"two items", {item("a", 1, false), item("b", 1, false)}, "<ul><li>a</li><li>b</li></ul>"},
        {"a deeper item nests in the open one",
         {item("a", 1, false), item("b", 2, false)},
         "<ul><li>a<ul><li>b</li></ul></li></ul>"},
        {"levels on the way are bulleted",
         {para({"p"}), item("a", 3, true)},
         "<p>p</p><ul><ul><ol><li>a</li></ol></ul></ul>"},
        {"another kind at one depth",
         {item("a", 1, true), item("b", 1, false)},
         "<ol><li>a</li></ol><ul><li>b</li></ul>"},
        {"back up a level",
         {item("a", 1, true), item("b", 2, false), item("c", 1, true)},
         "<ol><li>a<ul><li>b</li></ul></li><li>c</li></ol>"},
        {"an item then a paragraph",
         {item("a", 1, false), para({"b"})},
         "<ul><li>a</li></ul><p>b</p>"},
        {"an item then a heading",
         {item("a", 2, true), heading("h", 1)},
         "<ul><ol><li>a</li></ol></ul><h1>h</h1>"},
        {"an item that is also a heading is a heading",
         {Block{{"h"}, {}, ListItem{1, 1, true}, 3}},
         "<h3>h</h3>"},
        {"an empty item", {item("", 1, false)}, "<ul><li></li></ul>"},
        {"an item of depth 0", {item("a", 0, false)}, "<ul><li>a</li></ul>"},
        {"two lines", {para({"a", "b"})}, "<p>a<br>b</p>"},
        {"a trailing empty line", {para({"a", ""})}, "<p>a<br></p>"},
        {"an empty paragraph", {para({""})}, "<p></p>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(write(c.blocks), c.html);
    }
}

TEST(HtmlWriter, TextWithMarksAndEscapes) {
    struct Case {
        const char* name;
        std::string line;
        std::vector<BlockMark> marks;
        std::string html;
    };
    // Marks may overlap but elements must nest. With strong over 0 to 3 and emphasis over 1 to 5,
    // the emphasis closes at 3 ahead of the strong around it and opens again for "de". Over equal
    // ranges strong is the outer one, whatever the order of the input. Characters beyond ASCII
    // become decimal references, so U+00E9 is &#233;.
    const Case cases[] = {
        {"overlapping marks close and reopen",
         "abcde",
         {{0, 0, 3, S}, {0, 1, 5, E}},
         "<strong>a<em>bc</em></strong><em>de</em>"},
        {"a shorter mark nests inside",
         "ab",
         {{0, 0, 2, S}, {0, 1, 2, E}},
         "<strong>a<em>b</em></strong>"},
        {"equal runs open strong first",
         "ab",
         {{0, 0, 2, E}, {0, 0, 2, S}},
         "<strong><em>ab</em></strong>"},
        {"underline and deleted", "ab", {{0, 0, 1, U}, {0, 1, 2, D}}, "<u>a</u><del>b</del>"},
        {"escapes", "<&\"'> \u00e9\U0001F600", {}, "&lt;&amp;&quot;&#39;&gt; &#233;&#128512;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(write({para({c.line}, c.marks)}), "<p>" + c.html + "</p>");
    }
}

// Spaces and tabs that HTML would collapse are kept by a span that says so; the reader reads
// them back.
TEST(HtmlWriter, WhiteSpaceThatWouldCollapseIsKept) {
    const std::string kept = "<span style=\"white-space:pre-wrap\">";
    // A single space between words needs no span. A tab, two spaces in a row, or a space at the
    // start or end of any line puts the whole content of the block in one span, line breaks
    // included.
    const struct {
        std::vector<std::string> lines;
        std::string html;
    } cases[] = {
        {{"a b"}, "<p><em>a</em> b</p>"},
        {{"a\tb"}, "<p>" + kept + "<em>a</em>\tb</span></p>"},
        {{"a", " b"}, "<p>" + kept + "<em>a</em><br> b</span></p>"},
        {{"a", "b "}, "<p>" + kept + "<em>a</em><br>b </span></p>"},
        {{"a  b"}, "<p>" + kept + "<em>a</em>  b</span></p>"},
    };
    for (const auto& c : cases) {
        // The mark covers only the first character, so the white space always follows directly
        // after a closing tag or break, outside the emphasis.
        const std::vector<Block> blocks = {para(c.lines, {{0, 0, 1, E}})};
        const std::string html = write(blocks);
        EXPECT_EQ(html, c.html);
        // Reading back shows that the span is enough: the same lines return, and the span itself
        // adds no mark.
        EXPECT_EQ(read(html), blocks) << html;
    }
}

TEST(HtmlWriter, MarksStayOnTheirLine) {
    std::string out;
    write_block_text(out, para({"ab", "cd"}, {{1, 0, 1, S}}));
    EXPECT_EQ(out, "ab<br><strong>c</strong>d");
}

}  // namespace
}  // namespace penloft::core::html
