// Documents written as Markdown: block layout, list numbering and depths, escapes, marks as
// delimiters or tags by the flanking rules, selections, and reading the text back.
#include <gtest/gtest.h>

#include "doc_builders.h"
#include "penloft/core/markdown/read.h"
#include "penloft/core/markdown/write.h"

namespace penloft::core::markdown {
namespace PENLOFT_FILE_LOCAL {

using namespace test;
using import::Block;
using import::BlockMark;
using import::ListItem;
constexpr Mark E = Mark::Emphasis, S = Mark::Strong, U = Mark::Underline, D = Mark::Deleted;

Block para(std::vector<std::string> lines, std::vector<BlockMark> marks = {}) {
    return {std::move(lines), std::move(marks), {}, {}};
}
Block list_item(bool ordered, uint32_t number, uint8_t depth, std::vector<std::string> lines,
                std::vector<BlockMark> marks = {}) {
    return {std::move(lines), std::move(marks), ListItem{number, depth, ordered}, {}};
}
Block heading(uint8_t level, std::string line) {
    return {{std::move(line)}, {}, {}, level};
}

std::string written(const std::vector<Block>& blocks) {
    const Document doc = import::to_document(blocks);
    return *write(doc.root, doc.configuration, doc.marks);
}

struct Case {
    const char* what;
    std::vector<Block> blocks;
    std::string markdown;
};

void expect_writes(const std::vector<Case>& cases) {
    for (const Case& c : cases)
        EXPECT_EQ(written(c.blocks), c.markdown) << c.what;
}

TEST(MarkdownWrite, BlocksAndLineBreaks) {
    expect_writes({
        {"nothing", {}, ""},
        {"a heading and paragraphs",
         {heading(2, "Title"), para({"one"}), para({"two"})},
         "## Title\n\none\n\ntwo"},
        {"a line break", {para({"one", "two"})}, "one\\\ntwo"},
        {"an empty paragraph is not written", {para({"a"}), para({""}), para({"b"})}, "a\n\nb"},
        {"an empty heading is its signs", {heading(3, "")}, "###"},
        {"a heading of level 0", {para({"a"}), heading(0, "b")}, "a\n\n b"},
        // Left bare, a last run of hashes would close the heading and be lost.
        {"hashes ending a heading", {heading(2, "Price #")}, "## Price \\#"},
        {"hashes and spaces ending a heading", {heading(1, "a ## ")}, "# a ##&#32;"},
        {"a heading of hashes alone", {heading(1, "#######")}, "# \\#######"},
        {"hashes inside a word end no heading", {heading(1, "C#")}, "# C#"},
        {"a line break inside an item is indented",
         {list_item(false, 1, 1, {"a", "b"})},
         "- a\\\n  b"},
        {"a line break inside a numbered item",
         {list_item(true, 1, 1, {"a", "b"})},
         "1. a\\\n   b"},
    });
}

TEST(MarkdownWrite, ListsNumbersAndDepths) {
    expect_writes({
        {"bullets with a nested one",
         {list_item(false, 0, 1, {"a"}), list_item(false, 0, 1, {"b"}),
          list_item(false, 0, 2, {"c"})},
         "- a\n- b\n  - c"},
        {"numbers", {list_item(true, 0, 1, {"a"}), list_item(true, 0, 1, {"b"})}, "1. a\n2. b"},
        {"a paragraph restarts the count",
         {list_item(true, 0, 1, {"a"}), list_item(true, 0, 1, {"b"}), para({"p"}),
          list_item(true, 0, 1, {"c"})},
         "1. a\n2. b\n\np\n\n1. c"},
        {"a deeper item keeps the count",
         {list_item(true, 0, 1, {"a"}), list_item(false, 0, 2, {"x"}),
          list_item(true, 0, 1, {"b"})},
         "1. a\n   - x\n2. b"},
        {"a bulleted item restarts the numbered count",
         {list_item(true, 0, 1, {"a"}), list_item(false, 0, 1, {"x"}),
          list_item(true, 0, 1, {"b"})},
         "1. a\n- x\n1. b"},
        {"numbers past nine widen the indent",
         {list_item(true, 0, 1, {"1"}), list_item(true, 0, 1, {"2"}), list_item(true, 0, 1, {"3"}),
          list_item(true, 0, 1, {"4"}), list_item(true, 0, 1, {"5"}), list_item(true, 0, 1, {"6"}),
          list_item(true, 0, 1, {"7"}), list_item(true, 0, 1, {"8"}), list_item(true, 0, 1, {"9"}),
          list_item(true, 0, 1, {"10"}), list_item(false, 0, 2, {"x"})},
         "1. 1\n2. 2\n3. 3\n4. 4\n5. 5\n6. 6\n7. 7\n8. 8\n9. 9\n10. 10\n    - x"},
        {"skipped depths are filled", {para({"p"}), list_item(false, 0, 3, {"x"})}, "p\n\n- - - x"},
        {"an empty filled item is no thematic break",
         {para({"p"}), list_item(false, 0, 3, {""})},
         "p\n\n- - *"},
        {"an empty item under its parent's text",
         {list_item(false, 0, 1, {"a"}), list_item(false, 0, 2, {""})},
         "- a\n\n  -"},
        {"depth nine", {list_item(false, 0, 9, {"x"})}, "- - - - - - - - - x"},
        {"depths past nine write as nine", {list_item(false, 0, 12, {"x"})}, "- - - - - - - - - x"},
        {"depth 0 writes as depth 1", {list_item(true, 0, 0, {"x"})}, "1. x"},
    });
}

TEST(MarkdownWrite, Escapes) {
    const struct {
        std::string text;
        std::string markdown;
    } cases[] = {
        {"# not a heading", "\\# not a heading"},
        {"#tag", "#tag"},
        {"####### x", "####### x"},
        {"1. x", "1\\. x"},
        {"12)", "12\\)"},
        {"1.5", "1.5"},
        {"a*b_c", "a\\*b\\_c"},
        {"&copy;", "\\&copy;"},
        {"&#x41; &#; &1;", "\\&#x41; &#; &1;"},
        {"a & b", "a & b"},
        {"> q", "\\> q"},
        {"a > b", "a > b"},
        {"- x", "\\- x"},
        {"+", "\\+"},
        {"-x", "-x"},
        {"- - -", "\\- - -"},
        {"---", "\\---"},
        {"___", "\\_\\_\\_"},
        {"===  ", "\\=== &#32;"},
        {"=a", "=a"},
        {"[a](b) <c> `d` e|f ~g \\", "\\[a](b) \\<c> \\`d\\` e\\|f \\~g \\\\"},
        {"!]+-# end", "!]+-# end"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(written({para({c.text})}), c.markdown) << c.text;
}

TEST(MarkdownWrite, MarksAndFlanking) {
    expect_writes({
        {"emphasis between words", {para({"x abc y"}, {{0, 2, 5, E}})}, "x *abc* y"},
        {"edge whitespace falls outside", {para({"a b"}, {{0, 0, 2, E}})}, "*a* b"},
        {"inner whitespace stays inside", {para({"a b c"}, {{0, 0, 3, S}})}, "**a b** c"},
        {"a whitespace-only mark is dropped", {para({"a b"}, {{0, 1, 2, E}})}, "a b"},
        {"the longer mark opens first", {para({"abc"}, {{0, 0, 2, S}, {0, 0, 3, E}})}, "***ab**c*"},
        {"equal runs open deleted, strong, emphasis",
         {para({"x"}, {{0, 0, 1, E}, {0, 0, 1, S}, {0, 0, 1, D}})},
         "~~***x***~~"},
        {"deleted", {para({"x"}, {{0, 0, 1, D}})}, "~~x~~"},
        {"underline is a tag", {para({"x"}, {{0, 0, 1, U}})}, "<u>x</u>"},
        {"underline opens innermost", {para({"x"}, {{0, 0, 1, U}, {0, 0, 1, E}})}, "*<u>x</u>*"},
        {"a tag never encloses delimiters",
         {para({"ab"}, {{0, 0, 2, U}, {0, 1, 2, E}})},
         "<u>a</u>*<u>b</u>*"},
        {"punctuation before a closing word", {para({"a.b"}, {{0, 0, 2, E}})}, "<em>a.</em>b"},
        {"a closing meets an opening",
         {para({"ab"}, {{0, 0, 1, E}, {0, 1, 2, S}})},
         "*a*<strong>b</strong>"},
        {"quotes inside a word", {para({"x\"a\"y"}, {{0, 1, 4, E}})}, "x<em>\"a\"</em>y"},
        {"punctuation between spaces keeps delimiters",
         {para({"a (b) c"}, {{0, 2, 5, E}})},
         "a *(b)* c"},
        {"an escaped character counts as punctuation",
         {para({"a*b"}, {{0, 1, 3, S}})},
         "a<strong>\\*b</strong>"},
        {"marks close at a line break",
         {para({"one", "two"}, {{0, 0, 3, E}, {1, 0, 3, E}})},
         "*one*\\\n*two*"},
        {"deleted inside a word", {para({"abc"}, {{0, 1, 2, D}})}, "a~~b~~c"},
        {"emphasis closing after punctuation before deleted",
         {para({"Note.old"}, {{0, 0, 5, E}, {0, 5, 8, D}})},
         "<em>Note.</em>~~old~~"},
        {"emphasis opening before punctuation after deleted",
         {para({"b.c"}, {{0, 0, 1, D}, {0, 1, 3, E}})},
         "~~b~~<em>.c</em>"},
        {"deleted reopened next to itself",
         {para({"ab"}, {{0, 0, 2, D}, {0, 0, 1, S}})},
         "~~**a**b~~"},
        // CommonMark counts symbols beyond ASCII as punctuation, the parser we read with does
        // not: delimiters must work either way.
        {"emphasis ending on punctuation before an emoji",
         {para({"done!\U0001F389"}, {{0, 0, 5, E}})},
         "<em>done!</em>\U0001F389"},
        {"strong ending on a quotation mark before an emoji",
         {para({"\u201CYes\u201D\U0001F44D"}, {{0, 0, 5, S}})},
         "<strong>\u201CYes\u201D</strong>\U0001F44D"},
        {"strong ending on a quotation mark before a dash",
         {para({"\u201CYes\u201D\u2014"}, {{0, 0, 5, S}})},
         "**\u201CYes\u201D**\u2014"},
        {"deleted opening after a symbol before punctuation",
         {para({"\u00A9(a)"}, {{0, 1, 4, D}})},
         "\u00A9<del>(a)</del>"},
        {"an emoji beside a letter keeps delimiters", {para({"\U0001F389ab"}, {{0, 1, 3, E}})},
         "\U0001F389*ab*"},
    });
}

TEST(MarkdownWrite, ItemsWhoseFirstLineIsEmpty) {
    expect_writes({
        {"a bulleted item", {list_item(false, 1, 1, {"", "x"})}, "- \\\n  x"},
        {"a numbered item under a filler", {list_item(true, 1, 2, {"", "x"})}, "- 1. \\\n     x"},
        {"an empty item before a deeper one",
         {list_item(false, 1, 1, {""}), list_item(false, 1, 2, {"x"})},
         "-\n  - x"},
    });
}

TEST(MarkdownWrite, WhiteSpaceHeadingsAndAddressesReadAsWritten) {
    expect_writes({
        {"a tab before a paragraph", {para({"\tindented"})}, "&#9;indented"},
        {"four spaces before a paragraph", {para({"    code"})}, "&#32;   code"},
        {"spaces before a heading sign", {para({"  # x"})}, "&#32; # x"},
        {"spaces after a line break", {para({"a", " - b"})}, "a\\\n&#32;- b"},
        {"white space at the end", {para({"a \t"})}, "a &#9;"},
        {"only white space", {para({" "})}, "&#32;"},
        {"an indented item", {list_item(true, 1, 1, {"  x"})}, "1. &#32; x"},
        {"a heading's line break is a space",
         {Block{{"Part One", "Chapter"}, {}, {}, 1}},
         "# Part One Chapter"},
        {"a page break before a heading's text",
         {Block{{"", "Part One"}, {}, {}, 2}},
         "## Part One"},
        {"a heading ending in signs after a break",
         {Block{{"A", "#"}, {}, {}, 1}, para({"b"})},
         "# A \\#\n\nb"},
        {"an address",
         {para({"see https://example.com/my_page_name"})},
         "see https://example.com/my_page_name"},
        {"a www address and a full stop", {para({"www.example.org/a_b."})}, "www.example.org/a_b."},
        {"an address with a mark inside",
         {para({"https://example.com"}, {{0, 8, 15, E}})},
         "https\\://*example*.com"},
        {"an address holding a delimiter", {para({"www.a.com/*x"})}, "www\\.a.com/\\*x"},
        {"an underscore at a word's edge", {para({"ftp://e.com/_x"})}, "ftp\\://e.com/\\_x"},
        {"an address before a line break",
         {para({"see www.a.com", "next"})},
         "see www\\.a.com\\\nnext"},
        {"an address under one mark",
         {para({"a www.b.com c"}, {{0, 2, 11, S}})},
         "a **www.b.com** c"},
    });
}

TEST(MarkdownWrite, ChoicePointsAndSelections) {
    Document doc =
        document(seq(1, {text(2, "Intro"), test::item(3, false, 1), text(4, "first item"),
                         test::para(5), alt(6, {text(7, "take one"), text(8, "take two")})}),
                 {{6, 8}});
    add_mark_range(doc.marks, id(2), E, 0, 5);
    add_mark_range(doc.marks, id(7), S, 0, 4);
    EXPECT_EQ(*write(doc.root, doc.configuration, doc.marks),
              "*Intro*\n\n- first item\n\ntake two");
    // "Intro" 0-5, "\n\n" 5-7, "first item" 7-17, "\n\n" 17-19, "take two" 19-27.
    const struct {
        uint64_t start, end;
        std::string markdown;
    } selections[] = {
        {1, 3, "*nt*"}, {9, 22, "- rst item\n\ntak"}, {3, 9, "*ro*\n\n- fi"}, {27, 27, ""},
        {40, 50, ""},
    };
    for (const auto& s : selections)
        EXPECT_EQ(*write(doc.root, doc.configuration, doc.marks, s.start, s.end), s.markdown)
            << s.start << ".." << s.end;

    doc.configuration[id(6)] = id(99);
    EXPECT_EQ(write(doc.root, doc.configuration, doc.marks).error(),
              ConfigurationError(ConfigurationError::InvalidConfiguration{id(6), id(99)}));
}

TEST(MarkdownWrite, EmptyParagraphsInsideTheRange) {
    const Document doc = document(
        seq(1, {text(2, "a"), test::item(3, false, 1), text(4, ""), test::para(5), text(6, "b")}));
    // The empty item lies at 3..3.
    EXPECT_EQ(*write(doc.root, doc.configuration, doc.marks, 3, 3), "-");
    EXPECT_EQ(*write(doc.root, doc.configuration, doc.marks, 4, 6), "b");
}

TEST(MarkdownWrite, WhatIsWrittenReadsBack) {
    const struct {
        const char* what;
        std::vector<Block> blocks;
    } cases[] = {
        {"headings and paragraphs",
         {heading(1, "A #"), para({"b c"}), heading(6, "# d"), para({"e", "f"})}},
        {"nested marks", {para({"abc"}, {{0, 0, 2, S}, {0, 0, 3, E}})}},
        {"underline with emphasis", {para({"x"}, {{0, 0, 1, E}, {0, 0, 1, U}})}},
        {"tags where delimiters fail", {para({"a.b"}, {{0, 0, 2, E}})}},
        {"a closing next to an opening", {para({"ab"}, {{0, 0, 1, E}, {0, 1, 2, S}})}},
        {"marks around punctuation and escapes",
         {para({"x\"a\"y *b* ~c~ d_e"}, {{0, 1, 4, E}, {0, 6, 9, S}, {0, 10, 13, D}})}},
        {"an empty item under three levels", {list_item(false, 1, 3, {""})}},
        {"an empty item under its parent",
         {list_item(false, 1, 1, {"a"}), list_item(false, 1, 2, {""})}},
        {"numbered and bulleted nesting",
         {list_item(true, 1, 1, {"a"}), list_item(true, 2, 1, {"b"}), list_item(false, 1, 2, {"x"}),
          list_item(true, 1, 3, {"y", "z"}), list_item(true, 3, 1, {"c"})}},
        {"nine levels", {list_item(false, 1, 1, {"1"}), list_item(true, 1, 9, {"9"})}},
        {"lines that look like syntax",
         {para({"# h", "1. n", "- b", "> q", "---", "===", "&amp;", "<u>x</u>", "| a |"})}},
        {"a paragraph after an item", {list_item(false, 1, 1, {"a"}), para({"b"})}},
        {"text beyond ASCII", {para({"déjà vu — «ok»"}, {{0, 0, 4, E}})}},
        {"white space at the ends of lines",
         {para({"\tone ", "  - two\t", "    three"}), list_item(false, 1, 1, {" # x"})}},
        {"touching emphasis and deleted",
         {para({"Note.old b.c"}, {{0, 0, 5, E}, {0, 5, 8, D}, {0, 9, 10, D}, {0, 10, 12, S}})}},
        // Between tags the "*" that opens the second emphasis could also close: it would close
        // the strong still open before it.
        {"an opening that could close inside strong",
         {para({"|2)"}, {{0, 0, 1, E}, {0, 0, 3, S}, {0, 1, 3, U}, {0, 2, 3, E}})}},
        {"addresses",
         {para({"https://example.com/my_page_name www.a_b.org/x_y (http://x.y/z) a@b.com"}),
          para({"https://example.com www.a.com/*x"}, {{0, 8, 15, E}})}},
        {"marks beside emoji and symbols",
         {para({"done!\U0001F389 \u201CYes\u201D\U0001F44D \u00A9(a)"},
               {{0, 0, 5, E}, {0, 7, 12, S}, {0, 15, 18, D}})}},
        {"items whose first line is empty",
         {list_item(false, 1, 1, {"", "x"}), list_item(true, 1, 2, {"", "y"}),
          list_item(true, 1, 3, {""}), list_item(false, 1, 4, {"z"})}},
    };
    for (const auto& c : cases) {
        const std::string markdown = written(c.blocks);
        EXPECT_EQ(read(markdown), c.blocks) << c.what << ":\n" << markdown;
    }
}

}  // namespace
}  // namespace penloft::core::markdown
