// HTML read into blocks: block elements, whitespace, lists, tables, marks from tags, styles and
// class rules, the stylesheet's little CSS, and markup nested too deep to parse.
#include <span>

#include <gtest/gtest.h>

#include "block_printer.h"
#include "penloft/core/html/nesting.h"
#include "penloft/core/html/reader.h"
#include "penloft/core/html/styles.h"
#include "penloft/core/html/writer.h"

namespace penloft::core::html {

// GoogleTest finds this by argument-dependent lookup, so it must stand in the namespace of
// ClassRule and not in the file-local one below. A rule without a tag prints as "*".
void PrintTo(const ClassRule& rule, std::ostream* os) {
    *os << "{" << rule.class_name << " [" << rule.declarations << "] " << rule.tag.value_or("*")
        << "}";
}

namespace PENLOFT_FILE_LOCAL {

using import::Block;
using import::BlockMark;
using import::ListItem;
constexpr Mark E = Mark::Emphasis, S = Mark::Strong, U = Mark::Underline, D = Mark::Deleted;

// Each mark is a line index, a start, an end that is not included, and the mark itself: {0, 0, 2,
// S} on "a b" covers "a" and the space.
Block para(std::vector<std::string> lines, std::vector<BlockMark> marks = {}) {
    return Block{std::move(lines), std::move(marks), {}, {}};
}
Block heading(std::string text, uint8_t level) {
    return Block{{std::move(text)}, {}, {}, level};
}
// The first field of the list item is 1 in every expected block here, the ordered and the bulleted
// alike.
Block item(std::string text, uint8_t depth, bool ordered = false) {
    return Block{{std::move(text)}, {}, ListItem{1, depth, ordered}, {}};
}

struct Case {
    const char* name;
    std::string html;
    std::vector<Block> blocks;
};

// EXPECT_EQ lets the remaining cases run after a failure, and the trace and the printed markup
// tell which case it was.
void check(std::span<const Case> cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.html), c.blocks) << c.html;
    }
}

TEST(HtmlReader, Blocks) {
    // Empty content is treated by kind: an empty paragraph vanishes but an empty heading stays.
    // One break at the end of a paragraph adds no line, while two leave one empty line. Cells of a
    // row are joined by a tab, but an empty first cell leaves no tab before the next, and
    // paragraphs inside a cell are joined by a space so that the row stays one block.
    const Case cases[] = {
        {"text around a paragraph", "a<p>b</p>c", {para({"a"}), para({"b"}), para({"c"})}},
        {"an empty paragraph", "<p></p><p><br></p>", {}},
        {"an empty heading stays", "<h2></h2>", {heading("", 2)}},
        {"a rule", "<hr>", {}},
        {"a line break", "a<br>b", {para({"a", "b"})}},
        {"a break at the end", "<p>a<br></p>", {para({"a"})}},
        {"two breaks at the end", "<p>a<br><br></p>", {para({"a", ""})}},
        {"an interchange newline", "a<br class=\"x Apple-interchange-newline\">", {para({"a"})}},
        {"headings",
         "<h1>a</h1><h6>b</h6><h7>c</h7>",
         {heading("a", 1), heading("b", 6), para({"c"})}},
        {"hidden text",
         "<head><title>t</title><style>p{}</style></head><script>s</script>"
         "<template>x</template><noscript>n</noscript>a",
         {para({"a"})}},
        {"a leading byte-order mark",
         "\xEF\xBB\xBF"
         "a",
         {para({"a"})}},
        {"a table row", "<table><tr><td>a</td><td>b</td></tr></table>", {para({"a\tb"})}},
        {"whitespace between cells",
         "<table><tr><td>a</td> <td>b</td></tr></table>",
         {para({"a \tb"})}},
        {"an empty first cell", "<table><tr><td></td><td>b</td></tr></table>", {para({"b"})}},
        {"paragraphs in cells stay in their row, a space apart",
         "<table><tr><td><p>a</p><p>b</p></td><td><div>c</div></td></tr><tr><td><p>d</p></td>"
         "</tr></table>",
         {para({"a b\tc"}), para({"d"})}},
        {"elements of any name", "<x-foo>a<custom>b</custom></x-foo>", {para({"ab"})}},
    };
    check(cases);
}

