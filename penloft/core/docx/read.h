// The DOCX reader: a WordprocessingML package to blocks. Its paragraphs with their line breaks,
// tabs, special hyphens and symbols, headings by style name, list items through the numbering,
// each table row as one block of its cells parted by tabs, italic, bold, underline and
// strikethrough as marks, and the text of footnotes and endnotes gathered at the end under a
// "Notes" heading, each labelled "[N]" as its reference is; the page, text boxes, tracked
// deletions and field codes are left out. Pure functions over their arguments; any thread.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "penloft/core/docx/numbering.h"
#include "penloft/core/docx/styles.h"
#include "penloft/core/import/import_file.h"
#include "penloft/core/storage/zip_reader.h"
#include "vorn/common/bytes.h"

namespace penloft::core::docx {

// What the parts of one package may expand to, each and together.
struct PackageLimits {
    storage::ZipEntryLimits entry{
        .max_bytes = uint64_t{256} << 20, .max_ratio = 200, .ratio_free_bytes = uint64_t{1} << 20};
    uint64_t max_total_bytes = uint64_t{512} << 20;
};

// The import table's reader of "docx". A refusal is a Format error whose reason is one of
// "not a Word file", "no word/document.xml in it", "{entry} could not be read", "the XML in
// {entry} is broken"; no blocks come with it.
import::ReadResult read(vorn::ByteSpan content);
import::ReadResult read(vorn::ByteSpan content, const PackageLimits& limits);

// The notes a document refers to, numbered 1 on in the order of their first reference,
// footnotes and endnotes alike.
class NoteReferences {
public:
    uint32_t number(bool footnote, const std::string& id);
    std::optional<uint32_t> find(bool footnote, const std::string& id) const;
    // (footnote, id) in the order of their numbers.
    const std::vector<std::pair<bool, std::string>>& order() const { return order_; }

private:
    std::map<std::pair<bool, std::string>, uint32_t> numbers_;
    std::vector<std::pair<bool, std::string>> order_;
};

// Each note's blocks by its id.
using Notes = std::map<std::string, std::vector<import::Block>>;

// The text of "word/document.xml" with its tables to blocks, list items numbered, the notes it
// refers to numbered into `references`.
std::expected<std::vector<import::Block>, std::string> read_document(std::string_view text,
                                                                     const StyleTable& styles,
                                                                     const Numbering& numbering,
                                                                     NoteReferences& references);

// The text of a notes part named `entry` ("word/footnotes.xml" or "word/endnotes.xml"): the
// blocks of each note, its own mark labelled by its number in `references`.
std::expected<Notes, std::string> read_notes(std::string_view text, std::string_view entry,
                                             const StyleTable& styles, const Numbering& numbering,
                                             NoteReferences& references);

}  // namespace penloft::core::docx
