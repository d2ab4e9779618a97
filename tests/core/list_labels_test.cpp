// How a document's projected text is cut into paragraphs and how its list items are numbered.
#include <gtest/gtest.h>

#include "doc_builders.h"
#include "penloft/core/list/labels.h"
#include "penloft/core/plain_text/chars.h"
#include "penloft/core/plain_text/text_of_nodes.h"

namespace penloft::core::list {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

// Each paragraph as "[text]", then " h" and the level for a heading, " 3." or " 1-" and "@" and
// the depth for a numbered or bulleted item, and " w" and the weight.
std::vector<std::string> described(const std::vector<DocNode>& children) {
    const DocNode root = seq(1, children);
    // Paragraph offsets count code points, so the slices are taken from 32-bit characters and
    // turned into UTF-8 afterwards. Cutting the UTF-8 text directly would go wrong after the first
    // non-ASCII character.
    const std::u32string chars = to_chars(text_of_nodes(root, {}).value());
    std::vector<std::string> out;
    // The text above and this projection use the same root and the same empty second argument, so
    // the offsets fit the text.
    for (const Paragraph& p : labels(Projection::build(root, {}))) {
        std::string line =
            "[" + to_utf8(std::u32string_view(chars).substr(p.start, p.end - p.start)) + "]";
        if (p.heading) line += " h" + std::to_string(p.level);
        if (p.list)
            line += " " + std::to_string(p.list->number) + (p.list->ordered ? "." : "-") + "@" +
                    std::to_string(p.list->depth);
        line += " w" + std::to_string(p.weight);
        out.push_back(line);
    }
    return out;
}

TEST(ListLabels, ParagraphsAndNumbers) {
    using Lines = std::vector<std::string>;
    // The weight adds up the markers in front of a paragraph: 1 for a line break and 2 for a para,
    // item or section, so a para touching an item gives 4. In the worked example the bulleted item
    // at depth 2 leaves the depth 1 count alone, so "c" is 3 after "a" and "b". The plain "Outro"
    // ends the list, and "d" starts again at 1. An empty text has no characters but still parts
    // the markers around it, which makes an empty paragraph.
    const struct {
        const char* what;
        std::vector<DocNode> children;
        Lines paragraphs;
    } cases[] = {
        {"one paragraph", {text(2, "only")}, {"[only] w0"}},
        {"the worked example",
         {text(2, "Intro"), item(3, true, 1), text(4, "a"), item(5, true, 1), text(6, "b"),
          item(7, false, 2), text(8, "x"), item(9, true, 1), text(10, "c"), para(11),
          text(12, "Outro"), item(13, true, 1), text(14, "d")},
         {"[Intro] w0", "[a] 1.@1 w2", "[b] 2.@1 w2", "[x] 1-@2 w2", "[c] 3.@1 w2", "[Outro] w2",
          "[d] 1.@1 w2"}},
        {"a leading heading makes no empty paragraph",
         {section(2, 2), text(3, "Head"), para(4), text(5, "body")},
         {"[Head] h2 w2", "[body] w2"}},
        {"a leading empty text keeps the empty first paragraph",
         {text(2, ""), section(3, 1), text(4, "Head")},
         {"[] w0", "[Head] h1 w2"}},
        {"an empty text parts two markers",
         {text(2, "a"), para(3), text(4, ""), para(5), text(6, "b")},
         {"[a] w0", "[] w2", "[b] w2"}},
        {"touching markers form one group",
         {text(2, "a"), para(3), item(4, true, 1), text(5, "b")},
         {"[a] w0", "[b] 1.@1 w4"}},
        {"the smallest section level counts",
         {text(2, "a"), section(3, 3), section(4, 2), text(5, "b")},
         {"[a] w0", "[b] h2 w4"}},
        {"a line break inside an item keeps the count",
         {item(2, true, 1), text(3, "a"), line_break(4), text(5, "more"), item(6, true, 1),
          text(7, "b")},
         {"[a] 1.@1 w2", "[more] w1", "[b] 2.@1 w2"}},
        {"a plain paragraph restarts the count",
         {item(2, true, 1), text(3, "a"), para(4), text(5, "p"), item(6, true, 1), text(7, "b")},
         {"[a] 1.@1 w2", "[p] w2", "[b] 1.@1 w2"}},
        {"a heading restarts the count",
         {item(2, true, 1), text(3, "a"), section(4, 1), text(5, "h"), item(6, true, 1),
          text(7, "b")},
         {"[a] 1.@1 w2", "[h] h1 w2", "[b] 1.@1 w2"}},
        {"a bulleted item restarts the numbered count; a deeper one does not",
         {item(2, true, 1), text(3, "a"), item(4, true, 2), text(5, "deep"), item(6, true, 1),
          text(7, "b"), item(8, false, 1), text(9, "dot"), item(10, true, 1), text(11, "c")},
         {"[a] 1.@1 w2", "[deep] 1.@2 w2", "[b] 2.@1 w2", "[dot] 1-@1 w2", "[c] 1.@1 w2"}},
        {"a shallower item ends the deeper count",
         {item(2, true, 2), text(3, "x"), item(4, true, 1), text(5, "a"), item(6, true, 2),
          text(7, "y")},
         {"[x] 1.@2 w2", "[a] 1.@1 w2", "[y] 1.@2 w2"}},
        {"depths outside 1 to 9 count as the nearest",
         {item(2, true, 0), text(3, "a"), item(4, true, 1), text(5, "b"), item(6, false, 12),
          text(7, "c")},
         {"[a] 1.@1 w2", "[b] 2.@1 w2", "[c] 1-@9 w2"}},
        {"a trailing marker gives an empty last paragraph",
         {text(2, "a"), para(3)},
         {"[a] w0", "[] w2"}},
    };
    // `what` names the failing case, since all of them share this line.
    for (const auto& c : cases)
        EXPECT_EQ(described(c.children), c.paragraphs) << c.what;
}

TEST(ListLabels, EachParagraphNamesTheMarkerAfterIt) {
    // The para and the line break touch, so they part "a" from "b" only once, and three paragraphs
    // come out of three markers.
    const DocNode root = seq(
        1, {text(2, "a"), para(3), line_break(4), text(5, "b"), item(6, true, 1), text(7, "c")});
    const std::vector<Paragraph> paragraphs = labels(Projection::build(root, {}));
    ASSERT_EQ(paragraphs.size(), 3u);
    // A group is named by its first marker: the para with id 3, not the line break with id 4.
    EXPECT_EQ(paragraphs[0].marker, id(3));
    EXPECT_EQ(paragraphs[1].marker, id(6));
    // Weight looks the other way from the marker: it belongs to the group before the paragraph,
    // here 2 for the para plus 1 for the line break.
    EXPECT_EQ(paragraphs[1].weight, 3u);
    // No marker follows the last paragraph, so it keeps the zero id.
    EXPECT_EQ(paragraphs[2].marker, Ulid{});
}

}  // namespace
}  // namespace penloft::core::list
