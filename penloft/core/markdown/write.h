// A document, or a stretch of its characters, as Markdown: headings, paragraphs, line breaks,
// nested bulleted and numbered items and the four marks, as the text reads under the
// configuration. Comments and the takes not in use are not written. Pure function; any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <limits>
#include <string>

#include "penloft/core/model/doc_node.h"
#include "penloft/core/model/document.h"
#include "penloft/core/model/errors.h"
#include "penloft/core/model/marks.h"

namespace penloft::core::markdown {

// Characters [start, end) of the text `text_of_nodes` makes of `root`; the default range is the
// whole document. A paragraph the range starts inside is written whole in its kind (an item
// keeps its marker), with only the chosen characters and their marks. No line feed follows the
// last line. Spaces and tabs at either end of a line are written as character references, and a
// written web address is left unescaped, or kept from reading as a link, so that the text reads
// back as it is. Not carried: a heading's line breaks (written as spaces, its empty lines not at
// all). Fails only as `text_of_nodes` does, writing nothing.
std::expected<std::string, ConfigurationError> write(
    const DocNode& root, const AltConfiguration& configuration, const MarksMap& marks,
    uint64_t start = 0, uint64_t end = std::numeric_limits<uint64_t>::max());

}  // namespace penloft::core::markdown
