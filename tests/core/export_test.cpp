// A whole document exported as Markdown, plain text and DOCX, and the Markdown of the session.
#include "penloft/core/export/export.h"

#include <gtest/gtest.h>

#include "block_printer.h"
#include "doc_builders.h"
#include "penloft/core/docx/read.h"
#include "penloft/core/export/blocks.h"
#include "penloft/core/session/session.h"

namespace penloft::core::export_ {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

// Turns the exported bytes into a string, so that they compare with a literal and a failure prints
// readable text.
std::string text_of(const vorn::Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Take 9 of alt 7 is in use, so "two" must appear in every format and "one" in none. The Strong
// range 0..2 covers "do", which shows as ** in Markdown and leaves no trace in plain text.
Document sample() {
    Document doc = document(seq(1, {section(2, 1), text(3, "Title"), para(4), text(5, "do not go"),
                                    item(6, false, 1), alt(7, {text(8, "one"), text(9, "two")})}),
                            {{7, 9}});
    add_mark_range(doc.marks, id(5), Mark::Strong, 0, 2);
    return doc;
}

TEST(Export, EachFormatWritesTheTakesInUse) {
    const Document doc = sample();
    const auto markdown = export_(Format::Markdown, doc.root, doc.configuration, doc);
    ASSERT_TRUE(markdown);
    EXPECT_EQ(text_of(*markdown), "# Title\n\n**do** not go\n\n- two\n");

    const auto plain = export_(Format::PlainText, doc.root, doc.configuration, doc);
    ASSERT_TRUE(plain);
    EXPECT_EQ(text_of(*plain), "Title\n\ndo not go\n\n- two\n");

    const auto docx = export_(Format::Docx, doc.root, doc.configuration, doc);
    ASSERT_TRUE(docx);
    // DOCX is compared by meaning, not by bytes: reading it back must give the same blocks, marks
    // and list items that the writers were handed.
    const auto read_back = docx::read(*docx);
    ASSERT_TRUE(read_back);
    EXPECT_EQ(*read_back, *blocks(doc.root, doc.configuration, doc));
}

TEST(Export, ABrokenConfigurationExportsNothing) {
    const Document doc = sample();
    // Node 99 is not a take of alt 7. The document keeps its own valid configuration, so the error
    // shows that the one passed as an argument decides.
    const AltConfiguration broken{{id(7), id(99)}};
    for (const Format format : {Format::Markdown, Format::PlainText, Format::Docx}) {
        SCOPED_TRACE(static_cast<int>(format));
        EXPECT_EQ(export_(format, doc.root, broken, doc).error(),
                  ConfigurationError(ConfigurationError::InvalidConfiguration{id(7), id(99)}));
    }
}

TEST(Export, TheMarkdownOfAnEmptyDocumentHasNoLineFeed) {
    const Document empty = document(seq(1, {text(2, "")}));
    EXPECT_EQ(Session::markdown(empty.root, empty.configuration, empty.marks), "");
    const Document doc = sample();
    const auto text = Session::markdown(doc.root, doc.configuration, doc.marks);
    ASSERT_TRUE(text);
    // Text that is not empty ends with exactly one line feed; the second condition rules out an
    // empty line at the end.
    EXPECT_TRUE(text->ends_with("two\n") && !text->ends_with("\n\n")) << *text;
}

}  // namespace
}  // namespace penloft::core::export_
