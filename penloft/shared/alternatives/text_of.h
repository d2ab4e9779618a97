// The DocumentText of a document, or of one take, under a choice of takes: what the document
// view builds when it opens and whenever it cannot bring its text up to date in place. Pure
// functions; any thread.
#pragma once

#include <vector>

#include "penloft/core/list/labels.h"
#include "penloft/core/model/doc_node.h"
#include "penloft/core/model/document.h"
#include "penloft/core/model/projection.h"
#include "penloft/shared/text/document_text.h"

namespace penloft::shared::alternatives {

// The empty DocumentText when the configuration cannot be applied (a choice point without
// takes, or one whose configured take it does not hold).
DocumentText text_of(const core::DocNode& node, const core::AltConfiguration& configuration,
                     const NodeMarks& marks);
// The same, with the node's projection under `configuration` already made.
DocumentText text_of(const core::DocNode& node, const core::AltConfiguration& configuration,
                     const NodeMarks& marks, const core::Projection& projection);

// The blocks of the paragraphs, in characters, with their space above and the label a block
// after a line break carries from the list item it continues.
std::vector<TextBlock> block_spacing(const std::vector<core::list::Paragraph>& paragraphs);

}  // namespace penloft::shared::alternatives
