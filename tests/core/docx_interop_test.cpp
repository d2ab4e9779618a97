// Our DOCX files against the programs people open them with, when they are installed: the zip
// and XML checkers accept them, LibreOffice turns them into the text of our plain-text export,
// pandoc sees their headings, lists and marks, and the files those programs write import into
// the blocks they were made from. Each check is skipped with a message when its program is
// absent; LibreOffice starts once.
#include "interop_support.h"
#include "penloft/core/docx/read.h"
#include "penloft/core/docx/write.h"
#include "penloft/core/export/plain_text.h"
#include "tests/data_folder.h"

namespace penloft::core::docx {
namespace PENLOFT_FILE_LOCAL {

using namespace test::interop;
using import::Block;
constexpr Mark U = Mark::Underline;

class DocxInterop : public InteropTest {
protected:
    fs::path write_ours(const std::vector<Block>& blocks, const char* name) {
        const vorn::Bytes bytes = write(blocks);
        const fs::path path = folder_ / name;
        put(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        return path;
    }
};

TEST_F(DocxInterop, ZipAndXmlCheckersAcceptOurFile) {
    if (!installed("unzip") || !installed("xmllint"))
        GTEST_SKIP() << "unzip or xmllint is not installed";
    const fs::path file = write_ours(fixture_blocks(), "ours.docx");
    EXPECT_EQ(run("unzip -t " + quoted(file)), 0);
    ASSERT_EQ(run("unzip -o -d " + quoted(folder_ / "parts") + " " + quoted(file)), 0);
    for (const char* part : {"[Content_Types].xml", "_rels/.rels", "word/_rels/document.xml.rels",
                             "word/styles.xml", "word/document.xml", "word/numbering.xml"})
        EXPECT_EQ(run("xmllint --noout " + quoted(folder_ / "parts" / part)), 0) << part;
}

TEST_F(DocxInterop, LibreOfficeShowsOurPlainText) {
    if (!installed("soffice")) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    std::vector<Block> marked = fixture_blocks();
    marked.push_back(line("a tab\there, & <angles>", {{0, 2, 5, U}}));
    marked.push_back(Block{.lines = {"two", "lines"}, .marks = {}, .list = {}, .heading = {}});
    const std::vector<std::vector<Block>> documents = {
        fixture_blocks(),
        marked,
        {item("alone", 4, 1, true), item("next", 5, 1, true), heading("Deep", 6)},
    };
    std::vector<fs::path> files;
    for (size_t i = 0; i < documents.size(); ++i)
        files.push_back(write_ours(documents[i], ("doc" + std::to_string(i) + ".docx").c_str()));
    ASSERT_EQ(soffice_convert("docx-interop-profile", "txt:Text", folder_ / "text", files), 0);
    for (size_t i = 0; i < documents.size(); ++i) {
        const fs::path text = folder_ / "text" / ("doc" + std::to_string(i) + ".txt");
        ASSERT_TRUE(fs::exists(text)) << text;
        EXPECT_EQ(shown_lines(slurp(text)), shown_lines(export_::plain_text(documents[i])))
            << "document " << i;
    }
}

TEST_F(DocxInterop, PandocReadsOurHeadingsListsAndMarks) {
    if (!installed("pandoc")) GTEST_SKIP() << "pandoc is not installed";
    std::vector<Block> blocks = fixture_blocks();
    blocks.push_back(line("under", {{0, 0, 5, U}}));
    const fs::path file = write_ours(blocks, "ours.docx");
    const fs::path markdown = folder_ / "ours.md";
    ASSERT_EQ(run("pandoc -f docx -t markdown -o " + quoted(markdown) + " " + quoted(file)), 0);
    EXPECT_EQ(slurp(markdown),
              "# A Title\n\nSome *emphasis* and **strong** text.\n\n## Lists\n\n-   one\n\n"
              "-   two\n\n    -   deeper\n\nBetween.\n\n1.  first\n\n2.  second\n\n    1.  "
              "inner\n\n3.  third\n\n[under]{.underline}\n");
}

TEST_F(DocxInterop, FilesOfOtherProgramsImportIntoTheirBlocks) {
    const fs::path data = test_data_folder() / "docx";
    // Made by LibreOffice from our file of the fixture's blocks.
    const std::string libreoffice = slurp(data / "libreoffice.docx");
    const auto from_libreoffice = read(vorn::as_bytes(libreoffice));
    ASSERT_TRUE(from_libreoffice) << from_libreoffice.error().message();
    EXPECT_EQ(*from_libreoffice, fixture_blocks());

    if (!installed("pandoc")) GTEST_SKIP() << "pandoc is not installed";
    const fs::path made = folder_ / "pandoc.docx";
    ASSERT_EQ(run("pandoc -o " + quoted(made) + " " + quoted(data / "fixture.md")), 0);
    const std::string pandoc = slurp(made);
    const auto from_pandoc = read(vorn::as_bytes(pandoc));
    ASSERT_TRUE(from_pandoc) << from_pandoc.error().message();
    EXPECT_EQ(*from_pandoc, fixture_blocks());
}

}  // namespace
}  // namespace penloft::core::docx
