// The DOCX reader: a WordprocessingML package to blocks. Its paragraphs with their line breaks
// and tabs, headings by style name, list items through the numbering, and italic, bold,
// underline and strikethrough as marks; the page, tables as structure, text boxes, tracked
// deletions and fields are left out. Pure functions over their arguments; any thread.
#pragma once

#include <expected>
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

// The text of "word/document.xml" with its tables to blocks, list items numbered.
std::expected<std::vector<import::Block>, std::string> read_document(std::string_view text,
                                                                     const StyleTable& styles,
                                                                     const Numbering& numbering);

}  // namespace penloft::core::docx
