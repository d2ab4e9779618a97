// Blocks written as RTF: exact text for headings, lists, marks and escapes.
#include <gtest/gtest.h>

#include "block_printer.h"
#include "penloft/core/rtf/writer.h"

namespace penloft::core::rtf {
namespace PENLOFT_FILE_LOCAL {

using import::Block;
using import::BlockMark;
using import::ListItem;
constexpr Mark E = Mark::Emphasis, S = Mark::Strong, U = Mark::Underline, D = Mark::Deleted;

const std::string header = "{\\rtf1\\ansi\\ansicpg1252\\uc1\n";

// Expected table entry for one list level, with j counted from 0. The indent grows by 720 a level,
// from 720 at j = 0 to 6480 at j = 8, and the three bullets repeat, so j = 8 is a square like j =
// 2.
std::string level(int j, bool numbered) {
    const std::string indent = std::to_string(720 * (j + 1));
    const char* names[] = {"disc", "circle", "square"};
    const char* codes[] = {"8226", "9702", "9642"};
    // In RTF, number format 0 is decimal and 23 is a bullet.
    const std::string nfc = numbered ? "0" : "23";
    std::string out = "{\\listlevel\\levelnfc" + nfc + "\\levelnfcn" + nfc +
                      "\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat1\\levelspace360"
                      "\\levelindent0{\\*\\levelmarker ";
    if (numbered) {
        // Room for two hex digits and the terminating NUL. The digits are the placeholder for this
        // level's own number, so j = 1 gives \'01. The \'02 before it is the length of the label,
        // placeholder and full stop, and \levelnumbers says that the placeholder comes first.
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", j);
        out +=
            std::string("\\{decimal\\}.}{\\leveltext\\'02\\'") + hex + ".;}{\\levelnumbers\\'01;}";
    } else {
        out += std::string("\\{") + names[j % 3] + "\\}}{\\leveltext\\'01\\uc0\\u" + codes[j % 3] +
               " ;}{\\levelnumbers;}";
    }
    return out + "\\fi-360\\li" + indent + "\\lin" + indent + " }";
}

// A list whose levels in `numbered` are numbered and the rest bulleted.
std::string list(int id, std::initializer_list<int> numbered = {}) {
    std::string out = "{\\list\\listtemplateid" + std::to_string(id) + "\\listhybrid";
    // All nine levels are written, however few of them the items use.
    for (int j = 0; j < 9; ++j)
        out += level(j, std::find(numbered.begin(), numbered.end(), j) != numbered.end());
    return out + "{\\listname ;}\\listid" + std::to_string(id) + "}";
}

// A paragraph's \ls number refers to an entry of this table, which in turn names the list. Both
// carry the same number here, counted from 1, so count must equal the number of lists in the list
// table.
std::string overrides(int count) {
    std::string out = "{\\*\\listoverridetable";
    for (int d = 1; d <= count; ++d)
        out += "{\\listoverride\\listid" + std::to_string(d) + "\\listoverridecount0\\ls" +
               std::to_string(d) + "}";
    return out + "}\n";
}

Block para(std::string text, std::vector<BlockMark> marks = {}) {
    return Block{{std::move(text)}, std::move(marks), {}, {}};
}
// Number comes before depth, and both are plain integers, so swapped arguments would compile.
Block item(std::string text, uint32_t number, uint8_t depth, bool ordered) {
    return Block{{std::move(text)}, {}, ListItem{number, depth, ordered}, {}};
}

TEST(RtfWriter, TheWorkedExample) {
    const std::vector<Block> blocks = {Block{{"Title"}, {}, {}, 1}, item("x", 1, 1, false),
                                       para("a", {{0, 0, 1, E}})};
    // The heading brings in the stylesheet and the item brings in the list and override tables, in
    // that order before the paragraphs. The item's depth 1 becomes \ilvl0.
    EXPECT_EQ(write(blocks),
              header +
                  "{\\stylesheet{\\s0 Normal;}{\\s1\\b\\fs48 heading 1;}{\\s2\\b\\fs40 heading 2;}"
                  "{\\s3\\b\\fs32 heading 3;}{\\s4\\b\\fs28 heading 4;}{\\s5\\b\\fs26 heading 5;}"
                  "{\\s6\\b\\fs26 heading 6;}}\n"
                  "{\\*\\listtable" +
                  list(1) + "}\n" + overrides(1) +
                  "\\pard\\plain\\s1\\b\\fs48 Title\\par\n"
                  "\\pard\\plain\\li720\\fi-360\\ls1\\ilvl0 {\\pntext \\u8226?\\tab}x\\par\n"
                  "\\pard\\plain {\\i a}\\par\n}");
}

TEST(RtfWriter, Paragraphs) {
    struct Case {
        const char* name;
        Block block;
        std::string paragraph;
    };
    // Codes above 32767 are written as negative numbers: U+FFFD is 65533 - 65536 = -3, and U+1F600
    // becomes its surrogates D83D and DE00, -10179 and -8704. Apart from the tab, control
    // characters are dropped, including the carriage return. The literal is split after \x7f
    // because the c would be read as another hex digit.
    const Case cases[] = {
        {"braces and backslashes", para("a{b}c\\d"), "\\pard\\plain a\\{b\\}c\\\\d\\par\n"},
        {"a tab and other controls",
         para("a\tb\x01\x7f"
              "c\rd"),
         "\\pard\\plain a\\tab b"
         "cd\\par\n"},
        {"beyond ASCII", para("\u00e9\u20ac\ufffd\U0001F600"),
         "\\pard\\plain \\u233?\\u8364?\\u-3?\\u-10179?\\u-8704?\\par\n"},
        {"two lines", Block{{"one", "two"}, {{1, 0, 3, U}}, {}, {}},
         "\\pard\\plain one\\line {\\ul two}\\par\n"},
        {"marks nest, the longer outside", para("abcd", {{0, 0, 4, D}, {0, 1, 2, S}}),
         "\\pard\\plain {\\strike a{\\b b}cd}\\par\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(write({c.block}), header + c.paragraph + "}");
    }
}

TEST(RtfWriter, AHeadingLeavesOutItsStrongMarks) {
    // The heading style is bold already, so a strong group would repeat it; the emphasis on the
    // same characters is kept.
    const std::string rtf = write({Block{{"Both"}, {{0, 0, 4, S}, {0, 0, 4, E}}, {}, 1}});
    EXPECT_NE(rtf.find("\\pard\\plain\\s1\\b\\fs48 {\\i Both}\\par\n"), std::string::npos) << rtf;
}

TEST(RtfWriter, EmptyAndPlainBlocksWriteNoTables) {
    // With no blocks the header is closed at once, which is still a complete RTF group.
    EXPECT_EQ(write({}), header + "}");
    EXPECT_EQ(write({para("a")}), header + "\\pard\\plain a\\par\n}");
}

TEST(RtfWriter, ListsSplitWhereTheirItemsDoNotJoin) {
    struct Case {
        const char* name;
        std::vector<Block> blocks;
        std::string tables;
        std::vector<std::string> paragraphs;
    };
    // A paragraph, or a change of kind at the same depth, starts a new list; a change of depth
    // does not. The item after the paragraph moves to list 2 but keeps its label 3. In the last
    // case only depth 2 is ordered, so list(1, {1}) numbers the level with index 1 and leaves the
    // unused ones bulleted.
    const Case cases[] = {
        {"a paragraph between items",
         {item("a", 1, 1, true), item("b", 2, 1, true), para("p"), item("c", 3, 1, true)},
         "{\\*\\listtable" + list(1, {0}) + list(2, {0}) + "}\n" + overrides(2),
         {"\\pard\\plain\\li720\\fi-360\\ls1\\ilvl0 {\\pntext 1.\\tab}a\\par\n",
          "\\pard\\plain\\li720\\fi-360\\ls1\\ilvl0 {\\pntext 2.\\tab}b\\par\n",
          "\\pard\\plain p\\par\n",
          "\\pard\\plain\\li720\\fi-360\\ls2\\ilvl0 {\\pntext 3.\\tab}c\\par\n"}},
        {"another kind at one depth",
         {item("a", 1, 1, false), item("b", 1, 1, true)},
         "{\\*\\listtable" + list(1) + list(2, {0}) + "}\n" + overrides(2),
         {"\\pard\\plain\\li720\\fi-360\\ls1\\ilvl0 {\\pntext \\u8226?\\tab}a\\par\n",
          "\\pard\\plain\\li720\\fi-360\\ls2\\ilvl0 {\\pntext 1.\\tab}b\\par\n"}},
        {"a numbered level under a bulleted one",
         {item("a", 1, 1, false), item("b", 5, 2, true), item("c", 1, 3, false)},
         "{\\*\\listtable" + list(1, {1}) + "}\n" + overrides(1),
         {"\\pard\\plain\\li720\\fi-360\\ls1\\ilvl0 {\\pntext \\u8226?\\tab}a\\par\n",
          "\\pard\\plain\\li1440\\fi-360\\ls1\\ilvl1 {\\pntext 5.\\tab}b\\par\n",
          "\\pard\\plain\\li2160\\fi-360\\ls1\\ilvl2 {\\pntext \\u9642?\\tab}c\\par\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string want = header + c.tables;
        for (const std::string& p : c.paragraphs)
            want += p;
        EXPECT_EQ(write(c.blocks), want + "}");
    }
}

TEST(RtfWriter, AnItemThatIsAlsoAHeadingIsAHeading) {
    Block block = item("h", 1, 1, true);
    block.heading = 2;
    // The list is dropped entirely: there is a stylesheet but no list table, label or \ls.
    EXPECT_EQ(write({block}),
              header +
                  "{\\stylesheet{\\s0 Normal;}{\\s1\\b\\fs48 heading 1;}{\\s2\\b\\fs40 heading 2;}"
                  "{\\s3\\b\\fs32 heading 3;}{\\s4\\b\\fs28 heading 4;}{\\s5\\b\\fs26 heading 5;}"
                  "{\\s6\\b\\fs26 heading 6;}}\n\\pard\\plain\\s2\\b\\fs40 h\\par\n}");
}

TEST(RtfWriter, DepthsAndLevelsOutOfRangeWriteAsTheNearest) {
    Block heading{{"h"}, {}, {}, 9};
    const std::string rtf = write({item("deep", 1, 12, false), item("none", 1, 0, false), heading});
    // Depth 12 is written as 9, giving \ilvl8, an indent of 9 * 720 = 6480 and the third bullet,
    // as 8 % 3 is 2. Depth 0 becomes 1 and heading level 9 becomes 6.
    EXPECT_NE(rtf.find("\\li6480\\fi-360\\ls1\\ilvl8 {\\pntext \\u9642?\\tab}deep"),
              std::string::npos)
        << rtf;
    EXPECT_NE(rtf.find("\\li720\\fi-360\\ls1\\ilvl0 {\\pntext \\u8226?\\tab}none"),
              std::string::npos)
        << rtf;
    EXPECT_NE(rtf.find("\\s6\\b\\fs26 h\\par"), std::string::npos) << rtf;
}

}  // namespace
}  // namespace penloft::core::rtf
