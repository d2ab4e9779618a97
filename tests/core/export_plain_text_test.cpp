// A document cut into blocks for the writers, the plain-text export, and free names on disk.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "block_printer.h"
#include "doc_builders.h"
#include "penloft/core/export/blocks.h"
#include "penloft/core/export/free_names.h"
#include "penloft/core/export/plain_text.h"

namespace penloft::core::export_ {
namespace PENLOFT_FILE_LOCAL {

using namespace test;
using import::Block;
using import::BlockMark;
using import::ListItem;
// Short names keep the tables of expected blocks below on one line per block.
constexpr Mark E = Mark::Emphasis, S = Mark::Strong, D = Mark::Deleted;

TEST(ExportBlocks, ADocumentAsItsWritersSeeIt) {
    // The pair {{11, 13}} puts take 13 of alt 11 in use, so "second" is exported and "first" is
    // not. Texts 5 and 7 share one block as two lines, because only a line break stands between
    // them, while each section, paragraph and item starts a block of its own.
    Document doc =
        document(seq(1, {section(2, 1), text(3, "Title"), para(4), text(5, "one"), line_break(6),
                         text(7, "two"), para(8), text(9, ""), item(10, true, 1),
                         alt(11, {text(12, "first"), text(13, "second")}), item(14, false, 2),
                         text(15, ""), para(16), text(17, "end")}),
                 {{11, 13}});
    add_mark_range(doc.marks, id(5), S, 1, 3);
    add_mark_range(doc.marks, id(7), S, 0, 2);
    add_mark_range(doc.marks, id(13), E, 0, 6);
    add_mark_range(doc.marks, id(12), D, 0, 5);
    // The qualified name is needed: the variable `blocks` is already in scope in its own
    // initialiser and would hide the function.
    const auto blocks = export_::blocks(doc.root, doc.configuration, doc);
    ASSERT_TRUE(blocks.has_value());
    // Marks land on their own line of the block; the empty paragraph goes, the empty item
    // stays; the take not in use brings nothing.
    const std::vector<Block> want = {
        {{"Title"}, {}, {}, 1},
        {{"one", "two"}, {{0, 1, 3, S}, {1, 0, 2, S}}, {}, {}},
        {{"second"}, {{0, 0, 6, E}}, ListItem{1, 1, true}, {}},
        {{""}, {}, ListItem{1, 2, false}, {}},
        {{"end"}, {}, {}, {}},
    };
    EXPECT_EQ(*blocks, want);
}

// The text before the empty alt does not come out as a partial result: the error, naming the alt,
// takes the place of the whole list.
TEST(ExportBlocks, ABrokenConfigurationExportsNothing) {
    const Document doc = document(seq(1, {text(2, "a"), alt(3, {})}));
    EXPECT_EQ(blocks(doc.root, doc.configuration, doc).error(),
              ConfigurationError(ConfigurationError::EmptyAlt{id(3)}));
}

TEST(ExportPlainText, BlocksAsPlainText) {
    // A mark reads {line, start, end, kind} and a list item {number, level, ordered}. Later lines
    // of an item are indented by the width of its label, four spaces under "10. " and two under "-
    // ", and an empty line gets no indent. The range 0..9 on the four characters of "gone" ends
    // with the line. In the last case 1..4 removes three characters, which are five bytes.
    const struct {
        const char* what;
        std::vector<Block> blocks;
        std::string text;
    } cases[] = {
        {"nothing", {}, ""},
        {"a heading is a plain line",
         {{{"Title"}, {}, {}, 1}, {{"Body"}, {}, {}, {}}},
         "Title\n\nBody\n"},
        {"items of one list keep together",
         {{{"a"}, {}, ListItem{1, 1, false}, {}},
          {{"b"}, {}, ListItem{2, 1, false}, {}},
          {{"c"}, {}, ListItem{1, 2, true}, {}}},
         "- a\n- b\n  1. c\n"},
        {"a second line has no indent outside a list", {{{"x", "y"}, {}, {}, {}}}, "x\ny\n"},
        {"a second line in an item is indented past its label",
         {{{"a", "b", ""}, {}, ListItem{10, 1, true}, {}}},
         "10. a\n    b\n\n"},
        {"an empty item is its label alone", {{{""}, {}, ListItem{3, 1, true}, {}}}, "3.\n"},
        {"deleted text is left out",
         {{{"do not go"}, {{0, 3, 7, D}, {0, 0, 2, E}}, {}, {}}},
         "do go\n"},
        {"a wholly deleted line stays an empty line",
         {{{"a", "gone", "b"}, {{1, 0, 9, D}}, ListItem{1, 1, false}, {}}},
         "- a\n\n  b\n"},
        {"a list after a paragraph",
         {{{"p"}, {}, {}, {}}, {{"i"}, {}, ListItem{1, 1, false}, {}}},
         "p\n\n- i\n"},
        {"characters count, not bytes",
         {{{"d\u00e9j\u00e0 vu"}, {{0, 1, 4, D}}, {}, {}}},
         "d vu\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plain_text(c.blocks), c.text) << c.what;
}

class ExportNames : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder. Removing the folder after each test matters just as much, since a name left
        // behind would count as taken in the next one.
        folder_ = std::filesystem::temp_directory_path() /
                  ("penloft-names-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
};

TEST_F(ExportNames, TheFirstNameNotTaken) {
    // free_path only reports a name and creates nothing, so the test makes each entry itself
    // before asking again. The number follows the whole name, extension included, and starts at 2.
    EXPECT_EQ(free_path(folder_, "Notes.md"), folder_ / "Notes.md");
    std::ofstream(folder_ / "Notes.md") << "x";
    std::ofstream(folder_ / "Notes.md 2") << "x";
    EXPECT_EQ(free_path(folder_, "Notes.md"), folder_ / "Notes.md 3");
    // The link points at nothing. A check that follows links would call the name free, yet the
    // entry exists, so the next number is due.
    std::filesystem::create_symlink(folder_ / "nowhere", folder_ / "Notes.md 3");
    EXPECT_EQ(free_path(folder_, "Notes.md"), folder_ / "Notes.md 4");

    // Unlike free_path, this creates the folder it returns, which is why the same call gives
    // "Export 2" the second time.
    EXPECT_EQ(make_free_folder(folder_, "Export"), folder_ / "Export");
    EXPECT_EQ(make_free_folder(folder_, "Export"), folder_ / "Export 2");
    EXPECT_TRUE(std::filesystem::is_directory(folder_ / "Export 2"));
    // A missing parent is no taken name: the system's error comes back instead of a search through
    // further numbers.
    const auto refused = make_free_folder(folder_ / "missing", "Export");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), std::errc::no_such_file_or_directory);
}

TEST_F(ExportNames, ATitleBecomesOneEntryThatFitsWithItsNumber) {
    EXPECT_EQ(make_free_folder(folder_, "a/b\tc"), folder_ / "a_b_c");
    // With 300 bytes the title is cut to 255. The second folder needs two bytes for " 2", so the
    // title is cut shorter, to 253, and the whole name is 255 bytes again.
    const std::string long_title(300, 'n');
    const auto first = make_free_folder(folder_, long_title);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->filename().string(), std::string(255, 'n'));
    const auto second = make_free_folder(folder_, long_title);
    ASSERT_TRUE(second.has_value()) << second.error().message();
    EXPECT_EQ(second->filename().string(), std::string(253, 'n') + " 2");
    EXPECT_EQ(free_path(folder_, long_title).filename().string(), std::string(253, 'n') + " 3");
}

}  // namespace
}  // namespace penloft::core::export_
