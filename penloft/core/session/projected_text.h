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

// Bounds of a window of text around `position` that no word crosses: from the end of the last
// marker ending before it (0 without one) to the start of the first marker starting after it
// (the projection's length without one). A marker reads as a line feed, which ends any word.
uint64_t words_window_start(const Projection& projection, uint64_t position);
uint64_t words_window_end(const Projection& projection, uint64_t position);

}  // namespace penloft::core
