/*
 * Checks the way out to plain text and the steps that bring text in. Going out, a node tree and
 * its configuration become one string whose length in characters must equal the projection's.
 * Coming in, line ends are normalized, text is cut into paragraphs, and blocks become a document
 * of markers and texts; each step is tested alone.
 */
#include <gtest/gtest.h>

#include "block_printer.h"
#include "doc_builders.h"
#include "doc_shape.h"
#include "penloft/core/import/block.h"
#include "penloft/core/import/line_ends.h"
#include "penloft/core/model/projection.h"
#include "penloft/core/plain_text/chars.h"
#include "penloft/core/plain_text/text_of_nodes.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

TEST(PlainText, TextOfNodesReadsAsTheProjectionLaysOut) {
    const Document doc = document(
        seq(1, {section(2, 1), text(3, "Tï"), para(4), text(5, "a"), line_break(6), text(7, "b"),
                item(8, true, 1), alt(9, {text(10, "x"), seq(11, {text(12, "yz")})})}),
        {{9, 11}});
    const auto read = text_of_nodes(doc.root, doc.configuration);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, "---\n\nT\u00ef\n\na\nb\n\nyz");
    // Lengths count characters, not bytes: the string has 16 characters but 17 bytes, because ï
    // takes two.
    EXPECT_EQ(to_chars(*read).size(), Projection::build(doc.root, doc.configuration).len);
    // With no configuration the alt falls back to its first take, "x".
    const auto first_take = text_of_nodes(doc.root, {});
    ASSERT_TRUE(first_take);
    EXPECT_EQ(*first_take, "---\n\nT\u00ef\n\na\nb\n\nx");
}

TEST(PlainText, TextOfNodesRefusesABrokenConfiguration) {
    const DocNode root = seq(1, {text(2, "a"), alt(3, {text(4, "x")}), alt(5, {})});
    // Alt 5 has no takes and is broken too, but alt 3 comes first and its error is the one
    // returned.
    const auto missing = text_of_nodes(root, {{id(3), id(99)}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(),
              ConfigurationError(ConfigurationError::InvalidConfiguration{id(3), id(99)}));
    const auto empty = text_of_nodes(root, {});
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), ConfigurationError(ConfigurationError::EmptyAlt{id(5)}));
}

TEST(PlainText, ToCharsCountsScalarValues) {
    EXPECT_EQ(to_chars(""), U"");
    // The input characters take 1, 2, 3, 4 and 1 bytes in UTF-8, yet each becomes one element.
    EXPECT_EQ(to_chars("a\u00e9\u20ac\U0001F600z"), U"a\u00e9\u20ac\U0001F600z");
}

TEST(Import, NormalizeLineEnds) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"a\r\nb", "a\nb"},
        {"a\rb", "a\nb"},
        {"a\r\r\nb", "a\n\nb"},
        {"\r\n\r\n", "\n\n"},
        {"a\n\rb\r", "a\n\nb\n"},
    };
    // A CR LF pair counts as one line end, while LF CR counts as two.
    for (const auto& c : cases)
        EXPECT_EQ(import::normalize_line_ends(c.in), c.out) << c.in;
}

TEST(Import, ParagraphsSplitAtRunsOfLineFeeds) {
    using Pieces = std::vector<std::string_view>;
    const struct {
        std::string in;
        Pieces out;
    } cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a\nb", {"a\nb"}},
        {"A\nB\n\nC", {"A\nB", "C"}},
        {"a\n\n\n\nb", {"a", "b"}},
        {"\n\na", {"", "a"}},
        {"a\n\n", {"a", ""}},
        {"a\n", {"a\n"}},
        {"\n\n", {"", ""}},
    };
    // Two or more line feeds make one cut and a single one stays in its piece. A run at either
    // edge leaves an empty piece there, so even empty input gives one piece.
    for (const auto& c : cases)
        EXPECT_EQ(import::split_paragraphs(c.in), c.out) << c.in;
}

TEST(Import, ToDocumentMakesMarkersAndTexts) {
    using import::Block;
    using import::BlockMark;
    using import::ListItem;
    const struct {
        std::vector<Block> blocks;
        std::string shape;
    } cases[] = {
        {{}, "seq[ \"\" ]"},
        {{Block{{"one"}, {}, {}, {}}}, "seq[ \"one\" ]"},
        {{Block{{"Title"}, {}, {}, 1}, Block{{"a", "b"}, {}, {}, {}},
          Block{{"x"}, {}, ListItem{0, 1, false}, {}}},
         "seq[ section1 \"Title\" para \"a\" break \"b\" item1 \"x\" ]"},
        {{Block{{"a", ""}, {}, {}, {}}}, "seq[ \"a\" break \"\" ]"},
        {{Block{{}, {}, ListItem{3, 2, true}, {}}}, "seq[ item2o \"\" ]"},
        {{Block{{"h"}, {}, ListItem{1, 1, true}, 2}}, "seq[ section2 \"h\" ]"},
        {{Block{{"hello"},
                {BlockMark{0, 2, 10, Mark::Strong}, BlockMark{0, 5, 9, Mark::Emphasis},
                 BlockMark{3, 0, 1, Mark::Emphasis}},
                {},
                {}}},
         "seq[ \"hello\"<strong 2..5> ]"},
        {{Block{{"d\u00e9j\u00e0 vu"}, {BlockMark{0, 0, 4, Mark::Emphasis}}, {}, {}}},
         "seq[ \"d\u00e9j\u00e0 vu\"<emphasis 0..4> ]"},
    };
    // A heading level wins over a list item, and a block without lines still gets an empty text.
    // Marks are cut to their line: 2..10 on "hello" becomes 2..5, while one starting at 5 or
    // naming a line that does not exist is dropped.
    for (const auto& c : cases) {
        const Document doc = import::to_document(c.blocks);
        EXPECT_EQ(shape(doc), c.shape);
        EXPECT_TRUE(doc.configuration.empty());
    }
}

}  // namespace
}  // namespace penloft::core
