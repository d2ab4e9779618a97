// Our DOCX files against the programs people open them with, when they are installed: the zip
// and XML checkers accept them, LibreOffice turns them into the text of our plain-text export,
// pandoc sees their headings, lists and marks, and the files those programs write import into
// the blocks they were made from. Each check is skipped with a message when its program is
// absent; LibreOffice starts once.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "penloft/core/docx/read.h"
#include "penloft/core/docx/write.h"
#include "penloft/core/export/plain_text.h"

namespace penloft::core::docx {
namespace {

namespace fs = std::filesystem;
using import::Block;
using import::ListItem;

constexpr Mark E = Mark::Emphasis, S = Mark::Strong, U = Mark::Underline;

bool installed(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

int run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

Block line(std::string text, std::vector<import::BlockMark> marks = {}) {
    return Block{.lines = {std::move(text)}, .marks = std::move(marks), .list = {}, .heading = {}};
}

Block item(std::string text, uint32_t number, uint8_t depth, bool ordered) {
    Block block = line(std::move(text));
    block.list = ListItem{.number = number, .depth = depth, .ordered = ordered};
    return block;
}

Block heading(std::string text, uint8_t level) {
    Block block = line(std::move(text));
    block.heading = level;
    return block;
}

// The blocks of tests/data/docx/fixture.md, which the programs' own files are made from.
std::vector<Block> fixture_blocks() {
    return {
        heading("A Title", 1),
        line("Some emphasis and strong text.", {{0, 5, 13, E}, {0, 18, 24, S}}),
        heading("Lists", 2),
        item("one", 1, 1, false),
        item("two", 2, 1, false),
        item("deeper", 1, 2, false),
        line("Between."),
        item("first", 1, 1, true),
        item("second", 2, 1, true),
        item("inner", 1, 2, true),
        item("third", 3, 1, true),
    };
}

// What a text shows once layout is set aside: lines without indentation, blank lines or a
// byte-order mark, bullets of any shape as "-".
std::vector<std::string> shown_lines(std::string text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string one; std::getline(in, one);) {
        const size_t start = one.find_first_not_of(" \t\r");
        if (start == std::string::npos) continue;
        one = one.substr(start, one.find_last_not_of(" \t\r") + 1 - start);
        for (const std::string_view bullet : {"\u2022 ", "\u25E6 ", "\u25AA ", "\u25CF "})
            if (one.starts_with(bullet)) one = "- " + one.substr(bullet.size());
        lines.push_back(one);
    }
    return lines;
}

class DocxInterop : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("penloft-docx-interop-" + std::to_string(::getpid()) + "-" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path write_ours(const std::vector<Block>& blocks, const char* name) {
        const vorn::Bytes bytes = write(blocks);
        const fs::path path = folder_ / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    fs::path folder_;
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
    std::string files;
    for (size_t i = 0; i < documents.size(); ++i)
        files +=
            " " + quoted(write_ours(documents[i], ("doc" + std::to_string(i) + ".docx").c_str()));
    // A profile of its own, kept between runs: making one costs more than a conversion.
    const fs::path profile = fs::temp_directory_path() / "penloft-docx-interop-profile";
    ASSERT_EQ(run("soffice -env:UserInstallation=file://" + profile.string() +
                  " --headless --convert-to txt:Text --outdir " + quoted(folder_ / "text") + files),
              0);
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
    const fs::path data = fs::path(PENLOFT_TEST_DATA) / "docx";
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
