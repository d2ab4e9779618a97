// Our RTF against the programs people paste it into, when they are installed: LibreOffice turns
// it into the text of our plain-text export, pandoc sees its headings, lists and marks, and the
// RTF that LibreOffice writes imports into the blocks it was made from. Each check is skipped
// with a message when its program is absent; LibreOffice starts once.
#include "block_printer.h"
#include "interop_support.h"
#include "penloft/core/export/plain_text.h"
#include "penloft/core/rtf/reader.h"
#include "penloft/core/rtf/writer.h"
#include "tests/data_folder.h"

namespace penloft::core::rtf {
namespace PENLOFT_FILE_LOCAL {

using namespace test::interop;
using import::Block;
constexpr Mark E = Mark::Emphasis, U = Mark::Underline;

// List numbers do not survive RTF: every item reads back as 1.
std::vector<Block> numbered_one(std::vector<Block> blocks) {
    for (Block& block : blocks)
        if (block.list) block.list->number = 1;
    return blocks;
}

class RtfInterop : public InteropTest {
protected:
    fs::path write_ours(const std::vector<Block>& blocks, const std::string& name) {
        const fs::path path = folder_ / name;
        put(path, write(blocks));
        return path;
    }
};

TEST_F(RtfInterop, LibreOfficeShowsOurPlainText) {
    if (!installed("soffice")) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    std::vector<Block> marked = fixture_blocks();
    // Deleted text is left out of plain text, while LibreOffice shows it struck through.
    marked.push_back(line("braces {} and \\ \u00e9\u20ac", {{0, 2, 5, U}, {0, 7, 9, E}}));
    marked.push_back(Block{.lines = {"two", "lines"}, .marks = {}, .list = {}, .heading = {}});
    const std::vector<std::vector<Block>> documents = {
        fixture_blocks(),
        marked,
        // Lists start at 1 in RTF; only the labels could show another start.
        {item("alone", 1, 1, true), item("next", 2, 1, true), heading("Deep", 6)},
    };
    std::vector<fs::path> files;
    for (size_t i = 0; i < documents.size(); ++i)
        files.push_back(write_ours(documents[i], "doc" + std::to_string(i) + ".rtf"));
    ASSERT_EQ(soffice_convert("rtf-interop-profile", "txt:Text", folder_ / "text", files), 0);
    for (size_t i = 0; i < documents.size(); ++i) {
        const fs::path text = folder_ / "text" / ("doc" + std::to_string(i) + ".txt");
        ASSERT_TRUE(fs::exists(text)) << text;
        EXPECT_EQ(shown_lines(slurp(text)), shown_lines(export_::plain_text(documents[i])))
            << "document " << i;
    }
}

TEST_F(RtfInterop, PandocReadsOurHeadingsListsAndMarks) {
    if (!installed("pandoc")) GTEST_SKIP() << "pandoc is not installed";
    std::vector<Block> blocks = fixture_blocks();
    blocks.push_back(line("under", {{0, 0, 5, U}}));
    const fs::path file = write_ours(blocks, "ours.rtf");
    const fs::path markdown = folder_ / "ours.md";
    ASSERT_EQ(run("pandoc -f rtf -t markdown -o " + quoted(markdown) + " " + quoted(file)), 0);
    // pandoc's RTF reader takes a heading style for bold text and keeps the labels of list
    // items as their text, but it sees the lists, their nesting and the marks.
    EXPECT_EQ(slurp(markdown),
              "**A Title**\n\nSome *emphasis* and **strong** text.\n\n**Lists**\n\n"
              "-   \u2022 one\n\n-   \u2022 two\n\n    -   \u25E6 deeper\n\nBetween.\n\n"
              "1.  1\\. first\n\n2.  2\\. second\n\n    1.  1\\. inner\n\n```{=html}\n"
              "<!-- -->\n```\n1.  3\\. third\n\n[under]{.underline}\n");
}

TEST_F(RtfInterop, FilesOfOtherProgramsImportIntoTheirBlocks) {
    // Made by LibreOffice from the DOCX file of the fixture's blocks.
    const std::string libreoffice = slurp(test_data_folder() / "rtf" / "libreoffice.rtf");
    const auto from_libreoffice = read(vorn::as_bytes(libreoffice));
    ASSERT_TRUE(from_libreoffice) << from_libreoffice.error().message();
    EXPECT_EQ(*from_libreoffice, numbered_one(fixture_blocks()));

    // pandoc writes headings and lists as formatted text, with no styles or list tables, so only
    // the words come through.
    if (!installed("pandoc")) GTEST_SKIP() << "pandoc is not installed";
    const fs::path made = folder_ / "pandoc.rtf";
    ASSERT_EQ(run("pandoc -s -o " + quoted(made) + " " +
                  quoted(test_data_folder() / "docx" / "fixture.md")),
              0);
    const std::string pandoc = slurp(made);
    const auto from_pandoc = read(vorn::as_bytes(pandoc));
    ASSERT_TRUE(from_pandoc);
    std::vector<std::string> words;
    for (const Block& block : *from_pandoc) {
        std::string text = block.lines.front();
        const size_t tab = text.find('\t');
        words.push_back(tab == std::string::npos ? text : text.substr(tab + 1));
    }
    std::vector<std::string> want;
    for (const Block& block : fixture_blocks())
        want.push_back(block.lines.front());
    EXPECT_EQ(words, want);
    EXPECT_EQ(from_pandoc->at(1).marks, fixture_blocks().at(1).marks);
}

}  // namespace
}  // namespace penloft::core::rtf