TEST(HtmlReader, Whitespace) {
    // A collapsed space belongs to the element where it began, so the bold of "a " covers 0 to 2.
    // CR and CRLF in the markup are line ends even in preformatted text, yet a CR written as a
    // reference is an ordinary space there. Dropped controls leave no space behind. The literal is
    // split after \x0b because a hex escape would otherwise take in the following "b".
    const Case cases[] = {
        {"collapsed", "<p>  a \n\t b  </p>", {para({"a b"})}},
        {"a space keeps its first character's style",
         "<b>a </b>b",
         {para({"a b"}, {{0, 0, 2, S}})}},
        {"no-break spaces stay", "&nbsp;&nbsp;x", {para({"  x"})}},
        {"preformatted", "<pre>a\n  b</pre>", {para({"a", "  b"})}},
        {"white-space pre", "<div style=\"white-space: pre-wrap\">a  b</div>", {para({"a  b"})}},
        {"a carriage return by reference collapses", "<pre>a&#13;b</pre>", {para({"a b"})}},
        {"line ends of the markup", "<pre>a\r\nb\rc</pre>", {para({"a", "b", "c"})}},
        {"controls are dropped",
         "a\x01\x0b"
         "b\u0085c",
         {para({"abc"})}},
    };
    check(cases);
}

TEST(HtmlReader, Lists) {
    // Depth is held between 1 and 9: aria-level 0 gives 1 and 12 gives 9, while a value that is no
    // number falls back to the depth of the list itself. An item's second paragraph becomes a
    // plain paragraph, and an item holding only a list still yields an empty item of its own.
    const Case cases[] = {
        {"an empty item", "<ul><li></li></ul>", {item("", 1)}},
        {"nested", "<ul><li>a<ul><li>b</li></ul></li></ul>", {item("a", 1), item("b", 2)}},
        {"an item holding only a list",
         "<ul><li><ul><li>b</li></ul></li></ul>",
         {item("", 1), item("b", 2)}},
        {"ordered", "<ol><li>a</li></ol>", {item("a", 1, true)}},
        {"aria-level",
         "<ul><li aria-level=\"3\">a</li><li aria-level=0>b</li>"
         "<li aria-level=12>c</li><li aria-level=x>d</li></ul>",
         {item("a", 3), item("b", 1), item("c", 9), item("d", 1)}},
        {"two paragraphs in an item",
         "<ul><li><p>a</p><p>b</p></li></ul>",
         {item("a", 1), para({"b"})}},
        {"an item outside a list", "<li>a</li>", {item("a", 1)}},
        {"ten deep is nine", "<ul><ul><ul><ul><ul><ul><ul><ul><ul><ul><li>a", {item("a", 9)}},
    };
    check(cases);
}

TEST(HtmlReader, Marks) {
    // Neighbouring elements that give the same mark merge into one range, as <b> and <strong> do
    // over 2 to 4. In the weights case 600 is strong and 550 is not; -700 is no valid weight, so
    // the <b> around "d" stays bold and "c", "d" and "e" merge to 2 to 5. The font shorthand
    // resets the weight too, which is why its <b> loses the bold. Tag names in class rules match
    // in either case, class names only exactly.
    const Case cases[] = {
        {"tags",
         "<i>a</i><em>b</em><b>c</b><strong>d</strong><u>e</u><s>f</s><strike>g</strike>"
         "<del>h</del>",
         {para({"abcdefgh"}, {{0, 0, 2, E}, {0, 2, 4, S}, {0, 4, 5, U}, {0, 5, 8, D}})}},
        {"weight normal", "<b style=\"font-weight: normal\">a</b>", {para({"a"})}},
        {"weights",
         "<span style=\"font-weight:600\">a</span><b style=\"font-weight:550\">b</b>"
         "<b style=\"font-weight:700.5\">c</b><b style=\"font-weight:-700\">d</b>"
         "<span style=\"font-weight:+700\">e</span>",
         {para({"abcde"}, {{0, 0, 1, S}, {0, 2, 5, S}})}},
        {"upper case and important",
         "<span style=\"FONT-WEIGHT: BOLD !IMPORTANT\">a</span>",
         {para({"a"}, {{0, 0, 1, S}})}},
        {"a later declaration wins",
         "<span style=\"font-style:italic; font-style:normal\">a</span>",
         {para({"a"})}},
        {"the font shorthand",
         "<b style=\"font: oblique 12px serif\">a</b>",
         {para({"a"}, {{0, 0, 1, E}})}},
        {"underline cannot be taken away",
         "<u><span style=\"text-decoration:none\">a</span></u>",
         {para({"a"}, {{0, 0, 1, U}})}},
        {"decorations",
         "<span style=\"text-decoration: underline line-through\">a</span>",
         {para({"a"}, {{0, 0, 1, U}, {0, 0, 1, D}})}},
        {"class rules",
         "<style>.c1 { font-style: italic } P.c2 { font-weight: 700 }</style>"
         "<span class=\"c1\">a</span><p class=\"c2\">b</p><span class=\"c2\">c</span>"
         "<span class=\"C1\">d</span>",
         {para({"a"}, {{0, 0, 1, E}}), para({"b"}, {{0, 0, 1, S}}), para({"cd"})}},
        {"a style attribute after the class",
         "<style>.c{font-weight:bold}</style>"
         "<span class=\"c\" style=\"font-weight:400\">a</span>",
         {para({"a"})}},
    };
    check(cases);
}

