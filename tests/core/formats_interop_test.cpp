// Files of the shapes other programs write, made by those programs when they are installed, and
// read whole: LibreOffice's DOCX and RTF of a small document with a page-number header and
// footer, outline-numbered headings, special hyphens, a footnote and a table
// (tests/data/interop/shapes.fodt); pandoc's DOCX of a table and a footnote. Each check is
// skipped with a message when its program is absent.
#include "block_printer.h"
#include "interop_support.h"
#include "penloft/core/docx/read.h"
#include "penloft/core/rtf/reader.h"
#include "tests/data_folder.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test::interop;
using import::Block;

const std::string body = "A co\u2011op, don\u2019t, hy\u00ADphen and a note";

class FormatsInterop : public InteropTest {
protected:
    // The shapes document converted by LibreOffice to `to`, as bytes. A profile per format, since
    // the tests run at once and LibreOffice refuses a profile another instance holds.
    std::string libreoffice_shapes(const std::string& to) {
        const fs::path source = test_data_folder() / "interop" / "shapes.fodt";
        EXPECT_EQ(soffice_convert("formats-interop-" + to, to, folder_, {source}), 0);
        return slurp(folder_ / ("shapes." + to));
    }
};

TEST_F(FormatsInterop, LibreOfficeDocxReadsWhole) {
    if (!installed("soffice")) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    const std::string file = libreoffice_shapes("docx");
    const auto blocks = docx::read(vorn::as_bytes(file));
    ASSERT_TRUE(blocks) << blocks.error().message();
    EXPECT_EQ(*blocks,
              (std::vector<Block>{heading("Intro", 1), line(body + "[1]."), heading("Table", 2),
                                  line("Name\tValue"), line("alpha\t1"), line("After the table."),
                                  heading("Notes", 1), line("[1]\tSaid.")}));
}

TEST_F(FormatsInterop, LibreOfficeRtfReadsWhole) {
    if (!installed("soffice")) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    const std::string file = libreoffice_shapes("rtf");
    const auto blocks = rtf::read(vorn::as_bytes(file));
    ASSERT_TRUE(blocks) << blocks.error().message();
    // The footnote gathered at the end, as from the DOCX.
    EXPECT_EQ(*blocks,
              (std::vector<Block>{heading("Intro", 1), line(body + "[1]."), heading("Table", 2),
                                  line("Name\tValue"), line("alpha\t1"), line("After the table."),
                                  heading("Notes", 1), line("[1]\tSaid.")}));
}

TEST_F(FormatsInterop, PandocDocxReadsWhole) {
    if (!installed("pandoc")) GTEST_SKIP() << "pandoc is not installed";
    const fs::path source = folder_ / "shapes.md";
    put(source,
        "Before[^1].\n\n| Name | Value |\n|------|-------|\n| alpha | 1 |\n\nAfter.\n\n"
        "[^1]: Said.\n");
    const fs::path made = folder_ / "shapes.docx";
    ASSERT_EQ(run("pandoc -o " + quoted(made) + " " + quoted(source)), 0);
    const std::string file = slurp(made);
    const auto blocks = docx::read(vorn::as_bytes(file));
    ASSERT_TRUE(blocks) << blocks.error().message();
    EXPECT_EQ(*blocks,
              (std::vector<Block>{line("Before[1]."), line("Name\tValue"), line("alpha\t1"),
                                  line("After."), heading("Notes", 1), line("[1] Said.")}));
}

}  // namespace
}  // namespace penloft::core
