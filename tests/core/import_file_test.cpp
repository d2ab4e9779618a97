// Importing a file by its extension: which reader a name picks, what the plain-text reader makes
// of a file, and the errors that name the file.
#include "penloft/core/import/import_file.h"
#include "penloft/core/import/text_encoding.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "doc_shape.h"
#include "docx_support.h"
#include "penloft/core/docx/read.h"
#include "penloft/core/docx/write.h"
#include "penloft/core/html/reader.h"
#include "penloft/core/markdown/read.h"
#include "penloft/core/rtf/reader.h"
#include "tests/data_folder.h"

namespace penloft::core::import {
namespace PENLOFT_FILE_LOCAL {

namespace fs = std::filesystem;

TEST(ImportMarks, NormalizeMergesDropsAndSorts) {
    constexpr Mark E = Mark::Emphasis, S = Mark::Strong;
    const struct {
        const char* what;
        std::vector<BlockMark> in;
        std::vector<BlockMark> out;
    } cases[] = {
        {"empty ranges go", {{0, 3, 3, E}, {0, 4, 2, S}}, {}},
        {"touching ranges of one mark merge", {{0, 3, 6, E}, {0, 0, 3, E}}, {{0, 0, 6, E}}},
        {"overlapping ranges merge to the farther end",
         {{0, 0, 5, E}, {0, 2, 4, E}},
         {{0, 0, 5, E}}},
        {"two marks over one range stay two",
         {{0, 0, 3, S}, {0, 0, 3, E}},
         {{0, 0, 3, E}, {0, 0, 3, S}}},
        {"ranges on other lines never merge",
         {{1, 0, 2, E}, {0, 2, 4, E}},
         {{0, 2, 4, E}, {1, 0, 2, E}}},
        {"sorted by line, start, end, mark",
         {{0, 4, 5, E}, {0, 1, 9, S}, {0, 1, 3, E}},
         {{0, 1, 3, E}, {0, 1, 9, S}, {0, 4, 5, E}}},
    };
    for (const auto& c : cases) {
        // The call changes its argument in place and the table is const, so each case works on a
        // copy.
        std::vector<BlockMark> marks = c.in;
        normalize_marks(marks);
        EXPECT_EQ(marks, c.out) << c.what;
    }
}

TEST(ImportTable, TheExtensionPicksTheReader) {
    // The choice rests on the path alone, and no file needs to exist. Only the last extension of
    // the last component counts, so the ".md" of a folder and the ".tar" of an archive are
    // ignored. A name that is nothing but a leading dot and letters has no extension, and case
    // matters no more than in "Notes.TXT".
    const struct {
        const char* path;
        Reader reader;
    } cases[] = {
        {"Notes.TXT", read_plain_text},
        {"notes.text", read_plain_text},
        {"dir.md/notes.txt", read_plain_text},
        {"archive.tar.txt", read_plain_text},
        {"Letter.Rtf", read_rtf},
        {"Report.DOCX", read_docx},
        {".txt", nullptr},
        {"README", nullptr},
        {"notes.", nullptr},
        {"notes.odt", nullptr},
        {"notes.txt/..", nullptr},
        {"/", nullptr},
        {"notes.t\xC3\x9Dt", nullptr},
        {"notes.t\xFFt", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reader_for(c.path), c.reader) << c.path;
}

TEST(ImportTable, PlainTextIsCutIntoParagraphsOfLines) {
    using Lines = std::vector<std::vector<std::string>>;
    // One blank line anywhere changes how the whole text is cut: lines then stay together as a
    // paragraph, and a run of blank lines separates once. In "a\r\nb\r\rc" the CRLF is one line
    // end and the two CRs are two, which makes the blank line before "c". Even an empty text gives
    // one block with one empty line. A byte-order mark is dropped at the start only.
    const struct {
        std::string text;
        Lines blocks;
    } cases[] = {
        {"", {{""}}},
        {"a\n\nb", {{"a"}, {"b"}}},
        {"a\n\n\n\nb", {{"a"}, {"b"}}},
        {"a\nb\n\nc", {{"a", "b"}, {"c"}}},
        {"a\r\nb\r\rc", {{"a", "b"}, {"c"}}},
        {"a\n\n", {{"a"}, {""}}},
        {"\n\na", {{""}, {"a"}}},
        // Without a blank line anywhere, every line is a paragraph.
        {"a\nb", {{"a"}, {"b"}}},
        {"a\r\nb\rc\r\n", {{"a"}, {"b"}, {"c"}}},
        {"a\n", {{"a"}}},
        {"\na", {{""}, {"a"}}},
        {"\xEF\xBB\xBFz", {{"z"}}},
        {"z\xEF\xBB\xBF", {{"z\xEF\xBB\xBF"}}},
    };
    for (const auto& c : cases) {
        const ReadResult blocks = read_plain_text(vorn::as_bytes(c.text));
        // This must be an ASSERT, since the loop below dereferences the result.
        ASSERT_TRUE(blocks.has_value()) << c.text;
        Lines lines;
        for (const Block& block : *blocks) {
            EXPECT_TRUE(block.marks.empty() && !block.list && !block.heading);
            lines.push_back(block.lines);
        }
        EXPECT_EQ(lines, c.blocks) << c.text;
    }
}

// UTF-16 by its byte-order mark; what is not UTF-8 as Windows-1252, with a notice. Markdown is
// decoded alike.
TEST(ImportTable, TextInOtherEncodingsIsDecoded) {
    // Strings holding NUL bytes are given their length, or they would end at the first one. In the
    // little-endian case the mark takes 2 bytes, two letters 4, and the pair D83D DE00 the last 4,
    // giving U+1F600. In the 7-byte case the lone D800 and the leftover "y" each become U+FFFD.
    // The bytes 93 and 94 are curly quotes in Windows-1252 but controls in Latin-1.
    const struct {
        const char* what;
        std::string bytes;
        std::string text;
        bool noticed;
    } cases[] = {
        {"UTF-8", "caf\xC3\xA9", "caf\u00E9", false},
        {"UTF-16 little endian", std::string("\xFF\xFE" "c\0\xE9\0=\xD8\0\xDE", 10),
         "c\u00E9\U0001F600", false},
        {"UTF-16 big endian", std::string("\xFE\xFF\0c\0\xE9", 6), "c\u00E9", false},
        {"UTF-16 with an unpaired surrogate and an odd byte",
         std::string("\xFF\xFE\x00\xD8x\0y", 7), "\uFFFDx\uFFFD", false},
        {"Latin-1", "caf\xE9", "caf\u00E9", true},
        {"Windows-1252 quotes", "\x93q\x94", "\u201Cq\u201D", true},
    };
    for (const auto& c : cases) {
        for (const Reader reader : {read_plain_text, read_markdown}) {
            // The notices are made anew for each reader, so one left by the plain-text reader
            // cannot pass for one of the Markdown reader.
            Notices notices;
            const ReadResult blocks = reader(vorn::as_bytes(c.bytes), &notices);
            ASSERT_TRUE(blocks.has_value()) << c.what;
            // Exactly one block must exist before front() is used on the next line.
            ASSERT_EQ(blocks->size(), 1u) << c.what;
            EXPECT_EQ(blocks->front().lines, std::vector<std::string>{c.text}) << c.what;
            EXPECT_EQ(notices, c.noticed ? Notices{std::string(windows_1252_notice)} : Notices{})
                << c.what;
        }
    }
}

// No reader keeps a control character but tab and line ends: each drops NUL, U+0001, ESC, DEL
// and the C1 controls the same way.
TEST(ImportTable, EveryReaderDropsControlCharacters) {
    // The length 3 keeps the NUL in the string. The literals are split so that the hex escapes do
    // not take in the letters "c" to "f" after them. C2 85 is U+0085 in UTF-8, so it must go as a
    // whole; dropping one byte would leave broken text.
    const std::string text = std::string("a\0b", 3) +
                             "\x01"
                             "c\x1B"
                             "d\x7F"
                             "e\xC2\x85"
                             "f g";
    const std::string want = "abcdef g";
    // Lines of all blocks are put in one list, so a stray extra block shows up as well. A failed
    // read gives an empty list, which fails the comparison instead of dereferencing an error.
    const auto lines_of = [](const ReadResult& blocks) {
        std::vector<std::string> lines;
        if (blocks)
            for (const Block& block : *blocks)
                lines.insert(lines.end(), block.lines.begin(), block.lines.end());
        return lines;
    };
    const std::vector<std::string> one = {want};
    EXPECT_EQ(lines_of(read_plain_text(vorn::as_bytes(text))), one) << "plain text";
    EXPECT_EQ(lines_of(read_markdown(vorn::as_bytes(text))), one) << "Markdown";
    EXPECT_EQ(lines_of(html::read("<p>" + text + "</p>")), one) << "HTML";
    const std::string rtf = "{\\rtf1 a\\'00b\\'01c\\'1bd\\'7fe\\u133?f g}";
    EXPECT_EQ(lines_of(rtf::read(vorn::as_bytes(rtf))), one) << "RTF";
    const vorn::Bytes docx = docx::write({Block{{text}, {}, {}, {}}});
    // The writer drops them too; a package from elsewhere may hold them as references.
    EXPECT_EQ(lines_of(docx::read(docx)), one) << "DOCX";
    // Here the controls reach the reader itself, as decimal and hex references: 1, 1B, 127 and 85.
    // The package is built by hand because the document writer would have removed them first.
    const vorn::Bytes referenced =
        test::zip_package({.document = test::document_xml(
                               "<w:p><w:r><w:t>a&#1;b&#x1B;c&#127;d&#x85;e</w:t></w:r></w:p>")});
    EXPECT_EQ(lines_of(docx::read(referenced)), std::vector<std::string>{"abcde"}) << "DOCX";
}

// A byte-order mark opening a file is no part of its text, nor does it hide a heading.
// LibreOffice's files of tests/data/rtf/symbol_fonts.fodt: a check mark and a smile set in
// Wingdings, alpha and greater-or-equal in Symbol, each written as the font's private-use codes.
TEST(ImportTable, SymbolFontsReadAsTheCharactersTheirPicturesStandFor) {
    for (const char* file : {"rtf/symbol_fonts.rtf", "docx/symbol_fonts.docx"}) {
        const auto imported = import_file(test_data_folder() / file);
        ASSERT_TRUE(imported.has_value()) << file;
        // Both formats must give the same shape: two paragraphs with the pictures as plain Unicode
        // characters in the running text.
        EXPECT_EQ(test::shape(imported->document),
                  "seq[ \"Done \u2714 and smile \u263A.\" para \"Angle \u03B1\u2265 end.\" ]")
            << file;
    }
}

TEST(ImportTable, AByteOrderMarkIsDropped) {
    // A mark left in place would stand before the "#", which would then no longer open the line,
    // and the first block would be a paragraph.
    const auto blocks = read_markdown(vorn::as_bytes("\xEF\xBB\xBF# Title\n\ntext"));
    ASSERT_TRUE(blocks);
    ASSERT_EQ(blocks->size(), 2u);
    EXPECT_EQ(blocks->front(), (Block{{"Title"}, {}, {}, 1}));
}

// Gives each test real files in a folder of its own process, made before the test and removed with
// everything in it afterwards.
class ImportFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's files.
        folder_ = fs::temp_directory_path() / ("penloft-import-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Binary mode writes the bytes exactly as given, line ends included. The stream is a
    // temporary, so the file is closed before the path is returned and can be imported in the same
    // expression.
    fs::path write(const std::string& name, const std::string& content) const {
        const fs::path path = folder_ / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    fs::path folder_;
};

TEST_F(ImportFiles, AFileBecomesADocumentOrAnErrorNamingIt) {
    const auto empty = import_file(write("empty.txt", ""));
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(test::shape(empty->document), "seq[ \"\" ]");
    const auto two = import_file(write("two.TXT", "one\ntwo\n\nthree"));
    ASSERT_TRUE(two.has_value());
    // Lines within a block are joined by a break and blocks by a paragraph boundary, so the blank
    // line in the file decides between the two.
    EXPECT_EQ(test::shape(two->document), "seq[ \"one\" break \"two\" para \"three\" ]");
    EXPECT_TRUE(two->notices.empty());
    const vorn::Bytes package =
        docx::write({Block{.lines = {"a", "b"}, .marks = {}, .list = {}, .heading = 1}});
    const auto word = import_file(write("Word.docx", std::string(vorn::as_text(package))));
    ASSERT_TRUE(word.has_value()) << word.error().message();
    // Heading level 1 becomes a section in the document, and the two lines of the heading stay
    // together with a break between them.
    EXPECT_EQ(test::shape(word->document), "seq[ section1 \"a\" break \"b\" ]");
    // Builds a row of 501 columns: a bar, then 501 times "-|". That width still imports, but with
    // a notice.
    std::string wide = "|";
    for (int c = 0; c < 501; ++c)
        wide += "-|";
    const auto table = import_file(write("wide.md", "a\n\n" + wide));
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->notices, Notices{std::string(markdown::wide_table_notice)});
    const auto latin = import_file(write("latin.txt", "caf\xE9"));
    ASSERT_TRUE(latin.has_value());
    EXPECT_EQ(test::shape(latin->document), "seq[ \"caf\u00E9\" ]");
    // The notice raised while decoding must travel through import_file to the caller along with
    // the document.
    EXPECT_EQ(latin->notices, Notices{std::string(windows_1252_notice)});

    // The name has a known extension, so a reader is found and the import fails only when the
    // folder is read as a file.
    fs::create_directory(folder_ / "folder.txt");
    // The extension decides and the content is checked afterwards: plain words named .rtf are
    // refused by the RTF reader, not read as text. Messages give the file name without its folder,
    // and the byte FF in a name is shown as U+FFFD. README and the .odt with the bad byte are not
    // created, yet they are refused for lack of a reader, not as missing. The last message is
    // built from the error code because its wording depends on the platform.
    const struct {
        fs::path path;
        std::string message;
    } refusals[] = {
        {write("renamed.rtf", "plain words"), "could not import renamed.rtf: not an RTF file"},
        {write("renamed.docx", "plain words"), "could not import renamed.docx: not a Word file"},
        {write("notes.odt", "x"), "no reader for notes.odt"},
        {folder_ / "README", "no reader for README"},
        {folder_ / "bad\xFF.odt", "no reader for bad\xEF\xBF\xBD.odt"},
        {folder_ / "missing.txt",
         "could not read missing.txt: " +
             std::make_error_code(std::errc::no_such_file_or_directory).message()},
    };
    for (const auto& c : refusals) {
        const auto refused = import_file(c.path);
        ASSERT_FALSE(refused.has_value()) << c.path;
        EXPECT_EQ(refused.error().message(), c.message);
    }
    const auto folder = import_file(folder_ / "folder.txt");
    ASSERT_FALSE(folder.has_value());
    // Only the kind of error is checked here, not its wording.
    EXPECT_TRUE(folder.error().get<ImportError::Read>());
}

}  // namespace
}  // namespace penloft::core::import
