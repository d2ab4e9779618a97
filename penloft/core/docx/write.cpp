/*
 * Builds a DOCX package from blocks: each part is put together as a string and added to a ZIP.
 * `write` numbers the lists first, because whether there are any decides three things that have to
 * agree: the numbering part, its content type and its relationship. Each block becomes one
 * paragraph, whose lines and possibly overlapping marks `runs_of` flattens into a sequence of runs
 * with one mark set apiece.
 */
#include "penloft/core/docx/write.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "penloft/core/docx/write_numbering.h"
#include "penloft/core/docx/xml_text.h"
#include "penloft/core/storage/zip_writer.h"

namespace penloft::core::docx {
namespace {

constexpr std::string_view schemas = "http://schemas.openxmlformats.org";
constexpr std::string_view relationships_namespace =
    "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view relationship_types =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::string content_types(bool has_lists) {
    std::string xml(xml_declaration);
    xml += "<Types xmlns=\"";
    xml += schemas;
    // A part without an Override falls back to the "xml" default, plain application/xml, so each
    // Word part is listed by name.
    xml +=
        "/package/2006/content-types\"><Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default "
        "Extension=\"xml\" ContentType=\"application/xml\"/><Override "
        "PartName=\"/word/document.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/><Override "
        "PartName=\"/word/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/"
        ">";
    if (has_lists)
        xml +=
            "<Override PartName=\"/word/numbering.xml\" "
            "ContentType=\"application/"
            "vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml\"/>";
    xml += "</Types>";
    return xml;
}

void append_relationship(std::string& xml, int id, std::string_view type, std::string_view target) {
    xml += "<Relationship Id=\"rId" + std::to_string(id) + "\" Type=\"";
    xml += relationship_types;
    xml += type;
    xml += "\" Target=\"";
    xml += target;
    xml += "\"/>";
}

std::string relationships_open() {
    std::string xml(xml_declaration);
    xml += "<Relationships xmlns=\"";
    xml += relationships_namespace;
    xml += "\">";
    return xml;
}

std::string package_relationships() {
    std::string xml = relationships_open();
    append_relationship(xml, 1, "officeDocument", "word/document.xml");
    return xml + "</Relationships>";
}

// Targets are relative to the folder of the part that owns the relationships: "styles.xml" here
// means word/styles.xml, while the package's own relationships start at the root. Ids have to be
// unique only within one such part, so both may use rId1.
std::string document_relationships(bool has_lists) {
    std::string xml = relationships_open();
    append_relationship(xml, 1, "styles", "styles.xml");
    if (has_lists) append_relationship(xml, 2, "numbering", "numbering.xml");
    return xml + "</Relationships>";
}

std::string styles_part() {
    // Half-points.
    constexpr std::array<int, 6> heading_sizes = {32, 28, 26, 24, 22, 22};
    std::string xml(xml_declaration);
    xml += "<w:styles xmlns:w=\"";
    xml += main_namespace;
    xml +=
        "\"><w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name "
        "w:val=\"Normal\"/><w:qFormat/></w:style>";
    // Makes the ids "Heading1" to "Heading6" that `append_paragraph` refers to, so a block's
    // heading has to lie in 1 to 6 to find its style. Outline levels count from 0, and a size of
    // 32 is 16 points.
    for (int n = 1; n <= 6; ++n) {
        const std::string level = std::to_string(n);
        xml += "<w:style w:type=\"paragraph\" w:styleId=\"Heading" + level +
               "\"><w:name w:val=\"heading " + level +
               "\"/><w:basedOn w:val=\"Normal\"/><w:next "
               "w:val=\"Normal\"/><w:qFormat/><w:pPr><w:keepNext/><w:outlineLvl "
               "w:val=\"" +
               std::to_string(n - 1) + "\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"" +
               std::to_string(heading_sizes[n - 1]) + "\"/></w:rPr></w:style>";
    }
    xml += "</w:styles>";
    return xml;
}

// Bits of a run's mark set.
constexpr uint8_t bit(Mark mark) {
    // The set is a single byte, so a mark's value has to be below 8.
    return static_cast<uint8_t>(1u << static_cast<unsigned>(mark));
}

struct Run {
    uint8_t marks = 0;
    std::string content;
};

// The byte offset of every character of `line`, and its length at the end.
std::vector<size_t> char_offsets(std::string_view line) {
    // UTF-8 continuation bytes have the form 10xxxxxx and start no character. "aéb" takes 4 bytes
    // and gives 0, 1, 3, 4, so characters a to b span `offsets[a]` to `offsets[b]`, even at the
    // end of the line.
    std::vector<size_t> offsets;
    for (size_t i = 0; i < line.size(); ++i)
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) offsets.push_back(i);
    offsets.push_back(line.size());
    return offsets;
}

void append_segment(std::string& content, std::string_view text) {
    size_t from = 0;
    while (true) {
        const size_t tab = text.find('\t', from);
        // With no tab left the count is far too large, and `substr` cuts it at the end of the
        // text.
        const std::string_view piece = text.substr(from, tab - from);
        if (!piece.empty()) {
            // Without "preserve", spaces at either end could be lost, and a cut between runs often
            // falls beside one.
            content += "<w:t xml:space=\"preserve\">";
            append_escaped(content, piece);
            content += "</w:t>";
        }
        if (tab == std::string_view::npos) break;
        content += "<w:tab/>";
        from = tab + 1;
    }
}

