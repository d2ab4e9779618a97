// The styles and numbering parts of a DOCX package read into their tables, and styles resolved
// through their bases.
#include <gtest/gtest.h>

#include "docx_support.h"
#include "penloft/core/docx/numbering.h"
#include "penloft/core/docx/styles.h"

namespace penloft::core::docx {
namespace PENLOFT_FILE_LOCAL {

using test::numbering_xml;
using test::styles_xml;

// A failed read is reported here without ending the test, and the caller then works on an empty
// table, so its own checks still run and fail with their own messages.
StyleTable styles_of(std::string_view xml) {
    auto table = read_styles(styles_xml(xml));
    EXPECT_TRUE(table) << table.error();
    return table.value_or(StyleTable{});
}

// The one style "s" has no base, so the flags returned can come only from the properties given.
RunFlags flags_of(std::string_view run_properties) {
    return run_style_flags(styles_of("<w:style w:styleId=\"s\"><w:rPr>" +
                                     std::string(run_properties) + "</w:rPr></w:style>"),
                           "s");
}

// A missing or empty value turns a flag on, and spaces and letter case around an on/off word do
// not matter: " TRUE " is on and "Off" is off. Underline follows another rule: the exact word
// "none" turns it off, so "None" still counts as on. Size and colour leave each flag unset, which
// is different from Off.
TEST(DocxStyles, OnOffAndUnderlineValues) {
    const struct {
        const char* element;
        RunFlags flags;
    } cases[] = {
        {"<w:b/>", {.bold = Flag::On}},
        {"<w:b w:val=\"1\"/>", {.bold = Flag::On}},
        {"<w:b w:val=\"on\"/>", {.bold = Flag::On}},
        {"<w:b w:val=\" TRUE \"/>", {.bold = Flag::On}},
        {"<w:b w:val=\"\"/>", {.bold = Flag::On}},
        {"<w:b w:val=\"false\"/>", {.bold = Flag::Off}},
        {"<w:b w:val=\"Off\"/>", {.bold = Flag::Off}},
        {"<w:i w:val=\"0\"/>", {.italic = Flag::Off}},
        {"<w:u w:val=\"single\"/>", {.underline = Flag::On}},
        {"<w:u w:val=\"none\"/>", {.underline = Flag::Off}},
        {"<w:u w:val=\"None\"/>", {.underline = Flag::On}},
        {"<w:strike/><w:dstrike w:val=\"off\"/>", {.strike = Flag::On, .double_strike = Flag::Off}},
        {"<w:sz w:val=\"40\"/><w:color w:val=\"FF0000\"/>", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(flags_of(c.element), c.flags) << c.element;
}

// A chain starts at the style asked for and goes on to its bases, and the first style that sets a
// flag decides it. Bases are found by id, so "link" can name "under" before that style is
// declared.
TEST(DocxStyles, ChainsResolveNearestFirstAndEndOnCycles) {
    const StyleTable styles = styles_of(
        "<w:style w:styleId=\"base\"><w:rPr><w:i/><w:b w:val=\"0\"/></w:rPr></w:style>"
        "<w:style w:styleId=\"char\"><w:basedOn w:val=\"base\"/><w:rPr><w:b/></w:rPr></w:style>"
        "<w:style w:styleId=\"self\"><w:basedOn w:val=\"self\"/></w:style>"
        "<w:style w:styleId=\"a\"><w:basedOn w:val=\"b\"/><w:rPr><w:i/></w:rPr></w:style>"
        "<w:style w:styleId=\"b\"><w:basedOn w:val=\"a\"/><w:rPr><w:i "
        "w:val=\"0\"/></w:rPr></w:style>"
        "<w:style w:styleId=\"dup\"><w:name w:val=\"first\"/></w:style>"
        "<w:style w:styleId=\"dup\"><w:name w:val=\"second\"/></w:style>"
        "<w:style w:styleId=\"link\"><w:name w:val=\"Followed Hyperlink\"/><w:basedOn "
        "w:val=\"under\"/></w:style>"
        "<w:style w:styleId=\"under\"><w:name w:val=\"u\"/><w:rPr><w:u/></w:rPr></w:style>"
        "<w:style w:styleId=\"tracked\"><w:rPr><w:rPrChange><w:rPr><w:b/></w:rPr></w:rPrChange>"
        "</w:rPr><w:tblStylePr><w:rPr><w:i/></w:rPr></w:tblStylePr><w:rPr><w:strike/></w:rPr>"
        "</w:style>"
        "<w:style w:styleId=\"num\"><w:basedOn w:val=\"base\"/><w:pPr><w:numPr><w:ilvl "
        "w:val=\"+2\"/><w:numId w:val=\"7\"/></w:numPr></w:pPr></w:style>"
        "<w:style w:styleId=\"num2\"><w:basedOn w:val=\"num\"/><w:pPr><w:numPr><w:ilvl "
        "w:val=\"300\"/></w:numPr></w:pPr></w:style>"
        "<w:style/>");
    // The bold of "char" wins over the Off in "base", while italic, which "char" does not set,
    // comes from "base".
    EXPECT_EQ(run_style_flags(styles, "char"), (RunFlags{.bold = Flag::On, .italic = Flag::On}));
    // A style enters its chain once: "self" stops after itself, and "a" gives a, b and stops when
    // b leads back to a.
    EXPECT_EQ(style_chain(styles, "self").size(), 1u);
    EXPECT_EQ(style_chain(styles, "a").size(), 2u);
    // The two styles of the cycle differ only in where the walk starts, so each keeps its own
    // italic value.
    EXPECT_EQ(run_style_flags(styles, "a"), RunFlags{.italic = Flag::On});
    EXPECT_EQ(run_style_flags(styles, "b"), RunFlags{.italic = Flag::Off});
    // When an id is declared twice, the later declaration replaces the earlier one.
    EXPECT_EQ(style_name(styles, "dup"), "second");
    EXPECT_EQ(style_name(styles, "missing"), std::nullopt);
    // The style named "Followed Hyperlink" resolves to no flags although its base is underlined;
    // asked for directly, that base does give the underline.
    EXPECT_EQ(run_style_flags(styles, "link"), RunFlags{});
    EXPECT_EQ(run_style_flags(styles, "under"), RunFlags{.underline = Flag::On});
    // Bold sits inside a tracked change and italic inside a table-part style, so neither counts.
    // The second w:rPr, back at the style's own level, still does.
    EXPECT_EQ(run_style_flags(styles, "tracked"), RunFlags{.strike = Flag::On});
    EXPECT_TRUE(style_chain(styles, "missing").empty());
    // Numbering id and level are inherited separately: "num2" gives only a level, so the id 7
    // comes from "num". Its 300 is held to 255, the largest uint8_t.
    const StyleNumbering inherited = style_numbering(styles, "num2");
    EXPECT_EQ(inherited.numbering_id, "7");
    EXPECT_EQ(inherited.level, 255);
    EXPECT_EQ(style_numbering(styles, "num").level, 2);
}

// Outer spaces and a plus sign are accepted. Numbers that fit 32 bits are capped at 255, so
// 4294967295 gives 255, but 4294967296 gives no level at all, as do negative, fractional, empty
// and non-numeric values.
TEST(DocxStyles, LevelValues) {
    const struct {
        const char* value;
        std::optional<uint8_t> level;
    } cases[] = {
        {"0", 0},   {"+2", 2},   {" 8 ", 8}, {"300", 255}, {"4294967295", 255}, {"4294967296", {}},
        {"-1", {}}, {"1.5", {}}, {"", {}},   {"+", {}},    {"x", {}},
    };
    for (const auto& c : cases) {
        const StyleTable styles = styles_of("<w:style w:styleId=\"s\"><w:ilvl w:val=\"" +
                                            std::string(c.value) + "\"/></w:style>");
        EXPECT_EQ(style_numbering(styles, "s").level, c.level) << c.value;
    }
}

TEST(DocxNumbering, EntriesLinksAndLevelFormats) {
    const auto numbering = read_numbering(numbering_xml(
        "<w:numFmt w:val=\"stray\"/>"
        "<w:abstractNum w:abstractNumId=\"0\"><w:numFmt w:val=\"outside\"/><w:lvl w:ilvl=\"0\">"
        "<w:start w:val=\"3\"/><w:numFmt w:val=\"bullet\"/></w:lvl><w:lvl w:ilvl=\"1\"><w:numFmt "
        "w:val=\"lowerRoman\"/><w:numFmt w:val=\"decimal\"/></w:lvl><w:abstractNumId "
        "w:val=\"9\"/></w:abstractNum>"
        "<w:abstractNum w:abstractNumId=\"1\"><w:numStyleLink w:val=\"Bullets\"/></w:abstractNum>"
        "<w:num w:numId=\"4\"><w:abstractNumId w:val=\"0\"/><w:numStyleLink w:val=\"x\"/>"
        "<w:lvlOverride w:ilvl=\"2\"><w:lvl w:ilvl=\"2\"><w:numFmt w:val=\"upperLetter\"/></w:lvl>"
        "</w:lvlOverride></w:num><w:num/>"));
    // The lines below dereference the result, so a failed read has to end the test here.
    ASSERT_TRUE(numbering) << numbering.error();
    ASSERT_EQ(numbering->abstracts.size(), 2u);
    // The w:abstractNumId inside this abstract entry does not become its link, and the formats
    // outside a level are ignored. Within level 1 the later format wins, so lowerRoman gives way
    // to decimal.
    const NumberingEntry& first = numbering->abstracts.at("0");
    EXPECT_EQ(first.link, std::nullopt);
    EXPECT_EQ(first.levels,
              (std::unordered_map<uint8_t, std::string>{{0, "bullet"}, {1, "decimal"}}));
    EXPECT_EQ(numbering->abstracts.at("1").link, "Bullets");
    // The w:num without an id is not stored, which leaves one entry.
    ASSERT_EQ(numbering->nums.size(), 1u);
    // An instance takes its link from w:abstractNumId, so the style link "x" has no effect. Its
    // levels hold just its own override; those of abstract 0 are not copied in.
    EXPECT_EQ(numbering->nums.at("4").link, "0");
    EXPECT_EQ(numbering->nums.at("4").levels,
              (std::unordered_map<uint8_t, std::string>{{2, "upperLetter"}}));
}

}  // namespace
}  // namespace penloft::core::docx
