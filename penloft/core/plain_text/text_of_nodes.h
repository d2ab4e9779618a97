// The plain text of a node as it reads under a configuration: texts as they are, markers as
// the line ends they stand for, one take of each alt. Its character positions are the
// projection's. Pure functions; any thread.
#pragma once

#include <expected>
#include <string>

#include "penloft/core/model/doc_node.h"
#include "penloft/core/model/document.h"
#include "penloft/core/model/errors.h"

namespace penloft::core {

// A paragraph or item marker reads "\n\n", a section "---\n\n", a line break "\n": as wide as
// the projection lays them. An alt reads its configured take, else its first; a configured
// take it lacks, or no take at all, is the configuration error.
std::expected<std::string, ConfigurationError> text_of_nodes(const DocNode& node,
                                                             const AltConfiguration& configuration);

}  // namespace penloft::core