// The reference holds only until the next run is added, since the vector may then move its
// elements.
Run& run_with(std::vector<Run>& runs, uint8_t marks) {
    if (runs.empty() || runs.back().marks != marks) runs.push_back({.marks = marks, .content = {}});
    return runs.back();
}

// Neighbouring text of one mark set shares a run, line breaks included.
std::vector<Run> runs_of(const import::Block& block) {
    std::vector<Run> runs;
    std::vector<const import::BlockMark*> marks;
    for (size_t i = 0; i < block.lines.size(); ++i) {
        // The break goes into the last run, whatever its marks, so that it doesn't open a run of
        // its own. If the first line was empty there is no run yet, and an unmarked one is
        // started.
        if (i > 0) run_with(runs, runs.empty() ? 0 : runs.back().marks).content += "<w:br/>";
        const std::string_view line = block.lines[i];
        const std::vector<size_t> offsets = char_offsets(line);
        const uint64_t n = offsets.size() - 1;
        marks.clear();
        // The line is cut at each edge of a mark. In 10 characters with strong on 2 to 6 and
        // emphasis on 4 to 8, the cuts are 0, 2, 4, 6, 8, 10 and the pieces carry none, strong,
        // both, emphasis, none.
        std::vector<uint64_t> cuts = {0, n};
        for (const import::BlockMark& mark : block.marks) {
            if (mark.line != i) continue;
            marks.push_back(&mark);
            // Marks count characters, not bytes, and one reaching past the line is held at its
            // end.
            cuts.push_back(std::min(mark.start, n));
            cuts.push_back(std::min(mark.end, n));
        }
        std::sort(cuts.begin(), cuts.end());
        // Duplicates have to go, or a piece could be empty. An empty line is left with the single
        // cut 0 and adds no text.
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        for (size_t c = 0; c + 1 < cuts.size(); ++c) {
            const uint64_t a = cuts[c], b = cuts[c + 1];
            uint8_t set = 0;
            // No piece straddles an edge, so a mark covers it wholly or not at all. The marks may
            // come in any order, and a mark of zero length covers nothing.
            for (const import::BlockMark* mark : marks)
                if (mark->start <= a && mark->end >= b) set |= bit(mark->mark);
            append_segment(run_with(runs, set).content,
                           line.substr(offsets[a], offsets[b] - offsets[a]));
        }
    }
    return runs;
}

void append_paragraph(std::string& xml, const import::Block& block,
                      const std::optional<ParagraphNumbering>& numbering) {
    xml += "<w:p>";
    // The schema wants `pPr` first in the paragraph, and in it the style before the numbering.
    if (block.heading || numbering) {
        xml += "<w:pPr>";
        if (block.heading)
            xml += "<w:pStyle w:val=\"Heading" + std::to_string(*block.heading) + "\"/>";
        if (numbering)
            xml += "<w:numPr><w:ilvl w:val=\"" + std::to_string(numbering->ilvl) +
                   "\"/><w:numId w:val=\"" + std::to_string(numbering->num_id) + "\"/></w:numPr>";
        xml += "</w:pPr>";
    }
    for (const Run& run : runs_of(block)) {
        xml += "<w:r>";
        if (run.marks != 0) {
            xml += "<w:rPr>";
            // Strong, emphasis, strikethrough and underline follow the order the schema sets for
            // the children of `rPr`, which isn't that of the mark values.
            if (run.marks & bit(Mark::Strong)) xml += "<w:b/>";
            if (run.marks & bit(Mark::Emphasis)) xml += "<w:i/>";
            if (run.marks & bit(Mark::Deleted)) xml += "<w:strike/>";
            if (run.marks & bit(Mark::Underline)) xml += "<w:u w:val=\"single\"/>";
            xml += "</w:rPr>";
        }
        xml += run.content;
        xml += "</w:r>";
    }
    xml += "</w:p>";
}

std::string document_part(const std::vector<import::Block>& blocks,
                          const ListNumbering& numbering) {
    std::string xml(xml_declaration);
    xml += "<w:document xmlns:w=\"";
    xml += main_namespace;
    xml += "\"><w:body>";
    // `paragraphs` is indexed alongside `blocks`, so `numbering` has to come from these same
    // blocks.
    for (size_t i = 0; i < blocks.size(); ++i)
        append_paragraph(xml, blocks[i], numbering.paragraphs[i]);
    xml += "</w:body></w:document>";
    return xml;
}

}  // namespace

vorn::Bytes write(const std::vector<import::Block>& blocks) {
    const ListNumbering numbering = number_lists(blocks);
    storage::ZipWriter zip;
    zip.add("[Content_Types].xml", content_types(numbering.has_lists));
    zip.add("_rels/.rels", package_relationships());
    zip.add("word/_rels/document.xml.rels", document_relationships(numbering.has_lists));
    zip.add("word/styles.xml", styles_part());
    zip.add("word/document.xml", document_part(blocks, numbering));
    // Added under the same condition as its content type and relationship above; a package that
    // names a part it lacks is malformed.
    if (numbering.has_lists) zip.add("word/numbering.xml", numbering_part(numbering.restarts));
    return zip.finish();
}

}  // namespace penloft::core::docx
