// A document cut into the blocks every writer takes: the text of the takes in use as headings,
// list items with their numbers and paragraphs, a lone line break making a further line of the
// block before, with each block's marks. Pure function; any thread.
#pragma once

#include <expected>
#include <vector>

#include "penloft/core/import/block.h"
#include "penloft/core/model/doc_node.h"
#include "penloft/core/model/document.h"
#include "penloft/core/model/errors.h"

namespace penloft::core::export_ {

// Empty plain paragraphs are left out; empty headings and items stay. The marks come from
// `document`'s mark ranges.
std::expected<std::vector<import::Block>, ConfigurationError> blocks(
    const DocNode& root, const AltConfiguration& configuration, const Document& document);

}  // namespace penloft::core::export_
