// Writing DOCX packages: the exact text of their parts, runs cut by marks, list numbering
// instances, the same bytes every time, and reading our own files back.
#include <gtest/gtest.h>

#include "penloft/core/docx/read.h"
#include "penloft/core/docx/write.h"
#include "penloft/core/storage/zip_reader.h"

namespace penloft::core::docx {
namespace PENLOFT_FILE_LOCAL {

using import::Block;
using import::BlockMark;
using import::ListItem;

// A BlockMark in these tests reads as line, start, end, mark, counted from 0 with the end
// excluded: {0, 1, 3, S} makes characters 1 and 2 of the first line strong.
constexpr Mark E = Mark::Emphasis, S = Mark::Strong, U = Mark::Underline, D = Mark::Deleted;
constexpr std::string_view declaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// The names keep the order in which parts_of looked the parts up, which the map, sorted by key,
// would lose.
struct Parts {
    std::vector<std::string> names;
    std::map<std::string, std::string> texts;
};

// Just the six names listed here are looked up, so another entry in the package would go
// unnoticed, and the names found follow this list, not the order inside the zip.
Parts parts_of(const vorn::Bytes& package) {
    Parts parts;
    const auto zip = storage::ZipReader::open(package);
    EXPECT_TRUE(zip);
    for (const char* name : {"[Content_Types].xml", "_rels/.rels", "word/_rels/document.xml.rels",
                             "word/styles.xml", "word/document.xml", "word/numbering.xml"}) {
        const auto entry = zip->find(name);
        // A part that is absent is passed over, which is how a package without lists comes out
        // with five names.
        if (!entry || !*entry) continue;
        parts.names.push_back(name);
        parts.texts[name] = std::string(vorn::as_text(*zip->read(**entry, {})));
    }
    return parts;
}

// The paragraphs between <w:body> and </w:body>.
std::string body_of(const std::vector<Block>& blocks) {
    const std::string document = parts_of(write(blocks)).texts["word/document.xml"];
    // The 8 is the length of "<w:body>", so the text starts right after the tag.
    const size_t start = document.find("<w:body>") + 8;
    return document.substr(start, document.find("</w:body>") - start);
}

Block line(std::string text, std::vector<BlockMark> marks = {}) {
    return Block{.lines = {std::move(text)}, .marks = std::move(marks), .list = {}, .heading = {}};
}

// Depth counts from 1 here, while the written w:ilvl counts from 0: depth 1 becomes level 0.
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

// With no properties the w:rPr element is left out entirely, not written empty, as the writer is
// expected to do.
std::string run(std::string_view content, std::string_view properties = "") {
    return "<w:r>" + (properties.empty() ? "" : "<w:rPr>" + std::string(properties) + "</w:rPr>") +
           std::string(content) + "</w:r>";
}

// The text goes in as given, so callers pass it already escaped. The xml:space attribute keeps
// spaces at the ends of the text significant.
std::string t(std::string_view text) {
    return "<w:t xml:space=\"preserve\">" + std::string(text) + "</w:t>";
}

TEST(DocxWrite, TheWorkedExample) {
    const std::vector<Block> blocks = {heading("Title", 1), item("One", 1, 1, true),
                                       line("a", {{0, 0, 1, S}})};
    const Parts parts = parts_of(write(blocks));
    EXPECT_EQ(parts.names, (std::vector<std::string>{
                               "[Content_Types].xml", "_rels/.rels", "word/_rels/document.xml.rels",
                               "word/styles.xml", "word/document.xml", "word/numbering.xml"}));
    // The ordered item points at instance 2 because instance 1 belongs to the bullets.
    EXPECT_EQ(body_of(blocks),
              "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr>" + run(t("Title")) + "</w:p>" +
                  "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId "
                  "w:val=\"2\"/></w:numPr></w:pPr>" +
                  run(t("One")) + "</w:p><w:p>" + run(t("a"), "<w:b/>") + "</w:p>");
    const std::string& numbering = parts.texts.at("word/numbering.xml");
    // Abstract definition 0 is the bulleted one. Indents grow by 720 per level, so level 0 starts
    // at 720.
    EXPECT_TRUE(numbering.starts_with(std::string(declaration) +
                                      "<w:numbering xmlns:w=\"http://schemas.openxmlformats.org/"
                                      "wordprocessingml/2006/main\"><w:abstractNum "
                                      "w:abstractNumId=\"0\"><w:multiLevelType "
                                      "w:val=\"hybridMultilevel\"/><w:lvl w:ilvl=\"0\"><w:start "
                                      "w:val=\"1\"/><w:numFmt w:val=\"bullet\"/><w:lvlText "
                                      "w:val=\"\u2022\"/><w:lvlJc w:val=\"left\"/><w:pPr><w:ind "
                                      "w:left=\"720\" w:hanging=\"360\"/></w:pPr></w:lvl>"));
    // Level 8 is the ninth and last, as the closing w:abstractNum right after it shows: its text
    // is "%9." and its indent 9 * 720 = 6480.
    EXPECT_NE(numbering.find("<w:lvl w:ilvl=\"8\"><w:start w:val=\"1\"/><w:numFmt "
                             "w:val=\"decimal\"/><w:lvlText w:val=\"%9.\"/><w:lvlJc "
                             "w:val=\"left\"/><w:pPr><w:ind w:left=\"6480\" "
                             "w:hanging=\"360\"/></w:pPr></w:lvl></w:abstractNum>"),
              std::string::npos);
    // Instance 1 uses the bullets and needs no override. Instance 2 uses the numbered definition
    // and sets its own start, here 1. Matching the end of the part also shows that no further
    // instance follows.
    EXPECT_TRUE(numbering.ends_with(
        "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num><w:num "
        "w:numId=\"2\"><w:abstractNumId w:val=\"1\"/><w:lvlOverride w:ilvl=\"0\"><w:startOverride "
        "w:val=\"1\"/></w:lvlOverride></w:num></w:numbering>"));
}

TEST(DocxWrite, FixedPartsWithAndWithoutLists) {
    // An empty block list still gives a full package with an empty body, and the numbering part is
    // the one left out.
    const Parts plain = parts_of(write({}));
    EXPECT_EQ(plain.names.size(), 5u);
    EXPECT_EQ(plain.texts.at("word/document.xml"),
              std::string(declaration) +
                  "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/"
                  "main\"><w:body></w:body></w:document>");
    EXPECT_EQ(plain.texts.at("_rels/.rels"),
              std::string(declaration) +
                  "<Relationships "
                  "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><"
                  "Relationship Id=\"rId1\" "
                  "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                  "officeDocument\" Target=\"word/document.xml\"/></Relationships>");
    // With no numbering part in the package, neither the relationships nor the content types may
    // mention one.
    EXPECT_EQ(plain.texts.at("word/_rels/document.xml.rels").find("rId2"), std::string::npos);
    EXPECT_EQ(plain.texts.at("[Content_Types].xml").find("numbering"), std::string::npos);
    const std::string& styles = plain.texts.at("word/styles.xml");
    // The outline level counts from 0, so Heading3 has level 2.
    EXPECT_NE(styles.find("<w:style w:type=\"paragraph\" w:styleId=\"Heading3\"><w:name "
                          "w:val=\"heading 3\"/><w:basedOn w:val=\"Normal\"/><w:next "
                          "w:val=\"Normal\"/><w:qFormat/><w:pPr><w:keepNext/><w:outlineLvl "
                          "w:val=\"2\"/></w:pPr><w:rPr><w:b/><w:sz "
                          "w:val=\"26\"/></w:rPr></w:style>"),
              std::string::npos);

    // A single bulleted item is enough to bring in the numbering part, and its relationship and
    // content type are then appended last.
    const Parts listed = parts_of(write({item("a", 1, 1, false)}));
    EXPECT_TRUE(listed.texts.at("word/_rels/document.xml.rels")
                    .ends_with("<Relationship Id=\"rId2\" "
                               "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                               "relationships/numbering\" Target=\"numbering.xml\"/></"
                               "Relationships>"));
    EXPECT_TRUE(listed.texts.at("[Content_Types].xml")
                    .ends_with("<Override PartName=\"/word/numbering.xml\" "
                               "ContentType=\"application/"
                               "vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml\"/"
                               "></Types>"));
}

// Each row writes one block alone and compares its whole paragraph, so an extra or missing run
// shows as well as a wrong one.
TEST(DocxWrite, RunsOfABlock) {
    Block two_lines_second_strong{
        .lines = {"a", "b"}, .marks = {{1, 0, 1, S}}, .list = {}, .heading = {}};
    Block empty_heading = heading("", 2);
    // The helper makes a block with one empty line; clearing it gives a heading with no lines at
    // all, which must still keep its style.
    empty_heading.lines.clear();
    // A new run starts where the set of marks changes. With emphasis on 0..2 and strong on 1..3 of
    // "abc", the cuts fall at 1 and 2, giving italic a, bold italic b and bold c. A line break
    // goes into the run of the line before it, so it stays unmarked when only the second line is
    // strong. An empty line makes no run, but a line whose characters are all dropped still makes
    // one with empty text.
    const struct {
        const char* what;
        Block block;
        std::string paragraph;
    } cases[] = {
        {"no lines", Block{}, "<w:p></w:p>"},
        {"one empty line", line(""), "<w:p></w:p>"},
        {"an empty heading keeps its style", empty_heading,
         "<w:p><w:pPr><w:pStyle w:val=\"Heading2\"/></w:pPr></w:p>"},
        {"two empty lines", Block{.lines = {"", ""}, .marks = {}, .list = {}, .heading = {}},
         "<w:p>" + run("<w:br/>") + "</w:p>"},
        {"a break stays in a run of equal marks",
         Block{.lines = {"a", "b"}, .marks = {}, .list = {}, .heading = {}},
         "<w:p>" + run(t("a") + "<w:br/>" + t("b")) + "</w:p>"},
        {"only the second line strong", two_lines_second_strong,
         "<w:p>" + run(t("a") + "<w:br/>") + run(t("b"), "<w:b/>") + "</w:p>"},
        {"escapes", line("&<>\"'"), "<w:p>" + run(t("&amp;&lt;&gt;&quot;&apos;")) + "</w:p>"},
        {"tabs between letters", line("a\tb"),
         "<w:p>" + run(t("a") + "<w:tab/>" + t("b")) + "</w:p>"},
        {"a single tab", line("\t"), "<w:p>" + run("<w:tab/>") + "</w:p>"},
        {"a mark past the line's end is cut, another line's has no effect",
         line("abc", {{0, 1, 10, U}, {3, 0, 1, E}}),
         "<w:p>" + run(t("a")) + run(t("bc"), "<w:u w:val=\"single\"/>") + "</w:p>"},
        {"properties in their fixed order",
         line("x", {{0, 0, 1, U}, {0, 0, 1, D}, {0, 0, 1, E}, {0, 0, 1, S}}),
         "<w:p>" + run(t("x"), "<w:b/><w:i/><w:strike/><w:u w:val=\"single\"/>") + "</w:p>"},
        {"overlapping marks cut segments", line("abc", {{0, 0, 2, E}, {0, 1, 3, S}}),
         "<w:p>" + run(t("a"), "<w:i/>") + run(t("b"), "<w:b/><w:i/>") + run(t("c"), "<w:b/>") +
             "</w:p>"},
        {"marks count characters, not bytes", line("d\u00e9j\u00e0", {{0, 1, 2, S}}),
         "<w:p>" + run(t("d")) + run(t("\u00e9"), "<w:b/>") + run(t("j\u00e0")) + "</w:p>"},
        {"control characters are dropped",
         line("a\x01"
              "b"),
         "<w:p>" + run(t("ab")) + "</w:p>"},
        {"nothing but control characters", line("\x01\x02\uFFFE"), "<w:p>" + run(t("")) + "</w:p>"},
        {"a level 7 heading", heading("h", 7),
         "<w:p><w:pPr><w:pStyle w:val=\"Heading7\"/></w:pPr>" + run(t("h")) + "</w:p>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(body_of({c.block}), c.paragraph) << c.what;
}

TEST(DocxWrite, NumberingInstances) {
    // Collects the instance ids in paragraph order, each followed by a space, so two items of
    // instance 2 give "2 2 ". The 16 is the length of the searched text, up to and including the
    // quote that opens the value.
    const auto num_ids = [](const std::vector<Block>& blocks) {
        std::string body = body_of(blocks), ids;
        for (size_t at = body.find("<w:numId w:val=\""); at != std::string::npos;
             at = body.find("<w:numId w:val=\"", at + 1))
            ids += body.substr(at + 16, body.find('"', at + 16) - at - 16) + " ";
        return ids;
    };
    // Counts opening tags only, since the slash in a closing tag keeps it from matching. Each
    // numbered instance in these cases carries one override, so the count tells how many instances
    // were started.
    const auto overrides = [](const std::vector<Block>& blocks) {
        const std::string numbering = parts_of(write(blocks)).texts["word/numbering.xml"];
        size_t count = 0;
        for (size_t at = numbering.find("<w:lvlOverride"); at != std::string::npos;
             at = numbering.find("<w:lvlOverride", at + 1))
            ++count;
        return count;
    };
    // Numbered instances are handed out from 2 upward. An item numbered 3 continues the list that
    // reached 2, even across a plain paragraph, whereas a second item numbered 1 opens instance 3.
    // Bullets share instance 1 whatever their depth, and add no restart.
    const struct {
        const char* what;
        std::vector<Block> blocks;
        std::string num_ids;
        size_t restarts;
    } cases[] = {
        {"items 1, 2, a paragraph and 3 share one instance",
         {item("a", 1, 1, true), item("b", 2, 1, true), line("p"), item("c", 3, 1, true)},
         "2 2 2 ",
         1},
        {"a new list from 1 gets a new instance",
         {item("a", 1, 1, true), item("b", 2, 1, true), item("c", 1, 1, true)},
         "2 2 3 ",
         2},
        {"bullets at any depth share instance 1",
         {item("a", 1, 1, false), item("b", 1, 5, false)},
         "1 1 ",
         0},
        {"depths outside 1..9 are held to them",
         {item("a", 1, 0, false), item("b", 1, 12, true)},
         "1 2 ",
         1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(num_ids(c.blocks), c.num_ids) << c.what;
        EXPECT_EQ(overrides(c.blocks), c.restarts) << c.what;
    }
    // A list may begin at a number other than 1 and below the top level: number 5 at depth 2
    // restarts level 1 at 5.
    const std::string numbering =
        parts_of(write({item("e", 5, 2, true)})).texts["word/numbering.xml"];
    EXPECT_NE(numbering.find("<w:lvlOverride w:ilvl=\"1\"><w:startOverride w:val=\"5\"/>"),
              std::string::npos);
    // Depth 12 is held to 9, which is written as level 8.
    EXPECT_NE(body_of({item("a", 1, 12, true)}).find("<w:ilvl w:val=\"8\"/>"), std::string::npos);
}

TEST(DocxWrite, TheSameBlocksGiveTheSameBytes) {
    const std::vector<Block> blocks = {heading("T", 1), item("a", 1, 1, true),
                                       line("x y", {{0, 0, 1, E}})};
    const vorn::Bytes first = write(blocks);
    EXPECT_EQ(write(blocks), first);
    // Dated at the zip epoch: DOS time 0, date 0x0021 in the first local header.
    ASSERT_GT(first.size(), 14u);
    // In a zip local header, bytes 10 to 13 hold the time and then the date, both little-endian,
    // so 0x0021 is stored as 21 00. Its low five bits are day 1, the next four month 1, and the
    // year field is 0. A clock value here would make the output differ between runs.
    EXPECT_EQ((vorn::Bytes(first.begin() + 10, first.begin() + 14)),
              (vorn::Bytes{0x00, 0x00, 0x21, 0x00}));
}

TEST(DocxWrite, OurFilesReadBackIntoTheirBlocks) {
    // The marks of the second line overlap: emphasis covers "sec" and underline "cond". The writer
    // has to cut this into "se", "c" and "ond", and the reader has to join the pieces into the
    // same two marks.
    Block two_lines{.lines = {"first", "second"},
                    .marks = {{0, 0, 5, S}, {1, 0, 3, E}, {1, 2, 6, U}},
                    .list = {},
                    .heading = {}};
    // A paragraph carries just its instance and level, so the number 2 of the second item has to
    // be counted again on reading. The empty item at depth 9 checks that a list entry without text
    // survives at the deepest level, and the last line mixes a tab with characters that need
    // escaping.
    const std::vector<Block> blocks = {
        heading("One", 1),
        heading("Six", 6),
        two_lines,
        item("a", 1, 1, true),
        item("b", 2, 1, true),
        item("x", 1, 2, false),
        item("", 1, 9, true),
        line("do not go", {{0, 3, 7, D}}),
        line("tab\there & <there>"),
    };
    const auto read_back = read(write(blocks));
    ASSERT_TRUE(read_back);
    EXPECT_EQ(*read_back, blocks);
}

}  // namespace
}  // namespace penloft::core::docx
