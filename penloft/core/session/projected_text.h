// The document's text as a projection lays it out, one char per projected position, for the
// session's word and prefix checks. Pure functions.
#pragma once

#include <cstdint>
#include <string>

#include "penloft/core/model/doc_node.h"
#include "penloft/core/model/projection.h"

namespace penloft::core {

// The chars at projected positions [start, end) of `root` laid out as `projection`, the range
// cut to the projection's length; a position that no text fills, a marker's, reads as a line
// feed.
std::u32string projected_chars(const DocNode& root, const Projection& projection, uint64_t start,
                               uint64_t end);

}  // namespace penloft::core
