// RTF read into blocks: tokens, destinations, code pages, \u pairs, headings and list items,
// and the writer's output read back.
#include <fstream>

#include <gtest/gtest.h>

#include "block_printer.h"
#include "penloft/core/rtf/reader.h"
#include "penloft/core/rtf/writer.h"
#include "tests/data_folder.h"

namespace penloft::core::rtf {
namespace PENLOFT_FILE_LOCAL {

using import::Block;
using import::BlockMark;
using import::ListItem;
// A mark reads {line, begin, end, kind}, with the end exclusive and offsets counted in characters,
// not bytes. The bold run of "boldplain" is {0, 0, 4, S}, and {0, 0, 2, S} over an accented e and
// an emoji covers two characters that take six bytes.
constexpr Mark E = Mark::Emphasis, S = Mark::Strong, U = Mark::Underline, D = Mark::Deleted;

// A failed read is recorded with EXPECT and becomes an empty vector, because ASSERT cannot be used
// in a function that returns a value. The check is needed even where the result is compared
// afterwards: the symbol font test takes an empty vector for empty text, so a refused input could
// otherwise pass there.
std::vector<Block> read_text(std::string_view rtf) {
    const auto blocks = read(vorn::as_bytes(rtf));
    EXPECT_TRUE(blocks.has_value()) << rtf;
    return blocks.value_or(std::vector<Block>{});
}

// Leaves list and heading unset, so a comparison with it also shows that the reader made neither a
// list item nor a heading of the text.
Block para(std::vector<std::string> lines, std::vector<BlockMark> marks = {}) {
    return Block{std::move(lines), std::move(marks), {}, {}};
}
// The number is 1 whatever the label says, since that is what the reader gives:
// ReadsTheWritersOutputBack writes an item numbered 4 and expects 1. Depth counts from 1, while
// \ilvl in the RTF counts from 0.
Block item(std::string text, uint8_t depth, bool ordered) {
    return Block{{std::move(text)}, {}, ListItem{1, depth, ordered}, {}};
}

// The header must be the lower-case word rtf with version 1. A missing version, version 2 and
// upper case are refused with the same message as empty input and plain text.
TEST(RtfReader, RefusesWhatIsNotRtf) {
    for (const std::string_view bytes : {"", "{\\rtf", "{\\rtf2 a}", "hello world", "{\\RTF1 a}"}) {
        SCOPED_TRACE(bytes);
        const auto blocks = read(vorn::as_bytes(bytes));
        // ASSERT, because error() must not be called on a result that holds a value; a failure
        // here ends the test first.
        ASSERT_FALSE(blocks.has_value());
        EXPECT_EQ(blocks.error().message(), "could not import : not an RTF file");
    }
}

TEST(RtfReader, Text) {
    struct Case {
        const char* name;
        // The views point at string literals, which outlive the test. A NUL has to be written as
        // an RTF escape, since a view made from a literal ends at its first real NUL.
        std::string_view rtf;
        std::vector<Block> blocks;
    };
    const Case cases[] = {
        {"two paragraphs", "{\\rtf1 a\\par b}", {para({"a"}), para({"b"})}},
        {"empty paragraphs go", "{\\rtf1 a\\par\\par\\par b}", {para({"a"}), para({"b"})}},
        {"a bold run", "{\\rtf1\\b bold\\b0 plain}", {para({"boldplain"}, {{0, 0, 4, S}})}},
        {"every mark and plain",
         "{\\rtf1\\i a\\ul b\\strike c\\plain d\\uldb e\\ulnone f}",
         {para({"abcdef"}, {{0, 0, 3, E}, {0, 1, 3, U}, {0, 2, 3, D}, {0, 4, 5, U}})}},
        {"marks end with their group", "{\\rtf1 a{\\b b}c}", {para({"abc"}, {{0, 1, 2, S}})}},
        {"a hex escape", "{\\rtf1 caf\\'e9}", {para({"caf\u00e9"})}},
        {"Windows-1252 quotes; an unassigned byte is a control, dropped",
         "{\\rtf1 \\'93q\\'94\\'81}",
         {para({"\u201cq\u201d"})}},
        {"a Unicode escape drops its fallback", "{\\rtf1 \\u8364?x}", {para({"\u20acx"})}},
        {"no fallback after uc0", "{\\rtf1\\uc0 \\u8364?}", {para({"\u20ac?"})}},
        {"a two-character fallback", "{\\rtf1\\uc2 \\u8364\\'80\\'80x}", {para({"\u20acx"})}},
        {"a surrogate pair", "{\\rtf1 \\u-10179?\\u-8704?}", {para({"\U0001F600"})}},
        {"lone surrogates are lost", "{\\rtf1 a\\u-10179?\\u66?c\\u-8704?d}", {para({"aBcd"})}},
        {"a negative unit", "{\\rtf1 \\u-3?}", {para({"\ufffd"})}},
        {"ignorable destinations leave nothing",
         "{\\rtf1{\\*\\generator anything}{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0;}a}",
         {para({"a"})}},
        {"a field gives its result",
         "{\\rtf1{\\field{\\*\\fldinst X}{\\fldrslt Y}}}",
         {para({"Y"})}},
        {"escaped braces and backslash", "{\\rtf1 \\{\\}\\\\}", {para({"{}\\"})}},
        {"unknown words and control symbols leave nothing",
         "{\\rtf1 a\\nosuchword b\\:c\\|d}",
         {para({"abcd"})}},
        {"a line break and a tab",
         "{\\rtf1 a\\line\\b b\\tab c}",
         {para({"a", "b\tc"}, {{1, 0, 3, S}})}},
        {"a line feed is skipped, an escaped one ends a paragraph",
         "{\\rtf1 a\nb\\\nc}",
         {para({"ab"}), para({"c"})}},
        {"text after the last par", "{\\rtf1 a\\par b", {para({"a"}), para({"b"})}},
        {"unbalanced braces", "{\\rtf1 a}}}b{", {para({"ab"})}},
        {"an overflowing parameter is text",
         "{\\rtf1 \\b99999999999999999999 x}",
         {para({"99999999999999999999 x"}, {{0, 0, 22, S}})}},
        {"a minus without digits is text", "{\\rtf1 \\i- x}", {para({"- x"}, {{0, 0, 3, E}})}},
        {"a bad hex escape", "{\\rtf1 a\\'zzb}", {para({"ab"})}},
        {"a backslash at the end", "{\\rtf1 a\\", {para({"a\\"})}},
        {"hidden text is read", "{\\rtf1 {\\v hidden}}", {para({"hidden"})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_text(c.rtf), c.blocks);
    }
}

TEST(RtfReader, CodePagesDecodeAsTheirOwn) {
    struct Case {
        const char* name;
        std::string_view rtf;
        std::string text;
    };
    // The byte 93 shows why decoding depends on the page: it is a quotation mark in 1251, the
    // first half of a pair in 932 and a dropped control under an unknown page. The halves of a
    // pair arrive as two escapes, so they must be joined before they are decoded. In UTF-8, a lead
    // byte cut off by x becomes U+FFFD and the x is kept.
    const Case cases[] = {
        {"Cyrillic", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2\\'93}",
         "\u041f\u0440\u0438\u0432\u0435\u0442\u201c"},
        {"Greek", "{\\rtf1\\ansicpg1253 \\'e1\\'e2}", "\u03b1\u03b2"},
        {"Shift JIS pairs", "{\\rtf1\\ansicpg932 \\'93\\'fa\\'96\\'7b}", "\u65e5\u672c"},
        {"an unknown code page reads bytes as their value, controls dropped",
         "{\\rtf1\\ansicpg99999 \\'e9\\'93\\'ea}", "\u00e9\u00ea"},
        {"UTF-8 escaped and raw", "{\\rtf1\\ansicpg65001 caf\\'c3\\'a9 \xE2\x80\x94}",
         "caf\u00e9 \u2014"},
        {"UTF-8 cut short", "{\\rtf1\\ansicpg65001 \\'c3x\\'ff}", "\ufffdx\ufffd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_text(c.rtf), std::vector<Block>{para({c.text})});
    }
}

// Text in a font whose glyphs are pictures (Symbol, Wingdings) reads as the characters the
// pictures stand for, whether as bytes or as "\\u" codes in their private-use form.
TEST(RtfReader, SymbolFontsReadAsTheirCharacters) {
    struct Case {
        const char* name;
        std::string_view rtf;
        std::string text;
    };
    // The font follows the group, so the last \'fc of the first case, outside the Wingdings group,
    // is a plain U+00FC again; \plain ends a symbol font too. Code 61692 is F0FC, the byte FC
    // moved into the private-use range: it gives the same check mark as \'fc under Wingdings and
    // stays U+F0FC without it. The code 8226 lies outside that range and is left alone. Font names
    // match in any case, with trailing spaces ignored and nested groups left out.
    const Case cases[] = {
        {"bytes in grouped entries",
         "{\\rtf1{\\fonttbl{\\f0 Times;}{\\f1\\fnil\\fcharset2 Wingdings;}{\\f2 Symbol;}}"
         "\\f0 ok {\\f1\\'fc\\'4a} {\\f2 a\\'b3}\\'fc}",
         "ok \u2714\u263A \u03B1\u2265\u00FC"},
        {"entries one after another, a name in any case",
         "{\\rtf1{\\fonttbl\\f0 Arial;\\f5 wingDings ;}\\f5 l\\f0 l}", "\u25CFl"},
        {"private-use codes, with and without the font",
         "{\\rtf1{\\fonttbl{\\f3{\\*\\panose 0}Wingdings;}}{\\f3\\u61692?}\\u61692?}",
         "\u2714\uF0FC"},
        {"plain text codes stay themselves under a symbol font",
         "{\\rtf1{\\fonttbl{\\f1 Symbol;}}\\f1\\u8226? x\\plain x}", "\u2022 \u03BEx"},
        {"a code with no picture gives nothing", "{\\rtf1{\\fonttbl{\\f1 Symbol;}}\\f1\\'80}",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Block> blocks = read_text(c.rtf);
        // Text that vanishes completely leaves no block at all, so front() may be called only
        // after the empty check.
        EXPECT_EQ(blocks.empty() ? std::string() : blocks.front().lines.front(), c.text);
    }
}

// What is not the body's running text: every header and footer, tracked deletions, binary
// data; notes are gathered at the end as the DOCX reader gathers them.
TEST(RtfReader, RunningHeadsNotesDeletionsAndBinaryData) {
    // A level 1 heading divides the body from the gathered notes; it is expected only where a note
    // was kept, so a footnote inside a header does not produce it.
    const Block notes = Block{{"Notes"}, {}, {}, 1};
    struct Case {
        const char* name;
        std::string_view rtf;
        std::vector<Block> blocks;
    };
    // Notes are numbered in order of appearance, and \chftn beside a reference does not add a
    // second number. The reference takes no mark from the bold around it: in "a[1]b" bold covers 0
    // to 1 and 4 to 5. Inside the note bold is not inherited either, so x is just emphasized. For
    // \bin the count starts after the space that ends the word: \bin4 swallows four opening
    // braces, which would otherwise unbalance the groups, and \bin3 swallows two closing braces
    // and a backslash.
    const Case cases[] = {
        {"every header and footer",
         "{\\rtf1{\\header h}{\\headerl l}{\\headerr r}{\\headerf f}{\\footer F}{\\footerl L}"
         "{\\footerr R}{\\footerf Title page footer\\par}Body}",
         {para({"Body"})}},
        {"a footnote, starred or not, with its number inside",
         "{\\rtf1 A{\\super\\chftn}{\\*\\footnote\\pard\\plain{\\super\\chftn} Said.}b\\par "
         "c{\\footnote\\chftn\\tab Two\\par more}\\par}",
         {para({"A[1]b"}), para({"c[2]"}), notes, para({"[1] Said."}), para({"[2]\tTwo"}),
          para({"more"})}},
        {"a note keeps its marks, the text around it its own",
         "{\\rtf1{\\b a{\\footnote{\\i x}}b}}",
         {para({"a[1]b"}, {{0, 0, 1, S}, {0, 4, 5, S}}), notes, para({"x"}, {{0, 0, 1, E}})}},
        {"a footnote inside a header stays out", "{\\rtf1{\\header h{\\footnote n}}a}",
         {para({"a"})}},
        {"tracked deletions", "{\\rtf1 keep {\\deleted cut }this\\deleted gone\\deleted0 .}",
         {para({"keep this."})}},
        {"binary data by its count", "{\\rtf1 a{\\pict\\bin4 {{{{}b\\bin3 }}\\c}",
         {para({"abc"})}},
        {"a count past the end", "{\\rtf1 a\\bin99 xyz}", {para({"a"})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_text(c.rtf), c.blocks);
    }
}

// LibreOffice's RTF of tests/data/rtf/notes_and_deletions.fodt: a page header and footer, two
// footnotes and a tracked deletion.
TEST(RtfReader, LibreOfficeNotesAndDeletions) {
    // Binary mode keeps the bytes as they are on platforms that translate line ends in text mode.
    std::ifstream file(test_data_folder() / "rtf" / "notes_and_deletions.rtf", std::ios::binary);
    const std::string rtf{std::istreambuf_iterator<char>(file), {}};
    // A file that cannot be opened reads as an empty string; stopping here names that cause
    // instead of showing a mismatch of blocks.
    ASSERT_FALSE(rtf.empty());
    EXPECT_EQ(read_text(rtf),
              (std::vector<Block>{para({"First[1] and kept[2]."}), para({"Last."}),
                                  Block{{"Notes"}, {}, {}, 1}, para({"[1]\tOne note."}),
                                  para({"[2]\tTwo."})}));
}

TEST(RtfReader, WhatMayComeBeforeTheHeader) {
    // A UTF-8 byte order mark or white space may stand before the opening brace, and neither may
    // reach the text.
    for (const std::string_view rtf : {"\xEF\xBB\xBF{\\rtf1 a}", "\r\n \t{\\rtf1 a}"}) {
        SCOPED_TRACE(rtf);
        EXPECT_EQ(read_text(rtf), std::vector<Block>{para({"a"})});
    }
}

TEST(RtfReader, ListItems) {
    struct Case {
        const char* name;
        std::string_view rtf;
        std::vector<Block> blocks;
    };
    // The label decides the kind and is then removed: "1." and "iv." make an ordered item, a
    // bullet or no label an unordered one. Depth is \ilvl plus 1, or without it comes from the
    // indent in steps of 720, so 1440 is depth 2. Results are held within 1 to 9: level 20 gives 9
    // and an indent of -2000 gives 1. An empty item is kept, although an empty ordinary paragraph
    // is dropped.
    const Case cases[] = {
        {"list text with a number",
         "{\\rtf1{\\listtext 1.\\tab}\\pard\\ls1\\ilvl0 text\\par}",
         {item("text", 1, true)}},
        {"a bullet", "{\\rtf1{\\pntext \\'b7\\tab}text\\par}", {item("text", 1, false)}},
        {"a letter label", "{\\rtf1{\\pntext  iv.\\tab}text\\par}", {item("text", 1, true)}},
        {"depth from the indent",
         "{\\rtf1\\pard\\ls2\\li1440 text\\par}",
         {item("text", 2, false)}},
        {"a level past 9", "{\\rtf1\\pard\\ls1\\ilvl20 text\\par}", {item("text", 9, false)}},
        {"a negative indent", "{\\rtf1\\pard\\ls1\\li-2000 text\\par}", {item("text", 1, false)}},
        {"an empty item stays", "{\\rtf1\\pard\\ls1 \\par}", {item("", 1, false)}},
        {"pard ends the list",
         "{\\rtf1\\ls1 a\\par\\pard b\\par}",
         {item("a", 1, false), para({"b"})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_text(c.rtf), c.blocks);
    }
}

// Shapes that other programs write, by hand and small, with what each must read as.
TEST(RtfReader, ShapesOtherProgramsWrite) {
    Block heading1 = para({"Intro"});
    heading1.heading = 1;
    Block heading2 = para({"Sub"});
    heading2.heading = 2;
    // Far more groups than a reader should recurse into. The bold set in the innermost one must
    // still end with it, so the expected mark covers x and not the y after the groups.
    const std::string deep = std::string(3000, '{') + "\\b x" + std::string(3000, '}');
    struct Case {
        const char* name;
        // An owning string rather than a view, because the last case is concatenated at run time
        // and a view of that temporary would dangle.
        std::string rtf;
        std::vector<Block> blocks;
    };
    // A heading wins over a list, so the numbered heading loses its label and its list. Outline
    // levels count from 0: 0 and 1 give headings 1 and 2, and 9 is body text. A style named
    // "heading 1" outranks the paragraph's own \outlinelevel4. In a table, cells are joined by
    // tabs and a paragraph end inside a cell becomes a space; an empty first cell still leaves its
    // tab. The literals with \x01 and \x1b are split because the c or d that follows would be read
    // as another hex digit.
    const Case cases[] = {
        {"a page number field in a footer",
         "{\\rtf1{\\footer\\pard {\\field{\\*\\fldinst PAGE}{\\fldrslt 7}}\\par}"
         "{\\*\\userprops {\\field{\\*\\fldinst X}{\\fldrslt 25}}}Body text.\\par}",
         {para({"Body text."})}},
        {"a field in the body shows its result",
         "{\\rtf1 See {\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt {\\ul here}}}.\\par}",
         {para({"See here."}, {{0, 4, 8, U}})}},
        {"a heading numbered as an outline",
         "{\\rtf1{\\stylesheet{\\s1\\b heading 1;}}{\\*\\listtable{\\list\\listid1}}"
         "\\pard\\s1\\ls1\\ilvl0\\b{\\listtext 1.\\tab}Intro\\par}",
         {heading1}},
        {"symbol words",
         "{\\rtf1 don\\rquote t \\ldblquote q\\rdblquote  \\lquote a\\emdash b\\endash c "
         "\\bullet  10\\~km co\\_op hy\\-phen}",
         {para({"don\u2019t \u201Cq\u201D \u2018a\u2014b\u2013c \u2022 10\u00A0km co\u2011op "
                "hy\u00ADphen"})}},
        {"a table's rows, one block each",
         "{\\rtf1\\trowd\\cellx1000\\cellx2000\\pard\\intbl Name\\cell Value\\cell\\row"
         "\\trowd\\cellx1000\\cellx2000\\pard\\intbl alpha\\cell{\\i 1}\\cell\\row"
         "\\pard After the table.\\par}",
         {para({"Name\tValue"}), para({"alpha\t1"}, {{0, 6, 7, E}}), para({"After the table."})}},
        {"a cell of two paragraphs and an empty first cell",
         "{\\rtf1\\pard\\intbl one\\par two\\cell three\\cell\\row"
         "\\pard\\intbl\\cell b\\cell\\row}",
         {para({"one two\tthree"}), para({"\tb"})}},
        {"headings by outline level",
         "{\\rtf1{\\pard\\outlinelevel0\\b\\fs36 Intro\\par}{\\pard\\outlinelevel1 Sub"
         "\\par}{\\pard\\outlinelevel9 Body\\par}}",
         {heading1, heading2, para({"Body"})}},
        {"a style's outline level, and a style's name before a paragraph's level",
         "{\\rtf1{\\stylesheet{\\s2\\outlinelevel1 Titre 2;}{\\s3 heading 1;}}"
         "\\pard\\s2 Sub\\par\\pard\\s3\\outlinelevel4 Intro\\par}",
         {heading2, heading1}},
        {"control characters are dropped",
         "{\\rtf1 a\\'00b\x01"
         "c\x1b"
         "d\\u133?e\\tab f}",
         {para({"abcde\tf"})}},
        {"groups nested past the bound read flat",
         "{\\rtf1 " + deep + " y}",
         {para({"x y"}, {{0, 0, 1, S}})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_text(c.rtf), c.blocks);
    }
}

TEST(RtfReader, HeadingsByStyleName) {
    struct Case {
        const char* name;
        std::string_view style;
        std::optional<uint8_t> level;
    };
    // Just levels 1 to 6 make a heading, so "heading 7" reads as ordinary text.
    const Case cases[] = {
        {"lower case", "heading 3", 3},         {"any case", "HeAdInG 2", 2},
        {"a plus sign", "heading +6", 6},       {"level 7", "heading 7", std::nullopt},
        {"no number", "heading", std::nullopt}, {"another name", "Title", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The style is number 5 in each case while the expected level varies, which shows that the
        // level comes from the name and not from the style's number.
        const std::string rtf = "{\\rtf1{\\stylesheet{\\s0 Normal;}{\\s5\\b " +
                                std::string(c.style) + ";}}\\pard\\s5\\b Head\\par}";
        Block want = para({"Head"});
        want.heading = c.level;
        // Bold is the heading's own style, not a mark.
        if (!c.level) want.marks = {{0, 0, 4, S}};
        EXPECT_EQ(read_text(rtf), std::vector<Block>{want});
    }
    // A style number that no stylesheet declares is ignored and the paragraph stays plain.
    EXPECT_EQ(read_text("{\\rtf1\\s9 a\\par}"), std::vector<Block>{para({"a"})});
}

TEST(RtfReader, ReadsTheWritersOutputBack) {
    Block heading{{"Title \\{x}"}, {{0, 0, 5, E}}, {}, 1};
    Block numbered{{"one"}, {{0, 0, 3, U}}, ListItem{4, 1, true}, {}};
    Block nested{{"two", "lines"}, {{1, 1, 3, D}}, ListItem{1, 2, false}, {}};
    // Depth 9 is the deepest level, and the tab at the end must survive outside the mark, which
    // covers the first two of three characters.
    Block deep{{"\u00e9\U0001F600\t"}, {{0, 0, 2, S}}, ListItem{1, 9, false}, {}};
    Block plain{{"plain"}, {{0, 0, 5, S}, {0, 2, 4, E}}, {}, {}};
    Block empty{{""}, {}, {}, {}};
    const std::vector<Block> written = {heading, numbered, nested, deep, empty, plain};
    // Changed after the blocks were copied into written, so the writer still gets number 4 while
    // the expected block has 1. Moving this line up would stop the test from showing that the
    // number is lost.
    numbered.list->number = 1;
    // The empty block is missing here because the reader drops empty paragraphs, even though the
    // writer was given one.
    const std::vector<Block> want = {heading, numbered, nested, deep, plain};
    EXPECT_EQ(read_text(write(written)), want) << write(written);
}

}  // namespace
}  // namespace penloft::core::rtf