TEST(HtmlStyles, Rules) {
    // Only a lone class, with or without a tag before it, is kept. The id, the double class, the
    // descendant and the pseudo-class are each dropped without losing their neighbours in the
    // list. The tag is lowered, "DIV" to "div", but the class "I" keeps its case.
    EXPECT_EQ(parse_rules("/* .a{} */ .b, p.c , #d, .e.f, div .g, .h:hover, DIV.I {x:y}"),
              (std::vector<ClassRule>{{"b", "x:y", {}}, {"c", "x:y", "p"}, {"I", "x:y", "div"}}));
    // A rule inside an at-rule ends it; that rule and the one after it are lost.
    EXPECT_EQ(parse_rules("@media print { .a { b:c } } .d { e:f } .g{h:i}"),
              (std::vector<ClassRule>{{"g", "h:i", {}}}));
    // An unclosed comment runs to the end of the sheet, so the closing brace never comes and the
    // rule is lost.
    EXPECT_EQ(parse_rules(".a{x /* unclosed"), std::vector<ClassRule>{});
    // A rule cut off at the end of the sheet is dropped, and the complete one before it stays.
    EXPECT_EQ(parse_rules(".a{x}.b{"), (std::vector<ClassRule>{{"a", "x", {}}}));
}

TEST(HtmlStyles, Declarations) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // Names and values are trimmed and lowered, and every trailing "!important" is taken off. A
    // piece without a colon is skipped. Only the first colon splits, so "a:b:c" gives the name "a"
    // and the value "b:c".
    EXPECT_EQ(parse_declarations(" Font-Weight : Bold !important!IMPORTANT ; nothing; a:b:c;"),
              (Pairs{{"font-weight", "bold"}, {"a", "b:c"}}));
    EXPECT_EQ(parse_declarations(""), Pairs{});
}

TEST(HtmlNesting, DeepMarkupIsNotParsed) {
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<div>";
    // Past the bound the reader gives no blocks at all, not even the text "a" that follows the
    // tags.
    EXPECT_GT(nesting_depth(deep), deepest_markup);
    EXPECT_EQ(read(deep + "a"), std::vector<Block>{});
    // Elements their next sibling closes do not add up.
    std::string flat;
    // Each <p> and <li> is closed by the next one, <br> and <img> hold nothing, and the "<div>" is
    // part of an attribute's value. Counting any of them as left open would add up over 10,000
    // rounds and refuse harmless markup.
    for (int i = 0; i < 10000; ++i)
        flat += "<p>a<li>b<br><img src='<div>'>";
    EXPECT_LE(nesting_depth(flat), 1u);
    // Tags inside the comment and the script do not count. The <div> is closed before <b> and <i>
    // open, so the deepest point is 2.
    EXPECT_EQ(nesting_depth("<div><!-- <div><div> --><script>'<div>'</script></div><b><i>"), 2u);
}

TEST(HtmlReader, ReadsTheWritersOutputBack) {
    // The blocks combine what could get lost on the way: escaped and non-ASCII characters,
    // overlapping marks, and a jump from depth 1 to 3 and back. The lists the writer opens to
    // reach depth 3 must not come back as items of their own.
    const std::vector<Block> blocks = {
        heading("Title", 1),
        para({"a <b> & \"c\" 'd' \u00e9\U0001F600", "second"}, {{0, 0, 4, S}, {0, 2, 6, E}}),
        Block{{"one"}, {{0, 0, 3, U}}, ListItem{1, 1, true}, {}},
        Block{{"two"}, {{0, 1, 2, D}}, ListItem{1, 3, false}, {}},
        item("three", 1, true),
    };
    EXPECT_EQ(read(write(blocks)), blocks) << write(blocks);
}

}  // namespace
}  // namespace penloft::core::html
