// Markdown text read into blocks: what each construct keeps, list depths and numbers, marks
// from delimiters and tags, and what is dropped.
#include <string>

#include <gtest/gtest.h>

#include "penloft/core/import/import_file.h"
#include "penloft/core/markdown/html_tags.h"
#include "penloft/core/markdown/read.h"

namespace penloft::core::markdown {
namespace PENLOFT_FILE_LOCAL {

using import::Block;
using import::ListItem;
constexpr Mark E = Mark::Emphasis, S = Mark::Strong, U = Mark::Underline, D = Mark::Deleted;

Block para(std::vector<std::string> lines, std::vector<import::BlockMark> marks = {}) {
    return {std::move(lines), std::move(marks), {}, {}};
}
// Bulleted items are numbered too: read() counts them within their list like ordered ones, so
// "two" after "one" expects 2.
Block bullet(uint32_t number, uint8_t depth, std::string line) {
    return {{std::move(line)}, {}, ListItem{number, depth, false}, {}};
}
Block numbered(uint32_t number, uint8_t depth, std::string line) {
    return {{std::move(line)}, {}, ListItem{number, depth, true}, {}};
}
Block heading(uint8_t level, std::string line) {
    return {{std::move(line)}, {}, {}, level};
}

struct Case {
    const char* what;
    std::string markdown;
    std::vector<Block> blocks;
};

// Marks are compared in order, so a case must list them as read() gives them: by start, and the
// shorter first where starts are equal.
void expect_reads(const std::vector<Case>& cases) {
    for (const Case& c : cases)
        EXPECT_EQ(read(c.markdown), c.blocks) << c.what;
}

TEST(MarkdownRead, ParagraphsHeadingsAndBreaks) {
    // Offsets of marks count characters of the text that is left, without delimiters, and start
    // again on each line. In "Some *text* and **more**" the word "text" stands at 5 to 9, and
    // Strong across a hard break becomes two marks of 0 to 1, one per line. Empty input gives no
    // block, but a heading without text gives one with an empty line.
    expect_reads({
        {"nothing", "", {}},
        {"a heading and marks",
         "# Title\n\nSome *text* and **more**",
         {heading(1, "Title"), para({"Some text and more"}, {{0, 5, 9, E}, {0, 14, 18, S}})}},
        {"a soft break is a space", "a\nb", {para({"a b"})}},
        {"two trailing spaces break the line", "a  \nb", {para({"a", "b"})}},
        {"a backslash breaks the line", "a\\\nb", {para({"a", "b"})}},
        {"CR LF and CR are line ends", "a\r\n\r\nb\rc", {para({"a"}), para({"b c"})}},
        {"setext headings", "One\n===\n\nTwo\n---", {heading(1, "One"), heading(2, "Two")}},
        {"an empty heading is a block", "#\n", {heading(1, "")}},
        {"seven hashes are text", "####### seven", {para({"####### seven"})}},
        {"a thematic break leaves the paragraphs", "a\n\n***\n\nb", {para({"a"}), para({"b"})}},
        {"a block quote keeps its text", "> quoted\n> on", {para({"quoted on"})}},
        {"entities are decoded", "&copy; &amp; &#65;", {para({"\u00a9 & A"})}},
        {"a soft break inside emphasis stays marked", "*a\nb*", {para({"a b"}, {{0, 0, 3, E}})}},
        {"a mark across a hard break is cut per line",
         "**a  \nb**",
         {para({"a", "b"}, {{0, 0, 1, S}, {1, 0, 1, S}})}},
    });
}

TEST(MarkdownRead, Lists) {
    // Each level is indented by two more spaces, the width of "- ", which places the item inside
    // the one before it; the last, 11, follows 20 spaces.
    std::string eleven_deep;
    for (int depth = 0; depth < 11; ++depth)
        eleven_deep += std::string(2 * depth, ' ') + "- " + std::to_string(depth + 1) + "\n";
    // Depths 10 and 11 are held at 9, yet each item keeps number 1: it is the first of its own
    // list, and the clamped depth does not join it to the item before.
    std::vector<Block> clamped;
    for (uint8_t depth = 1; depth <= 11; ++depth)
        clamped.push_back(bullet(1, std::min<uint8_t>(depth, 9), std::to_string(depth)));
    // An item's list data goes to its first block only, so a second paragraph reads as plain. An
    // item whose first block is a list gives no block itself, which is why "- - x" is one item of
    // depth 2.
    expect_reads({
        {"nested bullets and numbers",
         "- one\n- two\n  1. inner",
         {bullet(1, 1, "one"), bullet(2, 1, "two"), numbered(1, 2, "inner")}},
        {"a list keeps its start", "3. x\n4. y", {numbered(3, 1, "x"), numbered(4, 1, "y")}},
        {"a start of 0", "0. x\n1. y", {numbered(0, 1, "x"), numbered(1, 1, "y")}},
        {"numbers count from the start, not as written",
         "7. x\n1. y\n1. z",
         {numbered(7, 1, "x"), numbered(8, 1, "y"), numbered(9, 1, "z")}},
        {"the second paragraph of an item is plain",
         "- a\n\n  more",
         {bullet(1, 1, "a"), para({"more"})}},
        {"an empty item is one empty line", "-\n", {bullet(1, 1, "")}},
        {"an item opening with a list gives no block of its own", "- - x", {bullet(1, 2, "x")}},
        {"depths past nine read as nine", eleven_deep, clamped},
        {"a heading first in an item is the item", "- # Head", {bullet(1, 1, "Head")}},
        {"a task item's box is dropped",
         "- [x] done\n- [ ] open",
         {bullet(1, 1, "done"), bullet(2, 1, "open")}},
        {"an item of code", "- ```\n  a\n  ```", {{{"a"}, {}, ListItem{1, 1, false}, {}}}},
        {"an empty item after an item", "- a\n\n  -", {bullet(1, 1, "a"), bullet(1, 2, "")}},
        {"a new list marker starts a new list", "- a\n+ b", {bullet(1, 1, "a"), bullet(1, 1, "b")}},
    });
}

TEST(MarkdownRead, MarksFromDelimitersAndTags) {
    // Tags may cross, unlike delimiters. In the case of two u tags, the first opens at 0, em at 1
    // and the second u at 2; the close at 3 ends the inner u and the close at 4 the outer, which
    // leaves Underline over 0 to 4 and Emphasis over 1 to 5. A u tag that is not closed marks up
    // to the end of its paragraph, so in "abcd" only "d", 3 to 4, is underlined.
    expect_reads({
        {"one tilde and two", "~one~ ~~two~~", {para({"one two"}, {{0, 0, 3, D}, {0, 4, 7, D}})}},
        {"nested delimiters", "***ab**c*", {para({"abc"}, {{0, 0, 2, S}, {0, 0, 3, E}})}},
        {"an underline tag", "x <u>under</u> y", {para({"x under y"}, {{0, 2, 7, U}})}},
        {"a tag with an attribute in upper case",
         "<U class=\"a\">x</U>",
         {para({"x"}, {{0, 0, 1, U}})}},
        {"tags inside delimiters", "*<u>x</u>*", {para({"x"}, {{0, 0, 1, E}, {0, 0, 1, U}})}},
        {"em, strong and del tags",
         "<em>a.</em>b <strong>c</strong> <del>d</del>",
         {para({"a.b c d"}, {{0, 0, 2, E}, {0, 4, 5, S}, {0, 6, 7, D}})}},
        {"a delimiter next to a tag",
         "*a*<strong>b</strong>",
         {para({"ab"}, {{0, 0, 1, E}, {0, 1, 2, S}})}},
        {"self-closing, b and unclosed tags mark nothing and leave no text",
         "a<u/>b<b>c</b><u>d",
         {para({"abcd"}, {{0, 3, 4, U}})}},
        {"a tag's mark ends with its paragraph",
         "<u>a\n\nb</u>",
         {para({"a"}, {{0, 0, 1, U}}), para({"b"})}},
        {"a closing tag ends only the last of its kind",
         "<u>a<em>b<u>c</u>d</u>e</em>",
         {para({"abcde"}, {{0, 0, 4, U}, {0, 1, 5, E}})}},
        {"a code span is text without marks inside", "`a*b*`", {para({"a*b*"})}},
        {"a link gives its text, an image nothing",
         "[go](http://x) ![pic](p.png)",
         {para({"go "})}},
        {"an autolink literal is its text", "see www.example.com", {para({"see www.example.com"})}},
    });
}

TEST(MarkdownRead, CodeHtmlTablesAndWhatIsDropped) {
    // A construct that is dropped leaves no block at all, not an empty one. A table row becomes
    // one paragraph with tabs between its cells, and the row of dashes gives nothing. Front matter
    // is dropped only when its closing fence is found; otherwise the text below the dashes stays.
    expect_reads({
        {"a fenced code block keeps its lines", "```c\na\nb\n```", {para({"a", "b"})}},
        {"an indented code block", "    a\n    b", {para({"a", "b"})}},
        {"an empty fenced code block gives nothing", "```\n```", {}},
        {"an HTML block's text", "<div>\nHi &amp; bye\n</div>", {para({"Hi & bye"})}},
        {"an HTML comment gives nothing", "<!-- note -->", {}},
        {"YAML front matter", "---\ntitle: x\n---\nBody", {para({"Body"})}},
        {"TOML front matter", "+++\ntitle = 1\n+++\n\nBody", {para({"Body"})}},
        {"an unclosed fence is a thematic break", "---\nBody", {para({"Body"})}},
        {"table rows", "| a | b |\n|---|---|\n| *c* | d |", {para({"a\tb"}), para({"c\td"})}},
        {"a footnote's text stays, its reference goes",
         "x[^1]\n\n[^1]: note",
         {para({"x"}), para({"note"})}},
        {"a reference definition gives nothing", "[a]: http://x\n\n[a]", {para({"a"})}},
        {"a paragraph of an image gives nothing", "![pic](p.png)", {}},
    });
}

// The parser's tables take time by the square of their width: past 500 columns a table reads
// as the paragraph of its lines, every word kept, and the reader says so.
TEST(MarkdownRead, ATableTooWideReadsAsTextWithANotice) {
    const auto row = [](size_t columns, std::string_view cell) {
        std::string line = "|";
        for (size_t c = 0; c < columns; ++c)
            (line += cell) += "|";
        return line;
    };
    std::string cells = "v";
    for (size_t c = 1; c < 500; ++c)
        cells += "\tv";
    std::vector<std::string> notices;
    // Index 0 is the head row and 1 the body row, as the row of dashes gives no block. A table of
    // exactly 500 columns is still read as one, so no notice is expected.
    EXPECT_EQ(
        read(row(500, "h") + "\n" + row(500, "-") + "\n" + row(500, "v"), &notices).at(1).lines,
        std::vector<std::string>{cells});
    EXPECT_TRUE(notices.empty());
    const std::string head = row(501, "h"), rule = row(501, "-"), body = row(501, "v");
    const std::vector<import::Block> as_text = read(head + "\n" + rule + "\n" + body, &notices);
    ASSERT_EQ(as_text.size(), 1u);
    EXPECT_EQ(as_text.front().lines, std::vector<std::string>{head + " " + rule + " " + body});
    EXPECT_EQ(notices, std::vector<std::string>{std::string(wide_table_notice)});

    // The notice reaches whoever imports the file.
    std::vector<std::string> imported;
    // The row of dashes has no head row above it here, and its width alone is expected to give the
    // notice.
    ASSERT_TRUE(import::read_markdown(vorn::as_bytes("x\n\n" + rule), &imported).has_value());
    EXPECT_EQ(imported, notices);
}

// A table too large reads as text on its own: the tables around it stay tables as long as the
// text's tables together hold no more than 50,000 cells.
TEST(MarkdownRead, TablesReadAsTextOnlyWhereTheyPassTheBound) {
    // A table of `columns` columns and `rows` rows, head row included, each cell its letter.
    const auto table = [](size_t columns, size_t rows, std::string_view cell) {
        std::string row = "|", rule = "|";
        for (size_t c = 0; c < columns; ++c) {
            (row += cell) += "|";
            rule += "-|";
        }
        std::string text = row + "\n" + rule + "\n";
        // The head row is part of the count and already written, so this starts at 1.
        for (size_t r = 1; r < rows; ++r)
            text += row + "\n";
        // The blank line ends the table; without it the next table's lines would be read as more
        // rows of this one.
        return text + "\n";
    };
    // How many blocks of the text are rows of a table with that cell (tab-parted) and how many
    // are paragraphs holding the pipes of one.
    const auto count = [](const std::vector<Block>& blocks, std::string_view cell) {
        std::pair<size_t, size_t> rows_and_texts{0, 0};
        for (const Block& b : blocks) {
            const std::string& line = b.lines.front();
            // A table read as text is one paragraph, its lines joined by spaces, so second counts
            // tables while first counts rows. A row needs two columns or more to hold the tab.
            if (line.starts_with(std::string(cell) + "\t")) ++rows_and_texts.first;
            if (line.starts_with("|" + std::string(cell) + "|")) ++rows_and_texts.second;
        }
        return rows_and_texts;
    };
    // A table that reads as text uses up none of the 50,000 cells. 100 by 400 takes 40,000; 100 by
    // 101 would add 10,100 and reads as text; 100 by 100 then brings the sum to exactly 50,000 and
    // stays a table. The long table has 10 by 5,001, or 50,010 cells, and the wide one passes the
    // bound on columns with only 1,002 cells.
    const struct {
        const char* what;
        std::string text;
        // Of the tables of cells "a", "b" and "c": rows read as rows, tables read as text.
        std::pair<size_t, size_t> a, b, c;
    } cases[] = {
        {"a wide table between two small ones",
         table(3, 2, "a") + table(501, 2, "b") + table(3, 2, "c"), {2, 0}, {0, 1}, {2, 0}},
        {"a long table", table(10, 5'001, "a") + table(2, 2, "c"), {0, 1}, {0, 0}, {2, 0}},
        {"a table that would pass what the ones before it left",
         table(100, 400, "a") + table(100, 101, "b") + table(100, 100, "c"), {400, 0}, {0, 1},
         {100, 0}},
        {"tables just within the bound", table(100, 250, "a") + table(100, 250, "b"), {250, 0},
         {250, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> notices;
        const std::vector<Block> blocks = read(c.text, &notices);
        EXPECT_EQ(count(blocks, "a"), c.a) << c.what;
        EXPECT_EQ(count(blocks, "b"), c.b) << c.what;
        EXPECT_EQ(count(blocks, "c"), c.c) << c.what;
        const bool as_text = c.a.second + c.b.second + c.c.second > 0;
        EXPECT_EQ(notices, as_text ? std::vector<std::string>{std::string(wide_table_notice)}
                                   : std::vector<std::string>{})
            << c.what;
    }
}

TEST(MarkdownRead, DeepNestingReadsWithoutRecursion) {
    // Depths that would overflow a recursive walk's stack.
    const struct {
        const char* what;
        std::string opening;
    } cases[] = {{"block quotes", ">"}, {"list items", "- "}, {"emphasis", "*a "}};
    // A star before a letter and after a space can only open emphasis, so that case leaves 20,000
    // delimiters waiting for a close that never comes.
    for (const auto& c : cases) {
        std::string deep;
        for (int i = 0; i < 20000; ++i)
            deep += c.opening;
        deep += "x";
        const std::vector<Block> blocks = read(deep);
        // back() needs a block, so an empty result ends the test here. What follows checks only
        // that the end of the text is kept.
        ASSERT_FALSE(blocks.empty()) << c.what;
        EXPECT_TRUE(blocks.back().lines.back().ends_with("x")) << c.what;
    }
}

// Past 64 block quotes and list items opened on one line, the rest of the line is its text.
TEST(MarkdownRead, ContainersPastTheBoundReadAsTextWithANotice) {
    const auto times = [](std::string_view piece, size_t n) {
        std::string text;
        for (size_t i = 0; i < n; ++i)
            text += piece;
        return text;
    };
    // After 64 containers the openers left are text: 70 dashes leave six, 66 ordered markers leave
    // two, and 65 quote marks leave one. Depth still reads as 9 at most. A line of 70 stars is a
    // thematic break as a whole, so no container opens and no notice is due.
    const struct {
        const char* what;
        std::string markdown;
        Block last;
        bool noticed;
    } cases[] = {
        {"64 list items", times("- ", 64) + "x", bullet(1, 9, "x"), false},
        {"70 list items", times("- ", 70) + "x", bullet(1, 9, times("- ", 6) + "x"), true},
        {"ordered items", times("1. ", 66) + "x", numbered(1, 9, "1. 1. x"), true},
        {"block quotes", times(">", 65) + " x\ny", para({times(">", 1) + " x y"}), true},
        {"a thematic break stays one", times("* ", 70), {}, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> notices;
        const std::vector<Block> blocks = read(c.markdown, &notices);
        // A last block without lines stands for a case that expects no blocks.
        if (c.last.lines.empty()) {
            EXPECT_TRUE(blocks.empty()) << c.what;
        } else {
            ASSERT_FALSE(blocks.empty()) << c.what;
            EXPECT_EQ(blocks.back(), c.last) << c.what;
        }
        EXPECT_EQ(notices, c.noticed ? std::vector<std::string>{std::string(deep_nesting_notice)}
                                     : std::vector<std::string>{})
            << c.what;
    }
}

TEST(MarkdownRead, TheImportTableReadsMarkdownFiles) {
    EXPECT_EQ(import::reader_for("Notes.MD"), import::read_markdown);
    EXPECT_EQ(import::reader_for("notes.markdown"), import::read_markdown);
    // The byte FF cannot occur in UTF-8, so this input shows the fallback: the byte reads as the
    // character U+00FF.
    const std::string latin = "a\xff";
    EXPECT_EQ(*import::read_markdown(vorn::as_bytes(latin)), std::vector<Block>{para({"a\u00FF"})});
    const std::string good = "# A";
    EXPECT_EQ(*import::read_markdown(vorn::as_bytes(good)), std::vector<Block>{heading(1, "A")});
}

TEST(MarkdownHtml, TagsOfMarks) {
    // The second field of HtmlMark is true for a closing tag. The name has to match in full, in
    // upper or lower case: ul is not u. A self-closing tag, a closing tag with an attribute and a
    // tag without its end give no mark.
    const struct {
        std::string html;
        std::optional<HtmlMark> mark;
    } cases[] = {
        {"<em>", HtmlMark{E, false}},
        {"</STRONG>", HtmlMark{S, true}},
        {"<u class=x>", HtmlMark{U, false}},
        {"<del\n>", HtmlMark{D, false}},
        {"</u >", HtmlMark{U, true}},
        {"<u/>", std::nullopt},
        {"<u />", std::nullopt},
        {"<ul>", std::nullopt},
        {"<b>", std::nullopt},
        {"</u x>", std::nullopt},
        {"<>", std::nullopt},
        {"</>", std::nullopt},
        {"<u", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(html_mark(c.html), c.mark) << c.html;
}

TEST(MarkdownHtml, TextWithoutTags) {
    const struct {
        std::string html;
        std::string text;
    } cases[] = {
        {"<p>a &amp; b</p>", "a & b"},
        {"&lt;&gt;&quot;&#39;", "<>\"'"},
        {"&amp;lt; &copy; &", "&lt; &copy; &"},
        {"a<b", "a"},
        {"x>y", "x>y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(html_to_text(c.html), c.text) << c.html;
}

}  // namespace
}  // namespace penloft::core::markdown
