// Reading DOCX packages: what the package may be refused for, and what paragraphs, runs, styles
// and numbering make of the blocks.
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "docx_support.h"
#include "penloft/core/docx/read.h"
#include "tests/data_folder.h"

namespace penloft::core::docx {
namespace PENLOFT_FILE_LOCAL {

using import::Block;
using import::BlockMark;
using import::ListItem;
using test::document_xml;
using test::numbering_xml;
using test::styles_xml;
using test::zip_package;

// Expected marks are written {line, begin, end, mark}, all counted from 0 with the end exclusive,
// so {1, 0, 2, S} is strong over the first two characters of the second line.
constexpr Mark E = Mark::Emphasis, S = Mark::Strong, U = Mark::Underline, D = Mark::Deleted;

// Folds a result into one string so that a table can compare success and refusal alike: "read" for
// success, the bare reason for a format error, and the general message for other errors.
std::string reason_of(const import::ReadResult& result) {
    if (result) return "read";
    const auto* format = result.error().get<import::ImportError::Format>();
    return format ? format->reason : result.error().message();
}

// The w:pPr wrapper is written only when there are properties, so p("") is a paragraph with
// nothing in it. Both arguments go in as raw XML, unescaped, which lets callers pass runs, breaks
// or whole tracked-change elements.
std::string p(std::string_view runs, std::string_view properties = "") {
    return "<w:p>" + std::string(properties.empty() ? "" : "<w:pPr>") + std::string(properties) +
           std::string(properties.empty() ? "" : "</w:pPr>") + std::string(runs) + "</w:p>";
}

// The text is not escaped. The cases with a bare ampersand, character references and CDATA depend
// on that, so escaping it here would change what they test.
std::string r(std::string_view text, std::string_view properties = "") {
    return "<w:r>" + std::string(properties.empty() ? "" : "<w:rPr>") + std::string(properties) +
           std::string(properties.empty() ? "" : "</w:rPr>") + "<w:t>" + std::string(text) +
           "</w:t></w:r>";
}

// The level is written as given, counted from 0, so cases can pass values outside the usual range
// such as 12 or -1. The default id 2 is the decimal list in the numbering part below.
std::string numbered(std::string_view text, int level, std::string_view num_id = "2") {
    return p(r(text), "<w:numPr><w:ilvl w:val=\"" + std::to_string(level) +
                          "\"/><w:numId w:val=\"" + std::string(num_id) + "\"/></w:numPr>");
}

// Builds the expected block for an ordinary one-line paragraph. item and heading start from it
// too, so a block differs from a plain one just in the field they set.
Block line(std::string text, std::vector<BlockMark> marks = {}) {
    return Block{.lines = {std::move(text)}, .marks = std::move(marks), .list = {}, .heading = {}};
}

// The depth counts from 1 while w:ilvl counts from 0, so an item at level 0 is expected at depth
// 1. Bulleted items carry a number as well, 1 in the cases here.
Block item(std::string text, uint32_t number, uint8_t depth, bool ordered) {
    Block block = line(std::move(text));
    block.list = ListItem{.number = number, .depth = depth, .ordered = ordered};
    return block;
}

// Sets the level alone and leaves the list field empty, which is also what a heading that has
// numbering properties must compare equal to.
Block heading(std::string text, uint8_t level) {
    Block block = line(std::move(text));
    block.heading = level;
    return block;
}

// Bullets as num 1 and decimal numbers as num 2, through their abstract definitions.
const std::string lists = numbering_xml(
    "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/></w:lvl>"
    "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"bullet\"/></w:lvl></w:abstractNum>"
    "<w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/></w:lvl>"
    "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"decimal\"/></w:lvl></w:abstractNum>"
    "<w:abstractNum w:abstractNumId=\"5\"><w:numStyleLink w:val=\"ListStyle\"/></w:abstractNum>"
    "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
    "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/></w:num>"
    "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"9\"/></w:num>"
    "<w:num w:numId=\"4\"><w:abstractNumId w:val=\"5\"/></w:num>");

// The ids are chosen to differ from the names, so a lookup by the wrong one shows up. ListStyle
// closes the link from the numbering part: num 4 uses abstract definition 5, which links to
// ListStyle, whose numbering is num 1, whose definition 0 is bulleted. Listed gives level 1 of num
// 2, hence an ordered item at depth 2.
const std::string styles = styles_xml(
    "<w:style w:styleId=\"H2\"><w:name w:val=\" Heading 2 \"/><w:rPr><w:b/></w:rPr></w:style>"
    "<w:style w:styleId=\"H7\"><w:name w:val=\"heading 7\"/></w:style>"
    "<w:style w:styleId=\"T\"><w:name w:val=\"Title\"/></w:style>"
    "<w:style w:styleId=\"Unnamed\"/>"
    "<w:style w:styleId=\"FromH2\"><w:name w:val=\"Body\"/><w:basedOn w:val=\"H2\"/></w:style>"
    "<w:style w:styleId=\"Strong\"><w:rPr><w:b/></w:rPr></w:style>"
    "<w:style w:styleId=\"Link\"><w:name w:val=\"Hyperlink\"/><w:rPr><w:u "
    "w:val=\"single\"/></w:rPr></w:style>"
    "<w:style w:styleId=\"Listed\"><w:name w:val=\"List\"/><w:pPr><w:numPr><w:ilvl w:val=\"1\"/>"
    "<w:numId w:val=\"2\"/></w:numPr></w:pPr></w:style>"
    "<w:style w:styleId=\"ListStyle\"><w:pPr><w:numPr><w:numId "
    "w:val=\"1\"/></w:numPr></w:pPr></w:style>");

// Each case must yield the exact reason text, with the name of the part at fault where there is
// one. A change of wording in the reader has to be made here too.
TEST(DocxRead, RefusalsNameWhatIsWrong) {
    const std::string sound = document_xml(p(r("text")));
    // The byte 0xFF occurs in no valid UTF-8 sequence, so this part fails the encoding check,
    // which must be reported as such and not as broken XML.
    const auto not_utf8 = std::string("<w:document>\xFF</w:document>");
    // Three near misses of the expected entry name: another case, a step out of the package, and a
    // leading slash. Their content is sound, so a reader that normalised names would return blocks
    // instead of the refusal expected below.
    storage::ZipWriter misplaced;
    misplaced.add("Word/document.xml", sound);
    misplaced.add("../word/document.xml", sound);
    misplaced.add("/word/document.xml", sound);
    // Where styles or numbering are broken the document itself is sound, which fixes that a
    // damaged side part refuses the whole file rather than being left out.
    const struct {
        const char* what;
        vorn::Bytes content;
        std::string reason;
    } cases[] = {
        {"plain text", vorn::Bytes{'h', 'e', 'l', 'l', 'o'}, "not a Word file"},
        {"an empty file", vorn::Bytes{}, "not a Word file"},
        {"an old binary Word file",
         vorn::Bytes{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0, 0}, "not a Word file"},
        {"no document part", zip_package({.document = {}, .styles = styles, .numbering = {}}),
         "no word/document.xml in it"},
        {"names matched exactly, never outside the package", misplaced.finish(),
         "no word/document.xml in it"},
        {"document not UTF-8", zip_package({.document = not_utf8, .styles = {}, .numbering = {}}),
         "word/document.xml is not UTF-8"},
        {"broken styles before a sound document",
         zip_package({.document = sound, .styles = "<w:styles>", .numbering = {}}),
         "the XML in word/styles.xml is broken"},
        {"broken numbering",
         zip_package({.document = sound, .styles = styles, .numbering = "<a></b>"}),
         "the XML in word/numbering.xml is broken"},
        {"broken document",
         zip_package({.document = "<w:document><w:p></w:document>", .styles = {}, .numbering = {}}),
         "the XML in word/document.xml is broken"},
        {"a bare ampersand",
         zip_package({.document = document_xml(p(r("a & b"))), .styles = {}, .numbering = {}}),
         "the XML in word/document.xml is broken"},
    };
    // All cases go through EXPECT, so one wrong reason does not hide the others.
    for (const auto& c : cases)
        EXPECT_EQ(reason_of(read(c.content)), c.reason) << c.what;
}

// A package of one document entry with its headers or data changed: damaged, encrypted and
// stored by an unknown method are told apart.
TEST(DocxRead, UnreadableEntriesSayWhy) {
    // The one package that the cases below start from. The lambda copies it before each change, so
    // no case sees the damage done by another.
    const vorn::Bytes sound = zip_package(
        {.document = document_xml(p(r(std::string(200, 'x')))), .styles = {}, .numbering = {}});
    // Finds each zip header by its signature and hands the change the header's position and that
    // of its flags field. An entry is described twice, in the local header (PK 3 4) and in the
    // central directory (PK 1 2), and both must be altered alike or the two would contradict each
    // other.
    const auto patched = [&](auto change) {
        vorn::Bytes bytes = sound;
        // Stopping four bytes before the end keeps the look at bytes[at + 3] inside the buffer.
        for (size_t at = 0; at + 4 <= bytes.size(); ++at) {
            if (bytes[at] != 'P' || bytes[at + 1] != 'K') continue;
            // The flags lie 6 bytes into a local header but 8 bytes into a central one, which has
            // an extra two-byte version field in front. The method follows two bytes after the
            // flags in both.
            if (bytes[at + 2] == 3 && bytes[at + 3] == 4) change(bytes, at, at + 6);
            if (bytes[at + 2] == 1 && bytes[at + 3] == 2) change(bytes, at, at + 8);
        }
        return bytes;
    };
    // Returns a change for patched. The inner lambda copies flag and method because it runs after
    // this call has returned. Bit 0 of the flags marks an encrypted entry.
    const auto set_flags_and_method = [](uint8_t flag, uint8_t method) {
        return [=](vorn::Bytes& bytes, size_t, size_t flags) {
            bytes[flags] |= flag;
            // A method of 0 here means leave the method alone, so the encrypted case changes the
            // flag and nothing else. Just the low byte is written, which is enough for values
            // under 256.
            if (method != 0) bytes[flags + 2] = method;
        };
    };
    const struct {
        const char* what;
        vorn::Bytes content;
        std::string reason;
    } cases[] = {
        {"a flipped byte in the data", patched([](vorn::Bytes& bytes, size_t header, size_t flags) {
             // Skips the central directory header, where the flags are 8 bytes in and not 6: no
             // file data follows it, so the offsets computed next hold for a local header alone.
             if (flags != header + 6) return;
             // A local header has 30 fixed bytes, then the name and the extra field, whose lengths
             // stand at offsets 26 and 28. Reading the low byte of each is enough for short names:
             // word/document.xml has 17 characters, so with no extra field the data starts at
             // header + 47.
             const size_t data = header + 30 + bytes[header + 26] + bytes[header + 28];
             // XOR with a nonzero value is certain to change the byte, whatever was there.
             bytes[data + 3] ^= 0x55;
         }),
         "word/document.xml is damaged"},
        {"encrypted", patched(set_flags_and_method(1, 0)), "word/document.xml is encrypted"},
        {"an unknown method", patched(set_flags_and_method(0, 97)),
         "word/document.xml is compressed in a way that is not supported"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reason_of(read(c.content)), c.reason) << c.what;
}

// Two limits are told apart: the size of one part, and the sum over the parts of a package. The
// last check uses the default limits.
TEST(DocxRead, PartsExpandWithinCapsEachAndTogether) {
    const std::string body = document_xml(p(r(std::string(3000, 'x'))));
    // The document and styles parts are built to fit 4096 bytes each, but together they pass 6000.
    // The ratio cap is kept out of the way by ratio_free_bytes being as large as the entry cap;
    // otherwise the long runs of one character could be refused for compressing too well.
    const PackageLimits small{
        .entry = {.max_bytes = 4096, .max_ratio = 100, .ratio_free_bytes = 4096},
        .max_total_bytes = 6000,
    };
    // 3000 spaces are well under the entry cap, but with the 3000 letters of the document they
    // already make 6000, and the markup around them takes the sum over the limit.
    const std::string big_styles = styles_xml(std::string(3000, ' '));
    const auto document_only = zip_package({.document = body, .styles = {}, .numbering = {}});
    // The control: the same document passes alone, so the refusal that follows comes from adding
    // the styles.
    EXPECT_EQ(reason_of(read(document_only, small)), "read");
    // The reason names the styles and not the document, so the test also fixes which part gets the
    // blame when the sum is exceeded.
    EXPECT_EQ(reason_of(read(zip_package({.document = body, .styles = big_styles, .numbering = {}}),
                             small)),
              "word/styles.xml is too large to read");
    // 5000 letters are over the entry cap of 4096 but under the total of 6000, so it is the entry
    // cap that is tested.
    const std::string past_entry_cap = document_xml(p(r(std::string(5000, 'x'))));
    EXPECT_EQ(reason_of(read(
                  zip_package({.document = past_entry_cap, .styles = {}, .numbering = {}}), small)),
              "word/document.xml is too large to read");
    // Spaces deflate a thousandfold: a bomb under any sane cap on the ratio.
    const std::string bomb = document_xml(std::string(size_t{8} << 20, ' '));
    // No limits are passed, so this checks the defaults against 8 MiB of spaces.
    EXPECT_EQ(reason_of(read(zip_package({.document = bomb, .styles = {}, .numbering = {}}))),
              "word/document.xml is too large to read");
}

// Marks are compared exactly, including their order and merging. In "ibusdn" the struck s and the
// doubly struck d both give D and touch, so one mark {0, 3, 5, D} is expected, while the n with
// bold set to 0 gets none. Offsets count characters, not UTF-8 bytes: in the complex-script case
// the Hebrew letter takes two bytes, yet the c after it and the b is at 2 to 3.
TEST(DocxRead, ParagraphsRunsAndMarks) {
    const struct {
        const char* what;
        // The XML inside the document's body; the loop adds the shell that declares the w prefix.
        std::string body;
        // An empty list here means that the package is read without error and yields nothing.
        std::vector<Block> blocks;
    } cases[] = {
        {"a break splits lines and marks count from 0 on the new one",
         p("<w:r><w:t>ab</w:t><w:br/></w:r>" + r("cd", "<w:b/>")),
         {Block{.lines = {"ab", "cd"}, .marks = {{1, 0, 2, S}}, .list = {}, .heading = {}}}},
        {"a break outside any run is ignored", p(r("a") + "<w:br/>" + r("b")), {line("ab")}},
        {"a carriage return breaks the line as a break does",
         p("<w:r><w:t>a</w:t><w:cr/><w:t>b</w:t></w:r>"),
         {Block{.lines = {"a", "b"}, .marks = {}, .list = {}, .heading = {}}}},
        {"tabs come from tab elements",
         p("<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r>"),
         {line("a\tb")}},
        {"white space in text is kept", p(r("  a  ")), {line("  a  ")}},
        {"deletions, text boxes and field instructions leave no text",
         p(r("a") + "<w:del><w:r><w:delText>x</w:delText><w:t>y</w:t></w:r></w:del>" +
           "<w:r><w:instrText>PAGE</w:instrText></w:r>" +
           "<w:r><w:txbxContent><w:p><w:r><w:t>box</w:t></w:r></w:p></w:txbxContent></w:r>" +
           "<w:ins>" + r("b") + "</w:ins><w:hyperlink>" + r("c") + "</w:hyperlink>"),
         {line("abc")}},
        {"references resolve or vanish",
         p(r("&amp;&#x41;&#66;&lt;&nosuch;&#0;.")),
         {line("&AB<.")}},
        {"CDATA is text, comments are passed over", p(r("a<![CDATA[z&z]]><!-- c -->b")),
         {line("az&zb")}},
        {"direct run properties",
         p(r("i", "<w:i/>") + r("b", "<w:b w:val=\"1\"/>") + r("u", "<w:u w:val=\"single\"/>") +
           r("s", "<w:strike/>") + r("d", "<w:dstrike w:val=\"on\"/>") +
           r("n", "<w:b w:val=\"0\"/>")),
         {line("ibusdn", {{0, 0, 1, E}, {0, 1, 2, S}, {0, 2, 3, U}, {0, 3, 5, D}})}},
        {"a character style gives its flags; a direct setting wins",
         p(r("a", "<w:rStyle w:val=\"Strong\"/>") +
           r("b", "<w:rStyle w:val=\"Strong\"/><w:b w:val=\"false\"/>")),
         {line("ab", {{0, 0, 1, S}})}},
        {"a hyperlink style's underline is not imported; a direct one is",
         p(r("a", "<w:rStyle w:val=\"Link\"/>") + r("b", "<w:rStyle w:val=\"Link\"/><w:u/>")),
         {line("ab", {{0, 1, 2, U}})}},
        {"paragraph-mark and tracked-change formatting count for nothing",
         p(r("a", "<w:rPrChange><w:rPr><w:b/></w:rPr></w:rPrChange>"), "<w:rPr><w:i/></w:rPr>"),
         {line("a")}},
        {"touching runs of one mark merge",
         p(r("a", "<w:i/>") + r("b", "<w:i/>")),
         {line("ab", {{0, 0, 2, E}})}},
        {"a run with an empty property element has no marks",
         p("<w:r><w:rPr/><w:t>a</w:t></w:r>"),
         {line("a")}},
        {"empty paragraphs give no block", p("") + "<w:p/>" + p(r("")), {}},
        {"elements of other namespaces are passed over, their children not",
         "<x:wrap xmlns:x=\"urn:other\"><x:p>" + p(r("in")) + "</x:p></x:wrap>",
         {line("in")}},
        {"the strict vocabulary reads as the transitional one",
         "<s:p xmlns:s=\"http://purl.oclc.org/ooxml/wordprocessingml/main\"><s:r><s:rPr><s:b/>"
         "</s:rPr><s:t>x</s:t></s:r></s:p>",
         {line("x", {{0, 0, 1, S}})}},
        {"a moved text is read at its new place only",
         p("<w:moveFrom>" + r("gone ") + "</w:moveFrom>" + r("a") + "<w:moveTo>" + r("b") +
           "</w:moveTo>"),
         {line("ab")}},
        {"complex-script bold and italic count where bold and italic are unset",
         p(r("\u05D0", "<w:bCs/><w:iCs/>") + r("b", "<w:b w:val=\"0\"/><w:bCs/>") +
           r("c", "<w:i/><w:iCs w:val=\"0\"/>")),
         {line("\u05D0bc", {{0, 0, 1, E}, {0, 0, 1, S}, {0, 2, 3, E}})}},
        {"a default namespace works like a prefix",
         "<p xmlns=\"" + std::string(test::w_namespace) + "\"><r><t>d</t></r></p>",
         {line("d")}},
    };
    for (const auto& c : cases) {
        // Styles and numbering are supplied to every case, so the ones that name a character style
        // such as Strong or Link can resolve it.
        const auto blocks = read(
            zip_package({.document = document_xml(c.body), .styles = styles, .numbering = lists}));
        // ASSERT and not EXPECT, because the next line dereferences the result. It ends the whole
        // test, so later cases do not run after a failure here.
        ASSERT_TRUE(blocks) << c.what << ": " << reason_of(blocks);
        EXPECT_EQ(*blocks, c.blocks) << c.what;
    }
}

// Shapes that other programs write, by hand and small, with what each must read as.
TEST(DocxRead, ShapesOtherProgramsWrite) {
    // Takes rows of cells, where a cell is ready-made XML: one or more paragraphs, or another
    // table() result for the nested case.
    const auto table = [](std::vector<std::vector<std::string>> rows) {
        std::string xml = "<w:tbl><w:tblPr/>";
        for (const auto& row : rows) {
            xml += "<w:tr>";
            for (const std::string& cell : row)
                xml += "<w:tc><w:tcPr/>" + cell + "</w:tc>";
            xml += "</w:tr>";
        }
        return xml + "</w:tbl>";
    };
    // The run holds a reference and no text, so a label such as [1] in the expected blocks has to
    // come from the reader.
    const auto footnote_ref = [](std::string_view id) {
        return "<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\"/></w:rPr><w:footnoteReference "
               "w:id=\"" +
               std::string(id) + "\"/></w:r>";
    };
    // The kind names both the element and, with Ref added, the mark that stands for the note's own
    // label. The mark, a space and the italic text give "[1] Said.", where the emphasis starts at
    // 4, after the label and the space, and ends at 9.
    const auto note = [](std::string_view kind, std::string_view id, std::string_view text) {
        return "<w:" + std::string(kind) + " w:id=\"" + std::string(id) + "\">" +
               p("<w:r><w:" + std::string(kind) + "Ref/></w:r>" + r(" ") + r(text, "<w:i/>")) +
               "</w:" + std::string(kind) + ">";
    };
    // These two typed entries sit among the notes but are referred to by nothing in the text. They
    // must neither show up under the Notes heading nor shift the labels.
    const std::string separators =
        "<w:footnote w:type=\"separator\" w:id=\"-1\">" + p("<w:r><w:separator/></w:r>") +
        "</w:footnote><w:footnote w:type=\"continuationSeparator\" w:id=\"0\">" +
        p("<w:r><w:continuationSeparator/></w:r>") + "</w:footnote>";
    // Labels follow the order of first reference, across both kinds: footnote 2 becomes [1],
    // endnote 5 becomes [2], and the second reference to footnote 2 gives [1] again. Footnote 3 is
    // never referred to and is left out. Among the symbols, F061 and B3 show that Symbol codes are
    // taken with or without the F000 offset, while "zz", which is no hex number, and the control
    // code 1B leave nothing.
    const struct {
        const char* what;
        // Cases fill in the document and, where needed, the notes; the loop sets styles and
        // numbering.
        test::Package package;
        // Empty marks the case that must be refused, not one that reads as nothing.
        std::vector<Block> blocks;
    } cases[] = {
        {"special hyphens",
         {.document = document_xml(p("<w:r><w:t>co</w:t><w:noBreakHyphen/><w:t>op</w:t>"
                                     "<w:t>hy</w:t><w:softHyphen/><w:t>phen</w:t></w:r>"))},
         {line("co\u2011ophy\u00ADphen")}},
        {"symbols by their font",
         {.document = document_xml(
              p("<w:r><w:t>a</w:t><w:sym w:font=\"Symbol\" w:char=\"F061\"/>"
                "<w:sym w:font=\"Symbol\" w:char=\"B3\"/><w:sym w:font=\"Wingdings\" "
                "w:char=\"F04A\"/><w:sym w:font=\"Arial\" w:char=\"2014\"/>"
                "<w:sym w:font=\"Arial\" w:char=\"zz\"/><w:sym w:font=\"Arial\" w:char=\"1B\"/>"
                "</w:r>"))},
         {line("a\u03B1\u2265\u263A\u2014")}},
        {"a table reads one block per row, its cells parted by tabs",
         {.document = document_xml(p(r("Before")) +
                                   table({{p(r("Name")), p(r("Value", "<w:b/>"))},
                                          {p(r("alpha")), p(r("1"))},
                                          {p(""), p(r("two")) + p(r("paragraphs"))}}) +
                                   p(r("After the table.")))},
         {line("Before"), line("Name\tValue", {{0, 5, 10, S}}), line("alpha\t1"),
          line("\ttwo paragraphs"), line("After the table.")}},
        {"a table inside a cell joins its row",
         {.document = document_xml(table({{p(r("out")), table({{p(r("in1")), p(r("in2"))}})}}))},
         {line("out\tin1\tin2")}},
        {"an empty row gives no block",
         {.document = document_xml(table({{p(""), p("")}}) + p(r("x")))},
         {line("x")}},
        {"notes are gathered under a heading, each labelled as its reference",
         {.document = document_xml(p(r("Body") + footnote_ref("2") + r(" and") +
                                     "<w:r><w:endnoteReference w:id=\"5\"/></w:r>" + r(".")) +
                                   p(r("Again") + footnote_ref("2"))),
          .footnotes = test::notes_xml("footnotes", separators + note("footnote", "2", "Said.") +
                                                        note("footnote", "3", "Unused.")),
          .endnotes = test::notes_xml("endnotes", note("endnote", "5", "Late."))},
         {line("Body[1] and[2]."), line("Again[1]"), heading("Notes", 1),
          line("[1] Said.", {{0, 4, 9, E}}), line("[2] Late.", {{0, 4, 9, E}})}},
        {"references to notes a package lacks leave the labels only",
         {.document = document_xml(p(r("x") + footnote_ref("9")))},
         {line("x[1]")}},
        {"a broken notes part is named",
         {.document = document_xml(p(r("x") + footnote_ref("1"))), .footnotes = "<w:footnotes>"},
         {}},
    };
    for (const auto& c : cases) {
        // A copy, since the case is const and the shared parts are still to be set.
        test::Package package = c.package;
        package.styles = styles;
        package.numbering = lists;
        const auto blocks = read(zip_package(package));
        // Goes by the empty list alone and expects the broken footnotes reason. A new case that
        // rightly reads as no blocks would land here and fail, so it belongs in another test.
        if (c.blocks.empty()) {
            EXPECT_EQ(reason_of(blocks), "the XML in word/footnotes.xml is broken") << c.what;
            // Moves on before the dereference below, which needs a successful result.
            continue;
        }
        ASSERT_TRUE(blocks) << c.what << ": " << reason_of(blocks);
        EXPECT_EQ(*blocks, c.blocks) << c.what;
    }
}

// The style's name decides, trimmed and without regard to case, and neither its id nor its parent:
// FromH2 is based on H2 but is named Body, so its paragraph stays plain.
TEST(DocxRead, HeadingsByStyleName) {
    // The extra properties go into the same w:pPr after the style, as the case that gives a
    // heading direct numbering needs.
    const auto styled = [](const char* style, std::string_view text, std::string extra = "") {
        return p(r(text), "<w:pStyle w:val=\"" + std::string(style) + "\"/>" + extra);
    };
    // Being a heading wins over the other sources: bold that comes from the heading style adds no
    // mark, and numbering on the paragraph makes no list item.
    const struct {
        const char* what;
        std::string body;
        std::vector<Block> blocks;
    } cases[] = {
        {"a name of any case with spaces around", styled("H2", "h"), {heading("h", 2)}},
        {"the heading style's bold is no mark", styled("H2", "h"), {heading("h", 2)}},
        {"title is level 1", styled("T", "t"), {heading("t", 1)}},
        {"heading 7 is no heading", styled("H7", "x"), {line("x")}},
        {"a style without a name", styled("Unnamed", "x"), {line("x")}},
        {"no heading by inheritance", styled("FromH2", "x"), {line("x")}},
        {"an id no style has", styled("Missing", "x"), {line("x")}},
        {"a heading with numbering is no list item",
         styled("H2", "h", "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"2\"/></w:numPr>"),
         {heading("h", 2)}},
        {"an empty heading gives no block", styled("H2", ""), {}},
    };
    for (const auto& c : cases) {
        // The numbering part matters here as well: without it the numbered heading would have no
        // list to resolve, and its case would prove nothing.
        const auto blocks = read(
            zip_package({.document = document_xml(c.body), .styles = styles, .numbering = lists}));
        ASSERT_TRUE(blocks) << c.what << ": " << reason_of(blocks);
        EXPECT_EQ(*blocks, c.blocks) << c.what;
    }
}

// A number is the item's place in its run, worked out by the reader. For levels 0, 1, 0, 1 the
// numbers are 1, 1, 2, 1: the outer count goes on past the deeper item, while the inner one starts
// again after b.
TEST(DocxRead, ListItemsAndTheirNumbers) {
    // A paragraph with text and no numbering, which ends a list, in contrast to p("").
    const std::string plain = p(r("p"));
    // Depth is the level plus 1, held within 1 to 9: level 4 gives 5, level 12 gives 9 and level
    // -1 gives 1. Level 4 has no entry in the decimal definition and still counts as ordered,
    // whereas an id with no num, or a num with no definition, leaves a plain paragraph. An empty
    // numbered paragraph stays an item, unlike an empty plain one.
    const struct {
        const char* what;
        std::string body;
        std::vector<Block> blocks;
    } cases[] = {
        {"an empty paragraph does not interrupt a list",
         numbered("a", 0) + p("") + numbered("b", 0),
         {item("a", 1, 1, true), item("b", 2, 1, true)}},
        {"a paragraph with text restarts it",
         numbered("a", 0) + plain + numbered("b", 0),
         {item("a", 1, 1, true), line("p"), item("b", 1, 1, true)}},
        {"deeper items restart after each shallower one",
         numbered("a", 0) + numbered("x", 1) + numbered("b", 0) + numbered("y", 1),
         {item("a", 1, 1, true), item("x", 1, 2, true), item("b", 2, 1, true),
          item("y", 1, 2, true)}},
        {"a bulleted item between numbered ones restarts the count",
         numbered("a", 0) + numbered("-", 0, "1") + numbered("b", 0),
         {item("a", 1, 1, true), item("-", 1, 1, false), item("b", 1, 1, true)}},
        {"numbering id 0 is no list, whatever the style",
         p(r("a"), "<w:pStyle w:val=\"Listed\"/><w:numPr><w:numId w:val=\" 0 \"/></w:numPr>"),
         {line("a")}},
        {"the style gives numbering and level",
         p(r("a"), "<w:pStyle w:val=\"Listed\"/>"),
         {item("a", 1, 2, true)}},
        {"an id that names no num", numbered("a", 0, "77"), {line("a")}},
        {"a num whose abstract definition is missing", numbered("a", 0, "3"), {line("a")}},
        {"a level without a format is numbered", numbered("a", 4), {item("a", 1, 5, true)}},
        {"level 12 is depth 9", numbered("a", 12), {item("a", 1, 9, true)}},
        {"level -1 is no level", numbered("a", -1), {item("a", 1, 1, true)}},
        {"a numbering style link is followed", numbered("a", 0, "4"), {item("a", 1, 1, false)}},
        {"an empty item stays", numbered("", 0), {item("", 1, 1, true)}},
    };
    for (const auto& c : cases) {
        // The ids in the cases refer to the shared parts: num 1 is bulleted, 2 decimal, 3 points
        // to a missing definition and 4 goes through a style link.
        const auto blocks = read(
            zip_package({.document = document_xml(c.body), .styles = styles, .numbering = lists}));
        ASSERT_TRUE(blocks) << c.what << ": " << reason_of(blocks);
        EXPECT_EQ(*blocks, c.blocks) << c.what;
    }
}

TEST(DocxRead, NumberingLinksEndAfterEightSteps) {
    // Abstract definition k links to style Sk, whose numbering is num k+1: a chain that ends in
    // a format only past the eighth link, and one that loops.
    std::string chain_styles, chain_numbering;
    // Num k uses definition k, and definitions 1 to 9 each pass on to the next num through their
    // style. Definition 10 has the bullet format itself, so the chain ends there and style S10 is
    // not followed.
    for (int k = 1; k <= 10; ++k) {
        const std::string n = std::to_string(k);
        chain_styles += "<w:style w:styleId=\"S" + n + "\"><w:pPr><w:numPr><w:numId w:val=\"" +
                        std::to_string(k + 1) + "\"/></w:numPr></w:pPr></w:style>";
        chain_numbering += "<w:num w:numId=\"" + n + "\"><w:abstractNumId w:val=\"" + n +
                           "\"/></w:num><w:abstractNum w:abstractNumId=\"" + n + "\">" +
                           (k < 10 ? "<w:numStyleLink w:val=\"S" + n + "\"/>"
                                   : "<w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/></w:lvl>") +
                           "</w:abstractNum>";
    }
    // Only the starting num changes between reads, and with it the number of links to the bullet
    // format: 10 minus the id.
    const auto read_with = [&](std::string_view num_id) {
        return read(zip_package({.document = document_xml(numbered("a", 0, num_id)),
                                 .styles = styles_xml(chain_styles),
                                 .numbering = numbering_xml(chain_numbering)}));
    };
    // From num 3 there are seven links, through definitions 3 to 9, which is within the limit, so
    // the bullet format is found.
    EXPECT_EQ(*read_with("3"), std::vector<Block>{item("a", 1, 1, false)});
    // From num 1 there are nine links, one more than are followed. Giving up is no error: the
    // paragraph is kept as plain text without its list.
    EXPECT_EQ(*read_with("1"), std::vector<Block>{line("a")});
}

// Inputs the fuzzer starts from or found are kept under tests/data/fuzz/docx/: each is read or
// refused with a reason, whole.
TEST(DocxRead, FuzzerInputsAreReadOrRefused) {
    const auto folder = test_data_folder() / "fuzz" / "docx";
    // New inputs need no change here, since each entry of the folder is tried. A missing folder
    // makes the iterator throw, so the test cannot pass by finding nothing to open.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Binary mode keeps the bytes as they are; newline translation on some platforms would
        // corrupt a zip.
        std::ifstream in(entry.path(), std::ios::binary);
        // The empty braces make a default iterator, which marks the end of the stream, so the
        // whole file is read.
        const std::string content{std::istreambuf_iterator<char>(in), {}};
        const auto blocks = read(vorn::as_bytes(content));
        // The seed packages were written by real programs.
        const bool real_package =
            entry.path().filename().string().starts_with("seed-") && content.starts_with("PK");
        // Written as an implication: a real package must be read, while other inputs may go either
        // way. The PK check leaves out seeds that are not zip files at all.
        EXPECT_TRUE(blocks || !real_package)
            << entry.path().filename() << ": " << reason_of(blocks);
        // Success gives "read", so this can fail only for a refusal that carries no explanation.
        EXPECT_NE(reason_of(blocks), "") << entry.path().filename();
    }
}

}  // namespace
}  // namespace penloft::core::docx
