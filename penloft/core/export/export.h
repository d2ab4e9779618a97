// A whole document's export as the bytes of a file: Markdown, plain text or DOCX, the text of
// the takes in use. Pure function; any thread.
#pragma once

#include <cstdint>
#include <expected>

#include "penloft/core/model/doc_node.h"
#include "penloft/core/model/document.h"
#include "penloft/core/model/errors.h"
#include "vorn/common/bytes.h"

namespace penloft::core::export_ {

enum class Format : uint8_t { Markdown = 0, PlainText = 1, Docx = 2 };

// Fails only when the configuration does not fit the document, writing nothing.
std::expected<vorn::Bytes, ConfigurationError> export_(Format format, const DocNode& root,
                                                       const AltConfiguration& configuration,
                                                       const Document& document);

}  // namespace penloft::core::export_
